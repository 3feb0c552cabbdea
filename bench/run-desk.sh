#!/usr/bin/env bash
# Sales desk figures: a quantity edit in carts of 10 to 1 000 lines, and scan to cart
# against the demo back office. Called by bench/run.sh, which provides the display.
set -euo pipefail
cd "$(dirname "$0")/.."
B=build/default
DIR=$(mktemp -d)
trap 'kill $PID 2>/dev/null || true; rm -rf "$DIR"' EXIT
"$B/bench/bench_desk" edit 2>/dev/null
export ORVEL_DEMO_USER=bench ORVEL_DEMO_PASSWORD=bench-pass
"$B/backoffice/orvel-backoffice" --data-dir "$DIR" --port 0 --seed >"$DIR/out" 2>/dev/null &
PID=$!
for _ in $(seq 300); do grep -q listening "$DIR/out" 2>/dev/null && break; sleep 0.1; done
URL=$(grep -o 'listening https://[^ ]*' "$DIR/out" | sed 's/^listening //')
# Every digit from the third starts a search; a burst puts all twelve on the wire at once,
# a scanner typing a digit every 1 or 3 ms spreads them out. The last run shows what the
# desk costs when only two searches are in flight.
for gap in 0 1 3 -1; do
  "$B/bench/bench_desk" scan "$URL" "$DIR/ca.pem" bench bench-pass 4701000000019 "$gap" 2>/dev/null
done
# What a search call costs the client's own CPU, alone and twelve at once: a burst's wall
# time on two cores is bounded by both ends' work.
ticks() { awk '{print $14 + $15}' "/proc/$PID/stat"; }
t0=$(ticks)
"$B/bench/bench_desk" calls "$URL" "$DIR/ca.pem" bench bench-pass 4701000000019 2>/dev/null
# 685 searches and the sign-in's few calls, in the kernel's 10 ms ticks.
awk -v t="$(( $(ticks) - t0 ))" -v hz="$(getconf CLK_TCK)" \
  'BEGIN { printf "the back office: CPU %6.2f per call\n", t * 1000 / hz / 690 }'
# The same scan on two desks in turn, one keeping its cart in the till journal.
for gap in 1 3; do
  "$B/bench/bench_desk" journal "$URL" "$DIR/ca.pem" bench bench-pass 4701000000019 "$gap" 2>/dev/null
done
# A cashier's whole sale: five pieces scanned, paid, the receipt shown.
"$B/bench/bench_desk" sale "$URL" "$DIR/ca.pem" bench bench-pass \
  4701000000019 4701000000026 4701000000033 4701000000040 4701000000057 2>/dev/null
# A till's day: 600 sales with the desk opened afresh every 10; memory must level off.
python3 - "$DIR/backoffice.sqlite3" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("UPDATE products SET stock = 100000 WHERE barcode IN ('4701000000019', '4701000000026', '4701000000033')")
c.commit()
PY
"$B/bench/bench_desk" day "$URL" "$DIR/ca.pem" bench bench-pass 4701000000019 4701000000026 4701000000033 2>/dev/null
