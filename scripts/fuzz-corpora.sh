#!/usr/bin/env bash
# Runs every fuzz target once over its seed corpus (fuzz/corpus/<target>) as a regression check.
set -euo pipefail
dir=${1:-build/fuzz}
# Each target's output goes into the build folder, beside the targets: never into the shared /tmp,
# where another user's or another checkout's run would meet (or be refused) the same names.
logs="$dir/fuzz-logs"
mkdir -p "$logs"
status=0
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  exe="$dir/fuzz/$name"
  [ -x "$exe" ] || { echo "fuzz: no target $name"; status=1; continue; }
  echo "fuzz: $name over $(ls "$corpus" | wc -l) inputs"
  "$exe" -runs=0 "$corpus" >"$logs/$name.log" 2>&1 || { tail -n 40 "$logs/$name.log"; status=1; }
done
exit $status
