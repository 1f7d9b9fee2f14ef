#!/usr/bin/env bash
# The benchmarks: builds the optimised host program (build/bench) and the UEFI images, runs every
# routine of ours beside the host C library's routine of the same job, against the host's
# default variants, then (in processes started with glibc's tunables) its best variants without
# AVX and its SSE2 variants alone, prints the ratio ours / host of each case and a table of the
# three ratios of them all (also as Markdown) with ours' 4 KiB rate as a fraction of the load
# limit it measured (aligned 16-byte loads over 4 KiB in L1), then the driver image's size on disk. Ours runs
# its best variant against the first two hosts and its SSE2 variant against the third;
# --variant=sse2 or --variant=sse4.2 runs that one against all three.
#
# Each case runs five times, interleaved at random with the others, and the table takes the
# fastest run of each side, so that other work on the machine disturbs the ratios little.
# Arguments go to the benchmark program after these settings and override them, e.g.
# --benchmark_filter=memcmp, --benchmark_repetitions=1 or --hosts=firmware,sse2.
#
#   bash Scripts/bench.sh [--benchmark_...|--hosts=...|--variant=...]...
#   bash Scripts/bench.sh --help
set -euo pipefail
cd "$(dirname "$0")/.."
source Scripts/common.sh
for argument in "$@"; do
  case "$argument" in
    -h | --help) script_usage; exit 0 ;;
    --benchmark_* | --hosts=* | --variant=*) ;;
    *) echo "bench: unknown argument '$argument' (see --help)" >&2; exit 2 ;;
  esac
done

bash Scripts/deps.sh bench
build_configure "$PWD/build/bench" "$PWD" --preset bench
build_run "build the benchmarks" build/bench.log cmake --build --preset bench -j "$(nproc)"

grep -m1 '^model name' /proc/cpuinfo
build/bench/Tests/Benchmarks/libcDLLBench --benchmark_repetitions=5 --benchmark_min_time=0.1 \
  --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true "$@"
echo "libcDLL.efi: $(stat -c %s build/bench/firmware/libcDLL.efi) bytes on disk"
