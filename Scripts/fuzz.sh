#!/usr/bin/env bash
# The fuzz targets of Tests/Fuzz/: builds them (preset fuzz, in build/fuzz) and runs them side by side
# for a bounded time each, starting from the seed corpus in Tests/Fuzz/corpus/<target>. Prints each
# target's execution count and fails on any finding, whose input stays in
# build/fuzz/runs/<target>/findings/.
#   FUZZ_SECONDS=600 bash Scripts/fuzz.sh      longer runs (default 30 seconds per target)
#   FUZZ_TARGETS="inet_pton qsort" ...         only some targets (default all)
#   bash Scripts/fuzz.sh --help
set -euo pipefail
cd "$(dirname "$0")/.."
source Scripts/common.sh
case "${1:-}" in
  "") ;;
  -h | --help) script_usage; exit 0 ;;
  *) echo "fuzz: unknown argument '$1' (see --help)" >&2; exit 2 ;;
esac

bash Scripts/deps.sh fuzz
seconds=${FUZZ_SECONDS:-30}
read -r -a targets <<<"${FUZZ_TARGETS:-string copy_bytes inet_pton gmtime time qsort format strtod sscanf}"

build_configure "$PWD/build/fuzz" "$PWD" --preset fuzz
build_run "build the fuzz targets" build/fuzz.log cmake --build --preset fuzz -j "$(nproc)"

# Each run keeps what it learns in build/fuzz/runs/<target>/corpus, so later runs go on from it.
# Ctrl-C or SIGTERM ends the runs too, not only this script.
declare -A pids
stop_targets() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
}
trap 'stop_targets; exit 130' INT
trap 'stop_targets; exit 143' TERM
for target in "${targets[@]}"; do
  run=build/fuzz/runs/$target
  mkdir -p "$run/corpus" "$run/findings"
  "build/fuzz/Tests/Fuzz/fuzz-$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$run/findings/" "$run/corpus" "Tests/Fuzz/corpus/$target" >"$run/log" 2>&1 &
  pids[$target]=$!
done

failed=0
printf '%-12s %12s  %s\n' target executions findings
for target in "${targets[@]}"; do
  run=build/fuzz/runs/$target
  status=0
  wait "${pids[$target]}" || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log")
  if [ "$status" -eq 0 ]; then
    printf '%-12s %12s  %s\n' "$target" "${executions:--}" 0
  else
    failed=1
    printf '%-12s %12s  %s\n' "$target" "${executions:--}" "exit status $status, input in $run/findings/"
  fi
done

if [ "$failed" -ne 0 ]; then
  for target in "${targets[@]}"; do
    pattern=(-e '^check failed' -e 'ERROR:' -e 'runtime error:' -e '^==[0-9]*== ')
    grep -q "${pattern[@]}" "build/fuzz/runs/$target/log" || continue
    echo "== $target"
    grep -m 1 -A 12 "${pattern[@]}" "build/fuzz/runs/$target/log"
  done
  exit 1
fi
