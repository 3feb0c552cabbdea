#!/usr/bin/env bash
# Builds the cashier's .deb. Extra arguments go to CMake, for a shop's own settings:
#   scripts/package.sh -DORVEL_BASE_URL=https://bo.shop.kg/api -DORVEL_BUNDLE_CA=/path/shop-ca.pem
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset package "$@" >/dev/null
cmake --build --preset package -j "$(nproc)" --target orvel-cashier orvel-package-docs
(cd build/package && cpack -G DEB >/dev/null)
ls -1 build/package/*.deb
