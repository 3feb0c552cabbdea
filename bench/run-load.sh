#!/usr/bin/env bash
# 50 cashiers for 60 s against the demo back office, then the ledger check; then the same
# with the back office killed (kill -9) half way and started again on the same data.
# LOAD_SECONDS and LOAD_CASHIERS change the defaults; LOAD_RESUME=1 resumes TLS sessions, as
# the cashier client does.
set -euo pipefail
cd "$(dirname "$0")/.."
B=build/default
DIR=$(mktemp -d)
SECS="${LOAD_SECONDS:-60}"
N="${LOAD_CASHIERS:-50}"
trap 'kill -9 $PID 2>/dev/null || true; rm -rf "$DIR"' EXIT
export ORVEL_DEMO_USER=bench ORVEL_DEMO_PASSWORD=bench-pass
source bench/load-common.sh
start() {
  : >"$DIR/out"
  "$B/backoffice/orvel-backoffice" --data-dir "$DIR" --port "${PORT:-0}" --seed --max-per-address "$((2 * N + 14))" >"$DIR/out" 2>/dev/null &
  PID=$!
  for _ in $(seq 300); do grep -q listening "$DIR/out" 2>/dev/null && break; sleep 0.1; done
  PORT=$(grep -o 'listening https://127.0.0.1:[0-9]*' "$DIR/out" | grep -o '[0-9]*$')
}
start
TOKEN=$(bench_token "$DIR" "$PORT")
ITEM=$(stocked_item "$DIR")
echo "== Demo back office under $N cashiers (a new TLS connection per request) =="
python3 bench/ledger.py snapshot "$DIR/backoffice.sqlite3" "$DIR/snap" "$ITEM"
# The back office's own CPU per answered request: its capacity on cores of its own, apart
# from the load generator that shares this machine's.
ticks() { awk '{print $14 + $15}' "/proc/$PID/stat"; }
t0=$(ticks)
"$B/bench/bench_cashiers" "$PORT" "$DIR/ca.pem" "$TOKEN" "$SECS" "$N" "$ITEM" "$DIR/answered" ${LOAD_RESUME:+resume} |
  tee "$DIR/load.out"
awk -v t="$(( $(ticks) - t0 ))" -v hz="$(getconf CLK_TCK)" \
  -v n="$(grep -o '[0-9]* answered' "$DIR/load.out" | grep -o '[0-9]*')" \
  'BEGIN { printf "  the back office: %.2f ms CPU per answered request, %.0f req/s per core\n", t * 1000 / hz / n, n * hz / t }'
python3 bench/ledger.py check "$DIR/backoffice.sqlite3" "$DIR/snap" "$DIR/answered" "$ITEM"

echo "== The same, killed (kill -9) half way and started again =="
python3 bench/ledger.py snapshot "$DIR/backoffice.sqlite3" "$DIR/snap" "$ITEM"
"$B/bench/bench_cashiers" "$PORT" "$DIR/ca.pem" "$TOKEN" "$SECS" "$N" "$ITEM" "$DIR/answered" ${LOAD_RESUME:+resume} &
LOAD=$!
sleep $((SECS / 2))
kill -9 "$PID"
wait "$PID" 2>/dev/null || true
start
wait "$LOAD"
python3 bench/ledger.py check "$DIR/backoffice.sqlite3" "$DIR/snap" "$DIR/answered" "$ITEM"
