#!/usr/bin/env bash
# Builds, once, what the Windows client links against: OpenSSL, SQLite and Qt from
# Debian's sources, then the pinned QCoro and QtKeychain from third_party/. All of it
# goes into $ORVEL_WIN_PREFIX (default ~/.cache/orvel-windows/prefix); a step whose
# stamp is there is not done again. Took 49 min on two idle cores.
source "$(dirname "$0")/common.sh"

need_packages g++-mingw-w64-x86-64-posix cmake ninja-build make perl python3 tcl xz-utils \
    dpkg-dev qt6-base-dev qt6-base-dev-tools
mkdir -p "$PREFIX" "$CACHE/build"
STAMPS=$PREFIX/.stamps
mkdir -p "$STAMPS"

step_done() { [[ -e $STAMPS/$1 ]]; }
mark_done() { touch "$STAMPS/$1"; }

# --- OpenSSL: Qt's TLS backend under Wine (Schannel drops the connection there).
if ! step_done openssl; then
    tarball=$(fetch_source openssl 'openssl_*.orig.tar.gz')
    log "OpenSSL from $(basename "$tarball")"
    rm -rf "$CACHE/build/openssl" && mkdir -p "$CACHE/build/openssl"
    tar xf "$tarball" -C "$CACHE/build/openssl" --strip-components=1
    (cd "$CACHE/build/openssl" &&
        ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- CC=gcc-posix CXX=g++-posix \
            shared no-tests --prefix="$PREFIX" --libdir=lib >/dev/null &&
        make -j"$JOBS" build_libs >/dev/null &&
        make install_dev install_runtime_libs >/dev/null)
    mark_done openssl
fi

# --- SQLite: the amalgamation made from Debian's source, as a static library.
if ! step_done sqlite; then
    tarball=$(fetch_source sqlite3 'sqlite3_*.orig.tar.xz')
    log "SQLite from $(basename "$tarball")"
    src=$CACHE/build/sqlite
    rm -rf "$src" && mkdir -p "$src"
    tar xf "$tarball" -C "$src" --strip-components=1
    (cd "$src" && ./configure >/dev/null && make sqlite3.c >/dev/null &&
        x86_64-w64-mingw32-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_DQS=0 -c sqlite3.c -o sqlite3.o &&
        x86_64-w64-mingw32-ar rcs libsqlite3.a sqlite3.o)
    install -Dm644 "$src/libsqlite3.a" "$PREFIX/lib/libsqlite3.a"
    install -Dm644 "$src/sqlite3.h" "$PREFIX/include/sqlite3.h"
    install -Dm644 "$src/sqlite3ext.h" "$PREFIX/include/sqlite3ext.h"
    mark_done sqlite
fi

# --- nlohmann-json is headers only: the host's copy serves.
if ! step_done json; then
    need_packages nlohmann-json3-dev
    mkdir -p "$PREFIX/include" "$PREFIX/share/cmake"
    cp -r /usr/include/nlohmann "$PREFIX/include/"
    cp -r /usr/share/cmake/nlohmann_json "$PREFIX/share/cmake/"
    mark_done json
fi

# --- cpp-httplib, for the tests' HTTPS server: Debian's source has the single header.
if ! step_done httplib; then
    tarball=$(fetch_source cpp-httplib 'cpp-httplib_*.orig.tar.*')
    log "cpp-httplib from $(basename "$tarball")"
    rm -rf "$CACHE/build/httplib" && mkdir -p "$CACHE/build/httplib"
    tar xf "$tarball" -C "$CACHE/build/httplib" --strip-components=1
    install -Dm644 "$CACHE/build/httplib/httplib.h" "$PREFIX/include/httplib.h"
    mark_done httplib
fi

# --- Qt, with the fixes in qt-patches/ applied. An interrupted build goes on where it
# stopped: the sources are unpacked and configured once.
if ! step_done qt; then
    src=$CACHE/build/qtbase-src
    bld=$CACHE/build/qtbase
    patches=$(cat "$WIN_DIR"/qt-patches/*.patch | sha256sum | cut -c1-16)
    if [[ ! -e $src/.orvel-patched-$patches ]]; then
        tarball=$(fetch_source qt6-base 'qt6-base_*.orig.tar.xz')
        log "Qt from $(basename "$tarball")"
        rm -rf "$src" "$bld" && mkdir -p "$src"
        tar xf "$tarball" -C "$src" --strip-components=1
        for p in "$WIN_DIR"/qt-patches/*.patch; do
            log "patch $(basename "$p")"
            patch -d "$src" -p1 -s < "$p"
        done
        touch "$src/.orvel-patched-$patches"
    fi
    start=$(date +%s)
    cmake -S "$src" -B "$bld" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_WITH_PCH=OFF \
        -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_zstd=OFF -DFEATURE_pkg_config=OFF -DINPUT_opengl=no -DFEATURE_direct2d=OFF \
        -DINPUT_openssl=runtime -DOPENSSL_ROOT_DIR="$PREFIX" -DFEATURE_schannel=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_doubleconversion=OFF >"$CACHE/build/qt-configure.log"
    log "Qt configured in $(($(date +%s) - start)) s"
    # Configured without what the cashier does not use (SQL, XML, D-Bus, OpenGL), the rest
    # is all needed or small; a whole build keeps Qt's install rules whole.
    cmake --build "$bld" --parallel "$JOBS"
    cmake --install "$bld" >"$CACHE/build/qt-install.log"
    log "Qt built in $(($(date +%s) - start)) s"
    mark_done qt
fi

# --- QCoro and QtKeychain, pinned copies in third_party/.
build_third_party() {
    local name=$1; shift
    local bld=$CACHE/build/$name
    rm -rf "$bld"
    cmake -S "$ROOT/third_party/$name" -B "$bld" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "$@" >/dev/null
    cmake --build "$bld" --parallel "$JOBS"
    cmake --install "$bld" >/dev/null
}
for dep in qcoro qtkeychain; do
    step_done "$dep-$(cat "$ROOT/third_party/$dep/PINNED")" && continue
    log "$dep $(cat "$ROOT/third_party/$dep/PINNED")"
    case $dep in
        qcoro) build_third_party qcoro -DUSE_QT_VERSION=6 -DBUILD_TESTING=OFF -DQCORO_BUILD_EXAMPLES=OFF \
            -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QML=OFF -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF ;;
        qtkeychain) build_third_party qtkeychain -DBUILD_WITH_QT6=ON -DBUILD_TEST_APPLICATION=OFF \
            -DBUILD_TRANSLATIONS=OFF -DBUILD_SHARED_LIBS=ON ;;
    esac
    mark_done "$dep-$(cat "$ROOT/third_party/$dep/PINNED")"
done
log "Windows prefix ready: $PREFIX"
