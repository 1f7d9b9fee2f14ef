#!/usr/bin/env bash
# Every test: builds the host tests and tools and the UEFI images and runs the whole suite (host
# tests, image checks, the OVMF boot), then the host tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#
#   bash Scripts/test.sh
#   bash Scripts/test.sh --help
set -euo pipefail
cd "$(dirname "$0")/.."
source Scripts/common.sh
case "${1:-}" in
  "") ;;
  -h | --help) script_usage; exit 0 ;;
  *) echo "test: unknown argument '$1' (see --help)" >&2; exit 2 ;;
esac

bash Scripts/deps.sh test
jobs=$(nproc)

for preset in host sanitize; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
