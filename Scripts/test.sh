#!/usr/bin/env bash
# Every test: builds the host tests and tools and the UEFI images and runs the whole suite (host
# tests, image checks, the self-test in OVMF and, for AArch64, in AAVMF, and their failure
# verdicts), then the host tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
# The host tests run on x86-64 alone. Build output goes to build/<preset>.log; the last line
# counts every test run: "N passed, N failed".
#
#   bash Scripts/test.sh
#   bash Scripts/test.sh --help
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source Scripts/common.sh
case "${1:-}" in
  "") ;;
  -h | --help) script_usage; exit 0 ;;
  *) echo "test: unknown argument '$1' (see --help)" >&2; exit 2 ;;
esac

bash Scripts/deps.sh test
jobs=$(nproc)

# The tests' temporary folders go into one of ours, removed at the end whatever happens: ctest
# ends a test it interrupts with SIGKILL, which leaves the test no time to tidy up. ctest runs
# in the background so that Ctrl-C or SIGTERM stops it (and so QEMU) at once.
export TMPDIR=$root/build/tmp
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
ctest_pid=
stop() {
  if [ -n "$ctest_pid" ]; then
    kill -TERM "$ctest_pid" 2>/dev/null || true
    wait "$ctest_pid" 2>/dev/null || true
  fi
  rm -rf "$TMPDIR"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# ctest's lines as they come and, after 5 s without one, which tests are still running (the
# first few by name, so that the line stays short).
heartbeat() {
  local line started=$SECONDS names
  local -A running=()
  while true; do
    if IFS= read -r -t 5 line; then
      printf '%s\n' "$line"
      if [[ $line =~ ^\ *Start\ +[0-9]+:\ (.+)$ ]]; then
        running[${BASH_REMATCH[1]}]=1
      elif [[ $line =~ Test\ +#[0-9]+:\ ([^ ]+)\ \. ]]; then
        unset "running[${BASH_REMATCH[1]}]"
      fi
    elif [ $? -gt 128 ]; then
      [ -z "$line" ] || printf '%s' "$line"
      names=("${!running[@]}")
      if [ ${#names[@]} -gt 4 ]; then
        echo "    ... $((SECONDS - started)) s, ${#names[@]} still running: ${names[*]:0:4} and $((${#names[@]} - 4)) more"
      else
        echo "    ... $((SECONDS - started)) s, still running: ${names[*]}"
      fi
    else
      break
    fi
  done
}

# "passed failed skipped" of a ctest JUnit file: a test skipped or not run is no pass.
junit_counts() {
  awk '/<testcase /  { match($0, /status="[a-z]*"/); status = substr($0, RSTART + 8, RLENGTH - 9); skip = 0 }
       /<skipped/    { skip = 1 }
       /<\/testcase>/ { if (skip || (status != "run" && status != "fail")) s++; else if (status == "run") p++; else f++ }
       END           { print p + 0, f + 0, s + 0 }' "$1"
}

passed=0 failed=0 skipped=0 summary=()
for preset in host sanitize; do
  echo "== $preset"
  dir=$root/build/$preset
  build_configure "$dir" "$root" --preset "$preset"
  # Whether the images get <image>.signed.efi, and with which certificate.
  [ "$preset" != host ] || sed -n 's/^-- \(Signing: .*\)/\1/p' "$dir.log"
  build_run "build $preset" "$dir.log" cmake --build --preset "$preset" -j "$jobs"
  junit=$dir/ctest-results.xml
  rm -f "$junit"
  status=0
  rm -f "$TMPDIR/ctest.out"
  mkfifo "$TMPDIR/ctest.out"
  heartbeat <"$TMPDIR/ctest.out" &
  reader=$!
  ctest --preset "$preset" -j "$jobs" --output-junit "$junit" >"$TMPDIR/ctest.out" 2>&1 &
  ctest_pid=$!
  wait "$ctest_pid" || status=$?
  ctest_pid=
  wait "$reader" || true
  if [ ! -f "$junit" ]; then
    echo "test: ctest wrote no results (exit status $status)"
    failed=$((failed + 1))
    summary+=("$preset: ctest did not run (exit status $status)")
    continue
  fi
  read -r passes fails skips < <(junit_counts "$junit")
  if [ "$status" -ne 0 ] && [ "$fails" -eq 0 ]; then
    fails=1   # ctest failed without naming a test
  fi
  passed=$((passed + passes)) failed=$((failed + fails)) skipped=$((skipped + skips))
  summary+=("$preset: $passes passed, $fails failed, $skips skipped (ctest)")
  firmware=$(sed -n 's/^firmware-test: passed: \([0-9]* passed, [0-9]* failed\).*/\1/p' "$junit" | head -n 1)
  if [ -n "$firmware" ]; then
    summary+=("  among them the self-test in OVMF, whose own checks: $firmware")
  fi
  firmware=$(sed -n 's/^firmware-test: aarch64: passed: \([0-9]* passed, [0-9]* failed\).*/\1/p' "$junit" | head -n 1)
  if [ -n "$firmware" ]; then
    summary+=("  and the self-test for AArch64 in AAVMF, whose own checks: $firmware")
  fi
done

echo "== summary"
printf '%s\n' "${summary[@]}"
if [ "$skipped" -gt 0 ]; then
  echo "test: $passed passed, $failed failed, $skipped skipped"
else
  echo "test: $passed passed, $failed failed"
fi
[ "$failed" -eq 0 ]
