#!/usr/bin/env bash
# Runs the benchmarks and prints their figures. Needs a display; starts Xvfb when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
B=build/default/bench

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
# A cashier's desktop has a session bus. Without one, every Qt program first starts a bus of
# its own (dbus-launch), a cost that belongs to neither program's start-up.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- "$0" "$@"
fi

RUNS="${RUNS:-30}"
# Bare and app runs alternate, so the load of a shared machine weighs on both alike.
us() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N); echo $(( (t1 - t0) / 1000 )); }
median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.1f", m/1000}'; }
"$B/bench_startup_bare" >/dev/null 2>&1; "$B/bench_startup_app" >/dev/null 2>&1 # warm the page cache
bare_t=(); app_t=()
for _ in $(seq "$RUNS"); do
  bare_t+=("$(us "$B/bench_startup_bare")")
  app_t+=("$(us "$B/bench_startup_app")")
done
bare=$(printf '%s\n' "${bare_t[@]}" | median)
app=$(printf '%s\n' "${app_t[@]}" | median)

echo "== Start-up: process start to first frame (median of $RUNS, alternating, ms) =="
printf '%-28s %8s ms\n' "bare Qt Widgets window" "$bare" "sign-in screen" "$app"
awk -v a="$app" -v b="$bare" 'BEGIN { printf "ratio (goal <= 1.15)         %8.2f x\n", a / b }'

# Resident memory once the first frame is out: what the sign-in screen holds beyond a bare window.
kb() { ORVEL_BENCH_MEMORY=1 "$@" 2>/dev/null; }
bare_m=(); app_m=()
for _ in $(seq 5); do
  bare_m+=("$(kb "$B/bench_startup_bare")")
  app_m+=("$(kb "$B/bench_startup_app")")
done
mb() { sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1024}'; }
bare_mb=$(printf '%s\n' "${bare_m[@]}" | mb)
app_mb=$(printf '%s\n' "${app_m[@]}" | mb)
echo "== Memory resident at the first frame (median of 5, MB) =="
printf '%-28s %8s MB\n' "bare Qt Widgets window" "$bare_mb" "sign-in screen" "$app_mb"
awk -v a="$app_mb" -v b="$bare_mb" 'BEGIN { printf "more than bare (goal <= 10)  %8.1f MB\n", a - b }'

# A till that has sold for a while opens a journal of delivered sales before its first frame.
JDIR=$(mktemp -d)
"$B/bench_journal" fill "$JDIR/till.journal" 10000
empty_t=(); full_t=()
for _ in $(seq "$RUNS"); do
  empty_t+=("$(us "$B/bench_startup_app")")
  full_t+=("$(ORVEL_BENCH_DATA_DIR="$JDIR" us "$B/bench_startup_app")")
done
rm -rf "$JDIR"
empty=$(printf '%s\n' "${empty_t[@]}" | median)
full=$(printf '%s\n' "${full_t[@]}" | median)
echo "== Start-up with a till journal of 10 000 delivered sales (median of $RUNS, alternating, ms) =="
printf '%-28s %8s ms\n' "new journal" "$empty" "10 000 delivered sales" "$full"
awk -v a="$full" -v b="$empty" 'BEGIN { printf "ratio (goal <= 1.05)         %8.2f x\n", a / b }'

[ "${BENCH_ONLY:-}" = startup ] && exit 0
for extra in bench/run-*.sh; do
  [ -e "$extra" ] && bash "$extra"
done
true
