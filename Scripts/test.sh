#!/usr/bin/env bash
# Every test: builds the host tests and tools and the UEFI images and runs the whole suite (host
# tests, image checks, the OVMF boot), then the host tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash Scripts/deps.sh
jobs=$(nproc)

for preset in host sanitize; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
