#!/usr/bin/env bash
# The main job: builds the three images it boots, then boots OVMF under QEMU with a volume
# holding the provider (DllLink.efi), the driver (libcDLL.efi) and the demo image (Demo.efi).
# The UEFI Shell runs startup.nsh (a key on the serial input skips its countdown): it loads the
# provider and the driver, runs the demo (which imports from the driver, calls it by the C names
# and unloads it), and powers the machine off. The build's output goes to build/demo.log.
#
#   bash Scripts/demo.sh                  the demo; QEMU exits by itself
#   bash Scripts/demo.sh --shell          the same volume, left at the Shell prompt on FS0:
#                                         with hints of what to try, the driver's handle number
#                                         read by a first, unseen boot of the same steps (quit:
#                                         reset -s, or Ctrl-A X)
#   bash Scripts/demo.sh --secure-boot    the demo with Secure Boot enforcing and every image
#                                         signed with the ovmf package's test key, as a real
#                                         machine runs it: no Shell (the firmware refuses it);
#                                         boot 1 runs Install.efi, which writes the Driver####
#                                         options and restarts; boot 2 starts the demo
#                                         straight away, the drivers loaded by the firmware
#   bash Scripts/demo.sh --arch aarch64   the demo (or --shell, --secure-boot) with the AArch64
#                                         images in AAVMF under qemu-system-aarch64 (software
#                                         emulation), the Shell's countdown skipped; built in
#                                         build/demo-aarch64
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
arch=x86_64
build=
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) script_usage; exit 0 ;;
    --arch)
      [ $# -ge 2 ] || { echo "demo: --arch needs x86_64 or aarch64 (see --help)" >&2; exit 2; }
      arch=$2
      shift
      ;;
    --shell) mode=shell ;;
    --secure-boot) mode=secure ;;
    --build-dir)
      [ $# -ge 2 ] || { echo "demo: --build-dir needs a folder (see --help)" >&2; exit 2; }
      build=$(realpath -m "$2")
      shift
      ;;
    *) echo "demo: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done

case "$arch" in
  x86_64) build=${build:-$root/build/demo} firmware=OVMF runner=ovmf.sh boot_file=BOOTX64.EFI ;;
  aarch64)
    build=${build:-$root/build/demo-aarch64} firmware=AAVMF runner=aavmf.sh boot_file=BOOTAA64.EFI
    ;;
  *) echo "demo: --arch is x86_64 or aarch64, not '$arch'" >&2; exit 2 ;;
esac

bash Scripts/deps.sh demo

# Only the images the demo boots, straight from the cross build's own project; under Secure
# Boot their copies signed with the test key, and the installer.
images=(DllLink.efi libcDLL.efi Demo.efi)
targets=("${images[@]%.efi}")
[ "$mode" != secure ] || targets=(DllLink_test_signed libcDLL_test_signed Demo_test_signed Install_test_signed)
build_configure "$build" "$root/cmake/Firmware" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$arch-uefi.cmake" -DCMAKE_BUILD_TYPE=Release
build_run "build the images" "$build.log" cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

source "Scripts/$runner"

# demo_boot LIMIT PATTERN WHAT: one boot, which must end with the machine's own power-off or
# restart and a console line matching PATTERN.
demo_boot() {
  local status=0
  ovmf_run "$1" || status=$?
  if [ "$status" -ne 0 ] || ! grep -q "$2" "$OVMF_WORK/console.log"; then
    echo "demo: FAILED: $3 (${ovmf_refused:-QEMU exit status $status})"
    ovmf_tail
    exit 1
  fi
}

if [ "$mode" = secure ]; then
  # The ovmf package's test certificate enrolled, which the test-signed images carry.
  ovmf_secure_firmware
  OVMF_VARS=$ovmf_enrolled_vars
  ovmf_prepare
  volume=$OVMF_WORK/volume
  mkdir -p "$volume/EFI/BOOT" "$volume/EFI/libcDLL"
  cp "$build/DllLink.test-signed.efi" "$volume/EFI/libcDLL/DllLink.efi"
  cp "$build/libcDLL.test-signed.efi" "$volume/EFI/libcDLL/libcDLL.efi"
  cp "$build/Install.test-signed.efi" "$volume/EFI/BOOT/$boot_file"
  echo "== boot 1, $firmware with Secure Boot enforcing ($ovmf_accel_text): Install.efi writes the driver options"
  demo_boot 120 '^libcDLL installer: done' "the installer did not finish"
  cp "$build/Demo.test-signed.efi" "$volume/EFI/BOOT/$boot_file"
  echo
  echo "== boot 2, same variables: the firmware loads both drivers, then starts the demo"
  demo_boot 120 '^== end of the demo ==$' "the demo did not finish"
  if ! grep -q '^Secure Boot: enforcing' "$OVMF_WORK/console.log"; then
    echo "demo: FAILED: the firmware does not say that it enforces Secure Boot"
    exit 1
  fi
  echo
  echo "== Secure Boot enforcing, as the demo read it from the firmware; signed images installed for good:"
  echo "   the demo ran and the machine powered itself off"
  exit 0
fi
# The Shell's countdown is skipped by a key on the machine's keyboard, which AAVMF's needs.
[ "$mode" != shell ] || OVMF_QEMU_EXTRA+=("${ovmf_keyboard[@]}")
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
  # The Shell numbers handles as it meets them, so the driver's number depends on the firmware
  # and on the steps: a first boot takes the hints' steps and reads it from dh, and the
  # hints then name it. The store starts afresh for the boot the user gets.
  echo "== finding the driver's handle number: a first boot runs the steps the hints give"
  printf 'fs0:\r\nmode %s %s\r\nload libcDLL.efi\r\nload DllLink.efi\r\nload libcDLL.efi\r\nDemo.efi\r\nload libcDLL.efi\r\ndh -p LoadedImage\r\nreset -s\r\n' \
    "$columns" "$rows" >"$OVMF_WORK/volume/startup.nsh"
  ovmf_run 180 >"$OVMF_WORK/probe.log" 2>&1 || true
  handle=$(grep -a -o '^ *[0-9A-Fa-f]\+: .*LoadedImage(\\libcDLL.efi)' "$OVMF_WORK/console.log" | tail -n 1 | sed 's/^ *\([0-9A-Fa-f]*\):.*/\1/' || true)
  if [ -z "$handle" ]; then
    echo "demo: the first boot showed no handle of libcDLL.efi; the hints say XX for it (read it from dh)"
    handle=XX
  fi
  cp "$OVMF_VARS" "$OVMF_WORK/vars.fd"
  sed -e "1a mode $columns $rows" -e "s/@@/$handle/g" Applications/Demo/interactive.nsh >"$OVMF_WORK/volume/startup.nsh"
  echo "== booting $firmware under QEMU ($ovmf_accel_text): the UEFI Shell starts with the images on FS0:"
  echo "   (libcDLL.efi, loaded again after the demo, will be handle $handle)"
  echo "   (console ${columns}x$rows; quit: reset -s, or Ctrl-A X)"
  sleep 2
  ovmf_interactive 3600 "$rows"
  exit 0
fi

cp Applications/Demo/startup.nsh "$OVMF_WORK/volume/"
echo "== booting $firmware under QEMU ($ovmf_accel_text): the UEFI Shell runs startup.nsh"
demo_boot 180 '^== end of the demo ==$' "the demo did not finish"
echo
echo "== the demo ran and the machine powered itself off"
