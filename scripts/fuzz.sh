#!/usr/bin/env bash
# Fuzzes the readers of server answers with libFuzzer (clang 16, ASan + UBSan).
#   scripts/fuzz.sh [SECONDS]   each target for SECONDS (default 300); what it finds is kept in
#                               build/fuzz/found/<target>/, crashes in build/fuzz/crashes/
#   scripts/fuzz.sh --replay    the seed corpus once, then each target for 10 s (run by test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
MODE="${1:-300}"
B=build/fuzz
CC=clang-16 CXX=clang++-16 cmake -S tests/fuzz -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$B" -j "$(nproc)" >/dev/null
total=0
for bin in "$B"/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin"); name=${name#fuzz_}
  seeds=tests/fuzz/corpus/$name
  found=$B/found/$name
  mkdir -p "$found" "$B/crashes"
  if [ "$MODE" = "--replay" ]; then
    "$bin" -runs=0 "$seeds" >/dev/null 2>"$B/$name.log" || { cat "$B/$name.log"; exit 1; }
    secs=10
  else
    secs=$MODE
  fi
  "$bin" -max_total_time="$secs" -max_len=65536 -artifact_prefix="$B/crashes/$name-" "$found" "$seeds" \
    >"$B/$name.log" 2>&1 || { tail -40 "$B/$name.log"; exit 1; }
  runs=$(grep -o 'Done [0-9]* runs' "$B/$name.log" | grep -o '[0-9]*' || echo 0)
  total=$((total + runs))
  echo "fuzz $name: $runs runs in ${secs}s, no crash"
done
echo "fuzz: $total runs in all"
