# A Wine prefix of the project's own, with the Windows prefix's libraries on its PATH.
# shellcheck shell=bash
need_packages wine wine64 xvfb xauth
export WINEPREFIX=${ORVEL_WINEPREFIX:-$CACHE/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko download prompts: the cashier needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [[ ! -e $WINEPREFIX/system.reg ]]; then
    log "creating the Wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi
# Z: is the Unix root in every Wine prefix.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
export WINEPATH="$(winpath "$PREFIX/bin");$(winpath "$MINGW_RUNTIME");$(winpath /usr/x86_64-w64-mingw32/lib)"

# A virtual display of this script's own, ready when this returns: Xvfb picks a free number
# and writes it once it accepts clients.
start_display() {
    local out
    out=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1366x768x24 3>"$out" >/dev/null 2>&1 &
    XVFB_PID=$!
    trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
    until [[ -s $out ]]; do
        kill -0 "$XVFB_PID" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
        sleep 0.1
    done
    export DISPLAY=:$(head -n1 "$out")
    rm -f "$out"
}
