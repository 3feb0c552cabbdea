#!/usr/bin/env bash
# Sales history figures with 1 000, 10 000 and 100 000 sales in the demo back office.
# Called by bench/run.sh, which provides the display. The largest list is measured once
# more on Qt's offscreen platform: under Xvfb a repaint waits for the X server, which shares
# the machine's cores with the back office, so that run shows the client's own stalls.
set -euo pipefail
cd "$(dirname "$0")/.."
B=build/default
runs() {
  for n in ${HISTORY_SIZES:-1000 10000 100000}; do echo "$n"; done
  [ -n "${HISTORY_OFFSCREEN-100000}" ] && echo "${HISTORY_OFFSCREEN-100000} offscreen"
  true
}
runs | while read -r n platform; do
  DIR=$(mktemp -d)
  export ORVEL_DEMO_USER=bench ORVEL_DEMO_PASSWORD=bench-pass
  "$B/backoffice/orvel-backoffice" --data-dir "$DIR" --port 0 --seed --history "$n" >"$DIR/out" 2>/dev/null &
  PID=$!
  for _ in $(seq 600); do grep -q listening "$DIR/out" 2>/dev/null && break; sleep 0.1; done
  URL=$(grep -o 'listening https://[^ ]*' "$DIR/out" | sed 's/^listening //')
  env ${platform:+QT_QPA_PLATFORM=$platform} \
    "$B/bench/bench_history" "$URL" "$DIR/ca.pem" bench bench-pass 2>/dev/null </dev/null ||
    echo "history bench failed for $n"
  kill "$PID" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
  rm -rf "$DIR"
done
