#!/usr/bin/env bash
# Runs the benchmark program as the README says, briefly: it must end with
# status 0 and report every benchmark it lists.
# usage: check-bench.sh BENCH_PROGRAM
set -euo pipefail
bench=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT

names=$("$bench" --benchmark_list_tests)
[ -n "$names" ] || { echo "check-bench: no benchmarks listed" >&2; exit 1; }

status=0
"$bench" --benchmark_min_time=0.001 > "$out" 2>&1 || status=$?
cat "$out"
[ "$status" -eq 0 ] || { echo "check-bench: the benchmarks ended with status $status" >&2; exit 1; }
while read -r name; do
  grep -q "^$name " "$out" || { echo "check-bench: $name reported nothing" >&2; exit 1; }
done <<<"$names"
echo "check-bench: $(wc -l <<<"$names") benchmarks reported, status 0"
