#!/usr/bin/env bash
# Demo back office figures: seeding 100 000 sales, then a loopback load of searches and sales.
set -euo pipefail
cd "$(dirname "$0")/.."
B=build/default
DIR=$(mktemp -d)
trap 'kill $PID 2>/dev/null || true; rm -rf "$DIR"' EXIT
export ORVEL_DEMO_USER=bench ORVEL_DEMO_PASSWORD=bench-pass
"$B/backoffice/orvel-backoffice" --data-dir "$DIR" --port 0 --seed --history 100000 >"$DIR/out" 2>/dev/null &
PID=$!
for _ in $(seq 300); do grep -q listening "$DIR/out" 2>/dev/null && break; sleep 0.1; done
echo "== Demo back office =="
grep seeded "$DIR/out" | sed 's/^/seeding 100 000 sales: /'
PORT=$(grep -o 'listening https://127.0.0.1:[0-9]*' "$DIR/out" | grep -o '[0-9]*$')
TOKEN=$(curl -s --cacert "$DIR/ca.pem" -H 'Content-Type: application/json' \
  -d '{"username":"bench","password":"bench-pass"}' "https://127.0.0.1:$PORT/api/auth/login/" |
  sed 's/.*"token":"\([0-9a-f]*\)".*/\1/')
# A service (no stock limit), so every sale can succeed.
ITEM=$(curl -s --cacert "$DIR/ca.pem" -H "Authorization: Token $TOKEN" \
  "https://127.0.0.1:$PORT/api/cashier/products/search/?q=%D0%94%D0%BE%D1%81%D1%82%D0%B0%D0%B2%D0%BA%D0%B0" |
  sed 's/.*"item_id":\([0-9]*\).*/\1/')
# The whole history, as the client asks for it: first byte and last byte.
curl -s -o /dev/null --cacert "$DIR/ca.pem" -H "Authorization: Token $TOKEN" \
  -w 'sales list of 100 000: first byte %{time_starttransfer} s, whole %{time_total} s, %{size_download} bytes\n' \
  "https://127.0.0.1:$PORT/api/cashier/sales/"
"$B/bench/bench_backoffice_load" "$PORT" "$DIR/ca.pem" "$TOKEN" search 8 500 "$ITEM"
"$B/bench/bench_backoffice_load" "$PORT" "$DIR/ca.pem" "$TOKEN" search-kept 8 500 "$ITEM"
"$B/bench/bench_backoffice_load" "$PORT" "$DIR/ca.pem" "$TOKEN" sale 8 250 "$ITEM"
# Eight report downloads of the whole list at once beside one till's searches.
"$B/bench/bench_backoffice_load" "$PORT" "$DIR/ca.pem" "$TOKEN" reports 8 300 "$ITEM"
