#!/usr/bin/env bash
# Builds the .deb from a finished build (default: build/default) with a throwaway shop CA
# bundled, and checks it as a shop would meet it: lintian without errors, a valid .desktop
# entry, the files where the README says, and the installed program reaching its first frame.
# The build's own settings are put back afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build/default}"
WORK="$(mktemp -d)"

cached() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
OLD_PREFIX="$(cached CMAKE_INSTALL_PREFIX)"
OLD_BUNDLE="$(cached ORVEL_BUNDLE_CA)"
OLD_EXTRA="$(cached ORVEL_EXTRA_CA_CERT)"
restore() {
  cmake -S . -B "$BUILD" -DCMAKE_INSTALL_PREFIX="$OLD_PREFIX" -DORVEL_BUNDLE_CA="$OLD_BUNDLE" \
    -DORVEL_EXTRA_CA_CERT="$OLD_EXTRA" >/dev/null
  rm -rf "$WORK"
}
trap restore EXIT

fail() { echo "package check: $*" >&2; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Package check CA" \
  -keyout "$WORK/ca.key" -out "$WORK/ca.pem" 2>/dev/null
cmake -S . -B "$BUILD" -DCMAKE_INSTALL_PREFIX=/usr -DORVEL_BUNDLE_CA="$WORK/ca.pem" >/dev/null
cmake --build "$BUILD" --target orvel-cashier orvel-package-docs >/dev/null
(cd "$BUILD" && cpack -G DEB -B "$WORK/out" >/dev/null)
DEB="$(ls "$WORK"/out/*.deb)"
echo "package: $(basename "$DEB") ($(du -k "$DEB" | cut -f1) KiB)"

# Errors fail the check; warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$DEB" || fail "lintian found errors"

ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT"
for f in usr/bin/orvel-cashier usr/share/applications/orvel-cashier.desktop \
         usr/share/icons/hicolor/256x256/apps/orvel-cashier.png usr/share/orvel-cashier/ca.pem; do
  [ -s "$ROOT/$f" ] || fail "/$f is missing"
done
[ -x "$ROOT/usr/bin/orvel-cashier" ] || fail "/usr/bin/orvel-cashier is not executable"
cmp -s "$ROOT/usr/share/orvel-cashier/ca.pem" "$WORK/ca.pem" || fail "the bundled CA is not the shop's"
grep -qa "/usr/share/orvel-cashier/ca.pem" "$ROOT/usr/bin/orvel-cashier" ||
  fail "the program does not trust the CA where the package puts it"
desktop-file-validate "$ROOT/usr/share/applications/orvel-cashier.desktop" || fail "the .desktop entry is invalid"
file -b "$ROOT/usr/share/icons/hicolor/256x256/apps/orvel-cashier.png" | grep -q "256 x 256" ||
  fail "the icon is not 256×256"

# The installed program, in a home of its own, until it has painted its first frame.
mkdir -p -m 700 "$WORK/home"
LOG="$WORK/start.log"
HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/home" QT_QPA_PLATFORM=offscreen \
  QT_LOGGING_RULES="qt.widgets.painting=true" "$ROOT/usr/bin/orvel-cashier" >"$LOG" 2>&1 &
PID=$!
for _ in $(seq 600); do
  grep -q "Painting and flushing" "$LOG" && break
  kill -0 "$PID" 2>/dev/null || break
  sleep 0.1
done
painted=0
grep -q "Painting and flushing" "$LOG" && painted=1
kill "$PID" 2>/dev/null || true
wait "$PID" 2>/dev/null || true
[ "$painted" = 1 ] || { tail -20 "$LOG" >&2; fail "the installed program showed no frame"; }
echo "package check: passed"
