#!/usr/bin/env bash
# The main job: builds everything, then boots OVMF under QEMU with a volume holding the provider
# (DllLink.efi), the driver (libcDLL.efi) and the demo image (Demo.efi). After its 5 s countdown
# the UEFI Shell runs startup.nsh: it loads the provider and the driver, runs the demo (which
# imports from the driver, calls it by the C names and unloads it), and powers the machine off.
#
#   bash Scripts/demo.sh                  the demo; QEMU exits by itself
#   bash Scripts/demo.sh --shell          the same volume, left at the Shell prompt on FS0:
#                                         (quit with "reset -s", or Ctrl-A X)
#   bash Scripts/demo.sh --build-dir DIR  build in DIR instead of build/host
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mode=demo
build=build/host
while [ $# -gt 0 ]; do
  case "$1" in
    --shell) mode=shell ;;
    --build-dir) build=$2; shift ;;
    *) echo "usage: bash Scripts/demo.sh [--shell] [--build-dir DIR]" >&2; exit 2 ;;
  esac
  shift
done

bash Scripts/deps.sh
echo "== building (cmake --preset host, build directory $build)"
cmake --preset host -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"

source Scripts/ovmf.sh
ovmf_prepare
cp "$build/firmware/DllLink.efi" "$build/firmware/libcDLL.efi" "$build/firmware/Demo.efi" "$OVMF_WORK/volume/"
if [ "$mode" = shell ]; then
  cp Demo/interactive.nsh "$OVMF_WORK/volume/startup.nsh"
  echo "== booting OVMF: the UEFI Shell starts with the images on FS0: (quit: reset -s, or Ctrl-A X)"
  ovmf_interactive 3600
  exit 0
fi

cp Demo/startup.nsh "$OVMF_WORK/volume/"
echo "== booting OVMF: the UEFI Shell runs startup.nsh after its 5 s countdown"
status=0
ovmf_run 180 || status=$?
if [ "$status" -ne 0 ] || ! grep -q '^== end of the demo ==$' "$OVMF_WORK/console.log"; then
  echo "demo: FAILED (QEMU exit status $status)"
  ovmf_tail
  exit 1
fi
echo
echo "== the demo ran and the machine powered itself off"
