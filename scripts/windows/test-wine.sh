#!/usr/bin/env bash
# Cross-builds the client's tests for Windows and runs each under Wine. Ends with
# "N passed, N failed". The tests against the demo back office and
# the CUPS printing test are Linux-only and not built for Windows.
source "$(dirname "$0")/common.sh"
source "$WIN_DIR/wine-env.sh"

"$WIN_DIR/build-client.sh" --tests
BUILD=${ORVEL_WIN_BUILD:-$ROOT/build/windows}
OUT=$BUILD/wine-results
rm -rf "$OUT" && mkdir -p "$OUT"

# The real Windows platform plugin on a virtual display: Qt's offscreen plugin on Windows
# never makes a window active, so no widget there would take the keyboard focus. Wine
# hands a QT_* variable to a Windows program only when it is spelled WINEQT_*; the
# plugins are found beside the Qt DLLs on WINEPATH.
start_display
export WINEQT_QPA_PLATFORM=windows WINEQT_LOGGING_RULES='qt.qpa.*=false'
passed=0 failed=0 failures=()
for exe in "$BUILD"/tests/tst_*.exe; do
    name=$(basename "$exe" .exe)
    # Wine loses a redirected stdout of a console test: QtTest writes the file itself.
    if timeout 600 wine "$exe" -o "$(winpath "$OUT/$name.txt"),txt" >"$OUT/$name.wine.log" 2>&1; then
        passed=$((passed + 1))
        printf '  PASS  %s (%s)\n' "$name" "$(grep -m1 '^Totals' "$OUT/$name.txt" || echo '?')"
    else
        failed=$((failed + 1)) failures+=("$name")
        printf '  FAIL  %s (%s)\n' "$name" "$(grep -m1 '^Totals' "$OUT/$name.txt" 2>/dev/null || echo 'no totals')"
        grep -E '^(FAIL!|   Loc:)' "$OUT/$name.txt" 2>/dev/null | head -n 20 | sed 's/^/        /'
    fi
done
wineserver -k 2>/dev/null || true
echo "Windows tests under Wine: $passed passed, $failed failed"
((failed == 0))
