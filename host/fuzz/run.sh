#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a while, one process at a time and niced, over a
# working corpus seeded from the repository's, and prints executions and coverage per target.
# usage: run.sh BUILD_DIR SECONDS_PER_TARGET [TARGET...]
set -euo pipefail
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in "$here"/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi
printf '%-12s %14s %10s %10s %8s\n' target executions exec/s coverage crashes
total=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  artifacts="$build/artifacts/$t/"
  mkdir -p "$work" "$artifacts"
  log="$build/$t.log"
  status=0
  nice -n 10 "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts" \
    -max_len=4096 -timeout=10 -rss_limit_mb=2048 "$work" "$here/corpus/$t" >"$log" 2>&1 || status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  found=$(find "$artifacts" -type f | wc -l)
  printf '%-12s %14s %10s %10s %8s\n' "$t" "${runs:-?}" "${speed:-?}" "${cov:-?}" "$found"
  total=$((total + ${runs:-0}))
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$t stopped with status $status; see $log and $artifacts" >&2
    exit 1
  fi
done
echo "executions in all: $total"
