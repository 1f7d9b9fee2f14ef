#!/usr/bin/env bash
# BootTest.sh SOURCE_ROOT IMAGES_DIR x86_64|aarch64
# Scripts/boot.sh on folders of the test's own, each line it prints checked against what the
# firmware itself says (the demo prints the SecureBoot and SetupMode variables):
#   refused    Secure Boot on, the unsigned demo as the boot file: "enforcing", and the boot ends
#              at once on the refusal instead of waiting at the boot manager's prompt
#   enforcing  the test-signed demo beside unsigned drivers in \EFI\libcDLL\: both say
#              enforcing, and the demo names the refused driver instead of suggesting Install.efi
#   setup      a given, empty store (used in place): both say setup mode, and the firmware's
#              writes stay in the file
#   other-arch --run of an image and drivers of this processor with the other's --arch: refused
#              before booting, naming the image's processor, where the Shell would stop at the
#              image it cannot start and wait out the time limit
set -euo pipefail
root=$1 images=$2 arch=$3
boot_file=BOOTX64.EFI empty=/usr/share/OVMF/OVMF_VARS_4M.fd
[ "$arch" = x86_64 ] || boot_file=BOOTAA64.EFI empty=/usr/share/AAVMF/AAVMF_VARS.fd
work=$(mktemp -d "${TMPDIR:-/tmp}/libcDLL-boot-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

# run CASE EXPECTED_STATUS ARGS...: boot.sh on $work/CASE, its output in $work/CASE.log.
run() {
  local name=$1 expected=$2 status=0 started=$SECONDS
  shift 2
  bash "$root/Scripts/boot.sh" "$work/$name" --arch "$arch" --limit 150 "$@" >"$work/$name.log" 2>&1 || status=$?
  echo "boot-test: $name: exit status $status after $((SECONDS - started)) s"
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL: $name: exit status $status, not $expected"
    failed=1
  fi
}
# has CASE TEXT...: each TEXT (grep -F) is a line of the case's output.
has() {
  local name=$1 text
  shift
  for text in "$@"; do
    grep -qF -- "$text" "$work/$name.log" || { echo "FAIL: $name: no line with: $text"; failed=1; }
  done
}
show() {
  grep -v '^$' "$work/$1.log" | grep -v '^BdsDxe' | tail -n 15 | sed 's/^/  | /'
}

mkdir -p "$work/refused/EFI/BOOT" "$work/enforcing/EFI/BOOT" "$work/enforcing/EFI/libcDLL" "$work/setup/EFI/BOOT"
cp "$images/Demo.efi" "$work/refused/EFI/BOOT/$boot_file"
cp "$images/Demo.test-signed.efi" "$work/enforcing/EFI/BOOT/$boot_file"
cp "$images/DllLink.efi" "$images/libcDLL.efi" "$work/enforcing/EFI/libcDLL/"
cp "$images/Demo.efi" "$work/setup/EFI/BOOT/$boot_file"
cp "$empty" "$work/store.fd"

run refused 1 --secure-boot
has refused "Secure Boot: enforcing: a PK is enrolled" "boot: the firmware started no boot option"
show refused

run enforcing 0 --secure-boot
has enforcing "Secure Boot: enforcing: a PK is enrolled" "Secure Boot: enforcing (SecureBoot 1, SetupMode 0)" \
  'DLL_LINK_PROTOCOL is not installed: the firmware refuses \EFI\libcDLL\DllLink.efi (EFI_ACCESS_DENIED)'
if grep -q 'install both drivers with Install.efi' "$work/enforcing.log"; then
  echo "FAIL: enforcing: the demo suggests Install.efi for a driver the firmware refuses"
  failed=1
fi
show enforcing

run setup 0 --secure-boot --vars "$work/store.fd"
has setup "Secure Boot: not enforcing: setup mode" "Secure Boot: not enforcing (SecureBoot 0, SetupMode 1: setup mode)"
cmp -s "$empty" "$work/store.fd" && { echo "FAIL: setup: the given store is as it was: not used in place"; failed=1; }
show setup

other=aarch64
[ "$arch" = x86_64 ] || other=x86_64
status=0 started=$SECONDS
bash "$root/Scripts/boot.sh" --run "$images/Demo.efi" --drivers "$images" --arch "$other" --limit 30 \
  >"$work/other-arch.log" 2>&1 || status=$?
echo "boot-test: other-arch: exit status $status after $((SECONDS - started)) s"
[ "$status" -eq 2 ] || { echo "FAIL: other-arch: exit status $status, not 2"; failed=1; }
has other-arch "boot: $images/Demo.efi is built for $arch, not $other"
show other-arch

[ "$failed" -eq 0 ] || exit 1
echo "boot-test: $arch: the Secure Boot line matches the firmware's in each case; the refusal ends the boot"
