#!/usr/bin/env bash
# MinimalTest.sh HOST_BUILD_DIR x86_64|aarch64
# docs/porting.md's commands as a user gives them: the SDK installed into a fresh prefix,
# Examples/Minimal built from it with the processor's toolchain file, and booted with
# Scripts/boot.sh --run beside the installed drivers; passes on the image's line.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1 arch=$2
drivers=lib/libcDLL
[ "$arch" = x86_64 ] || drivers=lib/libcDLL/aarch64
work=$(mktemp -d "${TMPDIR:-/tmp}/libcDLL-minimal.XXXXXX")
trap 'rm -rf "$work"' EXIT
step() {
  echo "+ $*"
  "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log"; echo "FAIL: $1 failed"; exit 1; }
}
step cmake --install "$build" --prefix "$work/prefix"
step cmake -S "$root/Examples/Minimal" -B "$work/minimal" \
  -DCMAKE_TOOLCHAIN_FILE="$work/prefix/lib/cmake/libcDLL/$arch-uefi.cmake" -DCMAKE_PREFIX_PATH="$work/prefix"
step cmake --build "$work/minimal"
if grep -i warning "$work/step.log"; then
  echo "FAIL: the minimal importer builds with warnings"
  exit 1
fi
echo "+ bash Scripts/boot.sh --run $work/minimal/hello.efi --arch $arch --drivers $work/prefix/$drivers"
bash "$root/Scripts/boot.sh" --run "$work/minimal/hello.efi" --arch "$arch" --drivers "$work/prefix/$drivers" >"$work/boot.log" 2>&1 || true
year=$(date -u +%Y)
if ! grep -q "^hello from libcDLL: 18 characters, the year $year" "$work/boot.log"; then
  grep -v '^$' "$work/boot.log" | tail -n 20
  echo "FAIL: no line from the minimal importer"
  exit 1
fi
grep "^hello from libcDLL" "$work/boot.log"
echo "minimal: built from the SDK and run beside the drivers on $arch"
