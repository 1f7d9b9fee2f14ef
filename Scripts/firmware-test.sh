#!/usr/bin/env bash
# The firmware test: boots the self-test in OVMF under QEMU and judges its console. Builds
# nothing. The volume, assembled in a temporary folder, holds the self-test as
# \EFI\BOOT\BOOTX64.EFI, the provider DllLink.efi, the driver libcDLL.efi and HOSTTIME.TXT (the
# host's clock in seconds since 1970). Exits 0 only on a closing "N passed, 0 failed" with N > 0
# and a machine that powered itself off; a hang, a firmware exception or a missing result line
# fails, with the last console lines shown.
#
#   bash Scripts/firmware-test.sh [FIRMWARE_BUILD_DIR]      (default: build/host/firmware)
#   bash Scripts/firmware-test.sh --help
#
# FIRMWARE_TEST_TIMEOUT: the time limit in seconds (default 180).
# FIRMWARE_TEST_SILENCE: seconds of console silence, once the self-test has started, that
# count as a hang (default 0: none, only the time limit counts).
# FIRMWARE_TEST_INJECT: fail, hang or fault makes the run fail on purpose, to show each verdict:
# a host clock an hour off (the clock check fails), a self-test that hangs, or a call through
# an import after the driver was unloaded (it traps on ud2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/Scripts/common.sh"
source "$root/Scripts/ovmf.sh"

case "${1:-}" in
  -h | --help) script_usage; exit 0 ;;
  -*) echo "firmware-test: unknown option '$1' (see --help)" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "firmware-test: one firmware build folder at most (see --help)" >&2; exit 2; }
images=${1:-$root/build/host/firmware}
limit=${FIRMWARE_TEST_TIMEOUT:-180}
silence=${FIRMWARE_TEST_SILENCE:-0}
for image in FirmwareTests.efi DllLink.efi libcDLL.efi; do
  if [ ! -f "$images/$image" ]; then
    echo "firmware-test: $images/$image is missing; build first (cmake --build --preset host)" >&2
    exit 2
  fi
done

ovmf_prepare
volume=$OVMF_WORK/volume
mkdir -p "$volume/EFI/BOOT"
cp "$images/FirmwareTests.efi" "$volume/EFI/BOOT/BOOTX64.EFI"
cp "$images/DllLink.efi" "$images/libcDLL.efi" "$volume/"
clock=$(date +%s)
case "${FIRMWARE_TEST_INJECT:-}" in
  "") ;;
  fail) clock=$((clock + 3600)) ;;
  hang | fault) echo "$FIRMWARE_TEST_INJECT" >"$volume/INJECT.TXT" ;;
  *) echo "firmware-test: FIRMWARE_TEST_INJECT is fail, hang or fault" >&2; exit 2 ;;
esac
echo "$clock" >"$volume/HOSTTIME.TXT"
echo "firmware-test: booting OVMF under QEMU ($ovmf_accel_text), at most $limit s"

started=$(date +%s%N)
status=0
ovmf_run "$limit" "$silence" '^libcDLL firmware self-test' || status=$?
seconds=$(( ($(date +%s%N) - started) / 1000000 ))
seconds=$((seconds / 1000)).$(printf '%03d' $((seconds % 1000)))

ovmf_judge "$status" "$limit"
if [ -z "$ovmf_verdict" ]; then
  echo "firmware-test: passed: $ovmf_result, in $seconds s"
  exit 0
fi
echo "firmware-test: FAILED: $ovmf_verdict (after $seconds s)"
ovmf_tail
exit 1
