# Shared by the Windows build scripts: where things live, and the host's packages.
# shellcheck shell=bash
set -euo pipefail

WIN_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$WIN_DIR/../.." && pwd)
# Outside the repo, so a fresh clone reuses the Qt built once.
CACHE=${ORVEL_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvel-windows}
export ORVEL_WIN_PREFIX=${ORVEL_WIN_PREFIX:-$CACHE/prefix}
PREFIX=$ORVEL_WIN_PREFIX
TOOLCHAIN=$WIN_DIR/mingw-w64.cmake
QT_VERSION=6.4.2
JOBS=${JOBS:-$(nproc)}
MINGW_RUNTIME=/usr/lib/gcc/x86_64-w64-mingw32/12-posix

log() { printf '== %s\n' "$*" >&2; }

need_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    ((${#missing[@]} == 0)) && return 0
    log "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Debian's sources come through a deb-src entry that mirrors the deb entries.
enable_deb_src() {
    local list=/etc/apt/sources.list.d/orvel-deb-src.sources
    if grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ || grep -qs '^deb-src' /etc/apt/sources.list; then
        return 0
    fi
    log "adding deb-src entries"
    sed -n '/^Types:/s/.*/Types: deb-src/p;/^\(URIs\|Suites\|Components\|Signed-By\):/p;/^$/p' \
        /etc/apt/sources.list.d/debian.sources > "$list"
    apt-get update -qq
}

# Debian's source tarball for a package, into $CACHE/src.
fetch_source() {
    local pkg=$1 pattern=$2
    mkdir -p "$CACHE/src"
    if ! compgen -G "$CACHE/src/$pattern" >/dev/null; then
        enable_deb_src
        (cd "$CACHE/src" && apt-get source -qq --download-only "$pkg" 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2 || true)
    fi
    compgen -G "$CACHE/src/$pattern" | head -n1
}
