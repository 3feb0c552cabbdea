#!/usr/bin/env bash
# Builds the cashier and the demo back office, starts the back office on loopback
# (seeding a demo shop on first start) and opens the cashier against it.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

# Demo sign-in for local use only; override by exporting these before ./run.sh.
export ORVEL_DEMO_USER="${ORVEL_DEMO_USER:-kassir}"
export ORVEL_DEMO_PASSWORD="${ORVEL_DEMO_PASSWORD:-demo-2026}"
PORT="${ORVEL_DEMO_PORT:-8443}"
DATA_DIR="${ORVEL_DEMO_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/orvel-backoffice}"

cmake --preset default \
  -DORVEL_BASE_URL="https://127.0.0.1:${PORT}/api" \
  -DORVEL_EXTRA_CA_CERT="${DATA_DIR}/ca.pem" >/dev/null
cmake --build --preset default -j "$(nproc)" --target orvel-cashier orvel-backoffice

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are empty), so the cashier window cannot open."
  echo "Run ./run.sh from a desktop session, or under a virtual display: xvfb-run -a ./run.sh"
  exit 1
fi

SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
}
trap cleanup EXIT

if (exec 3<>"/dev/tcp/127.0.0.1/${PORT}") 2>/dev/null; then
  echo "A back office is already listening on port ${PORT}; using it."
else
  mkdir -p "$DATA_DIR"
  LOG="${DATA_DIR}/backoffice.log"
  ./build/default/backoffice/orvel-backoffice --data-dir "$DATA_DIR" --port "$PORT" --seed --history 5000 \
    >"${DATA_DIR}/backoffice.out" 2>"$LOG" &
  SERVER_PID=$!
  for _ in $(seq 100); do
    if grep -q listening "${DATA_DIR}/backoffice.out" 2>/dev/null; then break; fi
    if ! kill -0 "$SERVER_PID" 2>/dev/null; then
      echo "The demo back office did not start:"; cat "$LOG"; exit 1
    fi
    sleep 0.2
  done
  cat "${DATA_DIR}/backoffice.out"
  echo "Back office log: $LOG"
fi

echo
echo "  Demo sign-in:  Email: ${ORVEL_DEMO_USER}    Пароль: ${ORVEL_DEMO_PASSWORD}"
echo "  (the demo cashier is created on the first start of a new data folder: ${DATA_DIR})"
echo
./build/default/src/orvel-cashier
