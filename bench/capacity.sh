#!/usr/bin/env bash
# How many cashiers the demo back office serves before the 99th percentile of their answers
# passes 100 ms: the load of run-load.sh (a new TLS connection per request, searches and
# sales) at a rising number of cashiers, 10 s each, then the crossing by interpolation.
#   bench/capacity.sh [BACKOFFICE_BINARY]   (default: this build's)
# CAPACITY_STEPS sets the numbers of cashiers; LOAD_RESUME=1 resumes TLS sessions, as the
# cashier client does. An older back office binary may be given to compare, run by run.
set -euo pipefail
cd "$(dirname "$0")/.."
B=build/default
SERVER="${1:-$B/backoffice/orvel-backoffice}"
STEPS="${CAPACITY_STEPS:-30 40 50 60 80 100 120 140 160}"
export ORVEL_DEMO_USER=bench ORVEL_DEMO_PASSWORD=bench-pass
source bench/load-common.sh
# Every cashier's closing connection and its next one may both be open.
HELP=$("$SERVER" --help 2>&1 || true)
capArg() { if grep -q max-per-address <<<"$HELP"; then echo "--max-per-address $((2 * $1 + 14))"; fi; }
p99At() {
  local n=$1 dir pid port token item line
  dir=$(mktemp -d)
  # shellcheck disable=SC2046
  "$SERVER" --data-dir "$dir" --port 0 --seed $(capArg "$n") >"$dir/out" 2>/dev/null &
  pid=$!
  for _ in $(seq 300); do grep -q listening "$dir/out" 2>/dev/null && break; sleep 0.1; done
  port=$(grep -o 'listening https://127.0.0.1:[0-9]*' "$dir/out" | grep -o '[0-9]*$')
  token=$(bench_token "$dir" "$port")
  item=$(stocked_item "$dir")
  line=$("$B/bench/bench_cashiers" "$port" "$dir/ca.pem" "$token" 10 "$n" "$item" "$dir/answered" \
    ${LOAD_RESUME:+resume} | head -n1)
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$dir"
  echo "$line" >&2
  sed -n 's/.*answered.*p99 \([0-9.]*\) ms (sales.*/\1/p' <<<"$line"
}
mode="full handshakes"
[ -n "${LOAD_RESUME:-}" ] && mode="resumed sessions"
echo "== Capacity: cashiers until p99 passes 100 ms ($mode) =="
echo "back office: $SERVER"
prev_n="" prev_p=""
for n in $STEPS; do
  p=$(p99At "$n")
  if awk -v p="$p" 'BEGIN { exit !(p > 100) }'; then
    if [ -z "$prev_n" ]; then
      echo "capacity: below $n cashiers"
    else
      awk -v a="$prev_n" -v pa="$prev_p" -v b="$n" -v pb="$p" \
        'BEGIN { printf "capacity: about %.0f cashiers (p99 %.1f ms at %d, %.1f ms at %d)\n", a + (b - a) * (100 - pa) / (pb - pa), pa, a, pb, b }'
    fi
    exit 0
  fi
  prev_n=$n prev_p=$p
done
echo "capacity: above $prev_n cashiers"
