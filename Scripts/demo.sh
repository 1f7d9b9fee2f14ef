#!/usr/bin/env bash
# The main job: builds the three images it boots, then boots OVMF under QEMU with a volume
# holding the provider (DllLink.efi), the driver (libcDLL.efi) and the demo image (Demo.efi).
# After its 5 s countdown the UEFI Shell runs startup.nsh: it loads the provider and the driver,
# runs the demo (which imports from the driver, calls it by the C names and unloads it), and
# powers the machine off. The build's output goes to build/demo.log.
#
#   bash Scripts/demo.sh                  the demo; QEMU exits by itself
#   bash Scripts/demo.sh --shell          the same volume, left at the Shell prompt on FS0:
#                                         with hints of what to try (quit: reset -s, or Ctrl-A X)
#   bash Scripts/demo.sh --build-dir DIR  build in DIR instead of build/demo
#   bash Scripts/demo.sh --help
#
# KVM is used where /dev/kvm works, software emulation (TCG) otherwise; LIBCDLL_QEMU_ACCEL=tcg
# or kvm overrides.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source Scripts/common.sh

mode=demo
build=$root/build/demo
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) script_usage; exit 0 ;;
    --shell) mode=shell ;;
    --build-dir)
      [ $# -ge 2 ] || { echo "demo: --build-dir needs a folder (see --help)" >&2; exit 2; }
      build=$(realpath -m "$2")
      shift
      ;;
    *) echo "demo: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done

bash Scripts/deps.sh demo

# Only the images the demo boots, straight from the cross build's own project.
images=(DllLink.efi libcDLL.efi Demo.efi)
build_configure "$build" "$root/Firmware" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/x86_64-uefi.cmake" -DCMAKE_BUILD_TYPE=Release
build_run "build the images" "$build.log" cmake --build "$build" -j "$(nproc)" --target "${images[@]%.efi}"

source Scripts/ovmf.sh
ovmf_prepare
for image in "${images[@]}"; do
  cp "$build/$image" "$OVMF_WORK/volume/"
done

# The Shell's console mode that fits this terminal: 100x31 where it can, 80x25 otherwise.
if [ "$mode" = shell ]; then
  rows=25 columns=80
  if size=$(stty size 2>/dev/null </dev/tty); then
    if [ "${size% *}" -ge 31 ] && [ "${size#* }" -ge 100 ]; then
      rows=31 columns=100
    elif [ "${size% *}" -lt 25 ] || [ "${size#* }" -lt 80 ]; then
      echo "demo: this terminal has ${size% *} rows of ${size#* } columns; the Shell needs 25 of 80 (enlarge it)" >&2
    fi
  fi
  sed "1a mode $columns $rows" Demo/interactive.nsh >"$OVMF_WORK/volume/startup.nsh"
  echo "== booting OVMF under QEMU ($ovmf_accel_text): the UEFI Shell starts with the images on FS0:"
  echo "   (console ${columns}x$rows; quit: reset -s, or Ctrl-A X)"
  sleep 2
  ovmf_interactive 3600 "$rows"
  exit 0
fi

cp Demo/startup.nsh "$OVMF_WORK/volume/"
echo "== booting OVMF under QEMU ($ovmf_accel_text): the UEFI Shell runs startup.nsh after its 5 s countdown"
status=0
ovmf_run 180 || status=$?
if [ "$status" -ne 0 ] || ! grep -q '^== end of the demo ==$' "$OVMF_WORK/console.log"; then
  echo "demo: FAILED (QEMU exit status $status)"
  ovmf_tail
  exit 1
fi
echo
echo "== the demo ran and the machine powered itself off"
