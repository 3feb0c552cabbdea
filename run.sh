#!/usr/bin/env bash
# Builds the cashier and opens it.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target orvel-cashier

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are empty)."
  echo "Run ./run.sh from a desktop session, or under a virtual display: xvfb-run -a ./run.sh"
  exit 1
fi
exec ./build/default/src/orvel-cashier
