#!/usr/bin/env bash
# Cross-builds the cashier for Windows x64 and lays out a runnable folder, and with
# --installer also its NSIS installer. Qt and the libraries come from build-qt.sh, which
# runs first when its prefix is not complete.
#
#   scripts/windows/build-client.sh [--installer] [--tests] [-- extra cmake -D options]
#
# e.g. a shop's own: -- -DORVEL_BASE_URL=https://bo.shop.example/api -DORVEL_BUNDLE_CA=/path/ca.pem
source "$(dirname "$0")/common.sh"

installer=0 tests=OFF
while (($#)); do
    case $1 in
        --installer) installer=1 ;;
        --tests) tests=ON ;;
        --) shift; break ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done

[[ -e $PREFIX/.stamps/qt ]] || "$WIN_DIR/build-qt.sh"
((installer)) && need_packages nsis

BUILD=${ORVEL_WIN_BUILD:-$ROOT/build/windows}
DIST=$BUILD/dist
start=$(date +%s)
cmake -S "$ROOT" -B "$BUILD" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DORVEL_BUILD_TESTS="$tests" -DORVEL_BUILD_BENCH=OFF -DORVEL_BUILD_BACKOFFICE=OFF "$@" >"$BUILD.configure.log" 2>&1 ||
    { cat "$BUILD.configure.log" >&2; exit 1; }
cmake --build "$BUILD" --parallel "$JOBS"
rm -rf "$DIST"
cmake --install "$BUILD" --prefix "$DIST" --strip >/dev/null
log "client built in $(($(date +%s) - start)) s; runnable folder $DIST ($(du -sh "$DIST" | cut -f1))"
if ((installer)); then
    (cd "$BUILD" && cpack -G NSIS >/dev/null)
    exe=$(ls -t "$BUILD"/orvel-cashier-*.exe | head -n1)
    log "installer $exe ($(du -h "$exe" | cut -f1))"
fi
