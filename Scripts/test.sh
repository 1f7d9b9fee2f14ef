#!/usr/bin/env bash
# Every test: builds the host tests and tools and the UEFI images, then runs the whole suite
# (host tests, image checks, the OVMF boot).
set -euo pipefail
cd "$(dirname "$0")/.."

bash Scripts/deps.sh
jobs=$(nproc)

cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"
ctest --preset host -j "$jobs"
