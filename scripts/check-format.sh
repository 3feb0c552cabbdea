#!/usr/bin/env bash
# Fails when a source file is not laid out as .clang-format says, naming the files
# and the command that fixes them.
set -euo pipefail
cd "$(dirname "$0")/.."
# third_party/ holds others' code as they wrote it.
mapfile -t files < <(git ls-files '*.cpp' '*.h' ':!:third_party/*')
if out=$(clang-format-16 --dry-run --Werror "${files[@]}" 2>&1); then
  echo "format: ${#files[@]} files checked"
  exit 0
fi
mapfile -t bad < <(grep -oE '^[^:]+\.(cpp|h):[0-9]+:[0-9]+: error' <<<"$out" | cut -d: -f1 | sort -u)
echo "Not formatted:"
printf '  %s\n' "${bad[@]}"
echo "Fix with: clang-format-16 -i ${bad[*]}"
exit 1
