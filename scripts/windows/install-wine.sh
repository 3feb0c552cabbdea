#!/usr/bin/env bash
# The NSIS installer under Wine, as a shop's IT person would use it: a silent install,
# the Start-menu entry, a start of the installed program (its window must appear), a
# silent uninstall that leaves nothing behind.
#
#   scripts/windows/install-wine.sh [installer.exe]   (default: the newest one built)
source "$(dirname "$0")/common.sh"
source "$WIN_DIR/wine-env.sh"
need_packages xdotool

BUILD=${ORVEL_WIN_BUILD:-$ROOT/build/windows}
installer=${1:-$(ls -t "$BUILD"/orvel-cashier-*-win64.exe 2>/dev/null | head -n1)}
[[ -f $installer ]] || { echo "no installer: run build-client.sh --installer first" >&2; exit 1; }
drive_c=$WINEPREFIX/drive_c
dir="$drive_c/Program Files/Orvel Cashier"
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Orvel Кассир"
fail() { echo "FAIL: $*" >&2; exit 1; }

log "silent install of $(basename "$installer") ($(du -h "$installer" | cut -f1))"
wine "$installer" /S
wineserver -w
[[ -f $dir/orvel-cashier.exe ]] || fail "no program in $dir"
[[ -f $dir/Uninstall.exe ]] || fail "no uninstaller"
for f in Qt6Core.dll platforms/qwindows.dll tls/qopensslbackend.dll libssl-3-x64.dll libqt6keychain.dll; do
    [[ -f $dir/$f ]] || fail "$f not installed"
done
[[ -f "$menu/Orvel Кассир.lnk" ]] || fail "no Start-menu entry in $menu"
echo "installed: $(find "$dir" -type f | wc -l) files, $(du -sh "$dir" | cut -f1); Start menu: Orvel Кассир.lnk"

log "starting the installed program"
start_display
wine "$dir/orvel-cashier.exe" >/dev/null 2>&1 &
disown
window=""
for _ in $(seq 120); do
    window=$(xdotool search --name 'Orvel' 2>/dev/null | head -n1) && [[ -n $window ]] && break
    sleep 0.5
done
[[ -n $window ]] || fail "the installed program showed no window"
echo "started: window \"$(xdotool getwindowname "$window")\""
wineserver -k
wineserver -w

log "silent uninstall"
# The uninstaller copies itself away and runs from there: wait for the whole server.
wine "$dir/Uninstall.exe" /S
wineserver -w
[[ ! -e $dir/orvel-cashier.exe ]] || fail "the program is still there after uninstalling"
[[ ! -e $menu ]] || fail "the Start-menu entry is still there"
echo "uninstalled: program and Start-menu entry gone"
