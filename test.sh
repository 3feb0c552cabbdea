#!/usr/bin/env bash
# Builds everything and runs every test twice: a normal build, then ASan + UBSan.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
./scripts/check-format.sh

JOBS="$(nproc)"
run_suite() {
  local preset="$1"
  echo "=== ${preset}: configure and build ==="
  cmake --preset "$preset" -DORVEL_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
  echo "=== ${preset}: tests ==="
  ctest --test-dir "build/${preset}" --output-on-failure -j "$JOBS"
}

export QT_QPA_PLATFORM=offscreen
run_suite default
echo "=== package: the .deb from this build, checked and started ==="
./scripts/check-package.sh build/default
# Qt and fontconfig keep caches alive until exit, which LeakSanitizer reports as leaks.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_suite asan

# The readers of server answers under libFuzzer: the seed corpus, then a short run.
echo "=== fuzz: replay and a short run ==="
./scripts/fuzz.sh --replay
