#!/usr/bin/env bash
# ReproducibleTest.sh SOURCE_ROOT [FIRMWARE_BUILD_DIR]
# The same sources give the same images in any folder: configures and builds the firmware
# project (cmake/Firmware) twice, each from its own copy of the sources in folders of different
# names and depths, and passes only when libcDLL.efi, DllLink.efi and the import libraries
# libDllImport.a and libDllImportGnuEfi.a of the two builds are byte for byte the same, and the
# same as those of FIRMWARE_BUILD_DIR (the tree's own firmware build), if given.
set -euo pipefail
root=$1 reference=${2:-}
outputs=(libcDLL.efi DllLink.efi libDllImport.a libDllImportGnuEfi.a)

source "$(dirname "$0")/TwoFolders.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build FOLDER: a copy of the sources in FOLDER/src, built in FOLDER/build (log: FOLDER/build.log).
build() {
  local folder=$1
  mkdir -p "$folder/src"
  cp -R "$root"/{cmake,Include,Library,Drivers,Applications,Tests} "$folder/src/"
  {
    cmake -S "$folder/src/cmake/Firmware" -B "$folder/build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$folder/src/cmake/x86_64-uefi.cmake" -DLIBCDLL_TEST_SIGNING=OFF &&
      cmake --build "$folder/build" -j "$(nproc)" --target libcDLL DllLink DllImport DllImportGnuEfi
  } >"$folder/build.log" 2>&1
}

started=$SECONDS
in_two_folders "$work" build build.log
failed=0
echo "built twice in $((SECONDS - started)) s: in $first and $second"

# same A B: whether the two files are equal, and if not, where they first differ.
same() {
  if cmp -s "$1" "$2"; then return 0; fi
  echo "FAIL: $1 and $2 differ ($(cmp -l "$1" "$2" 2>/dev/null | wc -l) bytes; first: $(cmp "$1" "$2" 2>&1 | sed 's/.*: //'))"
  return 1
}
for output in "${outputs[@]}"; do
  same "$first/build/$output" "$second/build/$output" || failed=1
  if [ -n "$reference" ]; then
    same "$first/build/$output" "$reference/$output" || failed=1
  fi
  echo "$output: $(stat -c %s "$first/build/$output") bytes, sha256 $(sha256sum <"$first/build/$output" | cut -c 1-16)..."
done
if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "the same bytes from both folders${reference:+ and from $reference}: ${outputs[*]}"
