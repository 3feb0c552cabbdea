# A Wine prefix of the project's own, with the Windows prefix's libraries on its PATH.
# shellcheck shell=bash
need_packages wine64 xvfb xauth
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
