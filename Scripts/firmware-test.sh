#!/usr/bin/env bash
# The firmware test: boots the self-test in OVMF under QEMU and judges its console. Builds
# nothing. The volume, assembled in a temporary folder, holds the self-test as
# \EFI\BOOT\BOOTX64.EFI, the provider's test build DllLinkTest.efi (which logs the calls made to
# it, for the self-test to check), the driver libcDLL.efi, the importers the
# self-test starts (Importer.efi, ImporterDriver.efi), HOSTTIME.TXT (the host's clock in seconds
# since 1970), and EXPECT.TXT when the case asks the self-test for more checks. A boot passes
# only on a closing "N passed, 0 failed" with N > 0 and a machine that powered itself off; a
# hang, a firmware exception or a missing result line fails, with the last console lines shown.
#
#   bash Scripts/firmware-test.sh [--arch aarch64] [--secure-boot | --own-keys] [--case CASE] [FIRMWARE_BUILD_DIR]
#   bash Scripts/firmware-test.sh --help
#
# FIRMWARE_BUILD_DIR defaults to build/host/firmware.
# --arch aarch64 The AArch64 images (default folder build/host/firmware-aarch64) in AAVMF under
#                qemu-system-aarch64 (Scripts/aavmf.sh), the self-test as \EFI\BOOT\BOOTAA64.EFI;
#                --arch x86_64 is the default. With --secure-boot: a copy of
#                AAVMF_VARS.snakeoil.fd, the same test certificate enrolled (AAVMF needs no SMM).
# --secure-boot  Secure Boot enforcing: OVMF_CODE_4M.secboot.fd (which needs SMM) with a copy of
#                OVMF_VARS_4M.snakeoil.fd, whose db holds the ovmf package's test certificate;
#                every image is the build's <image>.test-signed.efi, and the self-test must read
#                SecureBoot as 1.
# --own-keys     Secure Boot with a key set of the user's own, from firmware in setup mode: a
#                fresh key set (Scripts/keys.sh make), every image signed with its db key, and
#                a copy of the empty OVMF_VARS_4M.fd (AAVMF_VARS.fd with --arch aarch64). The
#                first boot runs Enroll.efi, which must
#                enroll db, KEK and PK; then the case, Secure Boot enforcing. The self-test also
#                checks that libcDLL.efi signed with the ovmf test key, and unsigned, is refused.
# --case CASE    selftest (default): the self-test loads the provider and the driver itself.
#                unsigned-driver, tampered-driver (signed, then one byte changed),
#                unsigned-provider: that image must be refused by LoadImage, and importing must
#                fail cleanly (an error, no name resolved, nothing to release).
#                Boots on one VARS file, with Install.efi and Uninstall.efi started from
#                \EFI\libcDLL\ as \EFI\BOOT\BOOTX64.EFI:
#                installed: Install.efi, then the self-test, which must find both drivers
#                loaded by the firmware (the shipped DllLink.efi: no test protocol) and one
#                driver option per image.
#                reinstalled: Install.efi twice, then the self-test, the same.
#                removed: Install.efi, Uninstall.efi, then the self-test, which must find
#                neither drivers nor options, and loads them itself.
#                install-refused: \EFI\libcDLL\libcDLL.efi unsigned: Install.efi must refuse
#                it (under Secure Boot, EFI_ACCESS_DENIED) and write nothing, then the
#                self-test as after removed.
#                guard-trip: GuardTrip.efi as \EFI\BOOT\BOOTX64.EFI, which overruns a frame
#                guarded as the driver's are; it must fault, and the verdict says whether on
#                the trap of the driver's stack-guard check, on the frame's overrun copy of the
#                guard (the run fails either way: the fault is the expected outcome).
#                exit-boot-services: in place of the self-test, ExitBootServicesTest.efi with the
#                shipped DllLink.efi and libcDLL.efi: it imports every name, calls
#                ExitBootServices, and reports on the serial port that every slot reads NULL.
#                revoked (--own-keys only): Install.efi; then Scripts/keys.sh revoke puts the
#                hash of the installed libcDLL.efi into an update of dbx, which Revoke.efi
#                appends; the self-test must find the provider loaded but not the driver, its
#                option still there, and LoadImage of it refused with importing failing
#                cleanly; then Install.efi must refuse it and write nothing.
#                kek-without-certificate (--own-keys only): first a KEK.auth signed by the
#                set's PK that holds only an image hash: Enroll.efi must refuse it, naming the
#                file, and write nothing; then the sound KEK.auth, which Enroll.efi must enroll
#                (so the firmware was still in setup mode). No self-test follows.
#
# FIRMWARE_TEST_CPU: QEMU's processor model (default Nehalem, which has SSE4.2), and
# FIRMWARE_TEST_VARIANT the variant of the string routines the self-test must find it gets
# (default sse4.2); e.g. qemu64,-ssse3,-sse4.1,-sse4.2 and sse2.
# FIRMWARE_TEST_TIMEOUT: the time limit of each boot in seconds (default 180).
# FIRMWARE_TEST_SILENCE: seconds of console silence, once the self-test has started, that
# count as a hang (default 0: none, only the time limit counts).
# FIRMWARE_TEST_INJECT: fail, hang or fault makes the run fail on purpose, to show each verdict:
# a host clock an hour off (the clock check fails), a self-test that hangs, or a call through
# an import after the driver was unloaded (it traps on ud2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/Scripts/common.sh"

secure=0
own=0
case=selftest
arch=x86_64
images=
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) script_usage; exit 0 ;;
    --secure-boot) secure=1 ;;
    --arch)
      [ $# -ge 2 ] || { echo "firmware-test: --arch needs x86_64 or aarch64 (see --help)" >&2; exit 2; }
      arch=$2
      shift
      ;;
    --own-keys) secure=1 own=1 ;;
    --case)
      [ $# -ge 2 ] || { echo "firmware-test: --case needs a case (see --help)" >&2; exit 2; }
      case=$2
      shift
      ;;
    -*) echo "firmware-test: unknown option '$1' (see --help)" >&2; exit 2 ;;
    *) images=$1 ;;
  esac
  shift
done
case "$case" in
  selftest | unsigned-driver | tampered-driver | unsigned-provider | installed | reinstalled | removed | install-refused | guard-trip | exit-boot-services) ;;
  revoked | kek-without-certificate) [ "$own" -eq 1 ] || { echo "firmware-test: the case $case needs --own-keys" >&2; exit 2; } ;;
  *) echo "firmware-test: unknown case '$case' (see --help)" >&2; exit 2 ;;
esac
case "$arch" in
  x86_64)
    source "$root/Scripts/ovmf.sh"
    images=${images:-$root/build/host/firmware} boot_file=BOOTX64.EFI firmware=OVMF arch_label=
    ;;
  aarch64)
    source "$root/Scripts/aavmf.sh"
    images=${images:-$root/build/host/firmware-aarch64} boot_file=BOOTAA64.EFI firmware=AAVMF arch_label="aarch64: "
    ;;
  *) echo "firmware-test: --arch is x86_64 or aarch64, not '$arch'" >&2; exit 2 ;;
esac
limit=${FIRMWARE_TEST_TIMEOUT:-180}
OVMF_CPU=${FIRMWARE_TEST_CPU:-Nehalem}
variant=${FIRMWARE_TEST_VARIANT:-sse4.2}
case "$variant" in
  sse2 | sse4.2) ;;
  *) echo "firmware-test: FIRMWARE_TEST_VARIANT is sse2 or sse4.2" >&2; exit 2 ;;
esac
silence=${FIRMWARE_TEST_SILENCE:-0}

signed=
if [ "$secure" -eq 1 ] && [ "$arch" = aarch64 ]; then
  # AAVMF enforces Secure Boot whenever keys are enrolled, as in this store; no SMM is needed.
  signed=.test-signed
  OVMF_VARS=/usr/share/AAVMF/AAVMF_VARS.snakeoil.fd
elif [ "$secure" -eq 1 ]; then
  signed=.test-signed
  OVMF_CODE=/usr/share/OVMF/OVMF_CODE_4M.secboot.fd
  OVMF_VARS=/usr/share/OVMF/OVMF_VARS_4M.snakeoil.fd
  OVMF_MACHINE=q35,smm=on
  OVMF_QEMU_EXTRA=(-global driver=cfi.pflash01,property=secure,value=on)
fi
# Own keys start from the firmware's empty variable store: setup mode.
if [ "$own" -eq 1 ] && [ "$arch" = aarch64 ]; then
  OVMF_VARS=/usr/share/AAVMF/AAVMF_VARS.fd
elif [ "$own" -eq 1 ]; then
  OVMF_VARS=/usr/share/OVMF/OVMF_VARS_4M.fd
fi

needed=(SelfTest DllLink DllLinkTest libcDLL Importer ImporterDriver)
case "$case" in
  installed | reinstalled | removed | install-refused | revoked) needed+=(Install Uninstall) ;;
  guard-trip) needed+=(GuardTrip) ;;
  exit-boot-services) needed+=(ExitBootServicesTest) ;;
esac
[ "$own" -eq 0 ] || needed+=(Enroll Revoke)
for image in "${needed[@]}"; do
  for file in "$images/$image$signed.efi" "$images/$image.efi"; do
    if [ ! -f "$file" ]; then
      echo "firmware-test: $file is missing; build first (cmake --build --preset host)" >&2
      exit 2
    fi
  done
done

ovmf_prepare
volume=$OVMF_WORK/volume
mkdir -p "$volume/EFI/BOOT"

# With own keys: a fresh key set, its signed updates on the volume, and every image signed with
# its db key into $OVMF_WORK/signed.
if [ "$own" -eq 1 ]; then
  keys=$OVMF_WORK/keys
  bash "$root/Scripts/keys.sh" make "$keys" --name "libcDLL firmware test" >"$OVMF_WORK/keys.log" ||
    { cat "$OVMF_WORK/keys.log"; exit 2; }
  mkdir -p "$volume/EFI/libcDLL/keys" "$OVMF_WORK/signed"
  cp "$keys/db.auth" "$keys/KEK.auth" "$keys/PK.auth" "$volume/EFI/libcDLL/keys/"
  for image in "${needed[@]}"; do
    sbsign --key "$keys/db.key" --cert "$keys/db.pem" --output "$OVMF_WORK/signed/$image.efi" "$images/$image.efi" >/dev/null 2>&1 &&
      sbverify --cert "$keys/db.pem" "$OVMF_WORK/signed/$image.efi" >/dev/null 2>&1 ||
      { echo "firmware-test: signing $image.efi with the fresh db key failed" >&2; exit 2; }
  done
fi

# image IMAGE: the file of the build's image as this run boots it (signed under Secure Boot).
image() {
  if [ "$own" -eq 1 ]; then
    echo "$OVMF_WORK/signed/$1.efi"
  else
    echo "$images/$1$signed.efi"
  fi
}

# put IMAGE PATH: that image on the volume.
put() {
  cp "$(image "$1")" "$volume/$2"
}

# One byte inside the signed part of the image, past the headers, inverted.
tamper() {
  local file=$1 offset byte
  offset=$(($(stat -c %s "$images/libcDLL.efi") / 2))
  byte=$(od -An -tu1 -j "$offset" -N1 "$file" | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ 255)))" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
  if sbverify --cert /usr/share/ovmf/PkKek-1-snakeoil.pem "$file" >/dev/null 2>&1; then
    echo "firmware-test: the changed libcDLL.efi still verifies; the case tests nothing" >&2
    exit 2
  fi
}

put SelfTest "EFI/BOOT/$boot_file"
put DllLinkTest DllLinkTest.efi
put libcDLL libcDLL.efi
put Importer Importer.efi
put ImporterDriver ImporterDriver.efi
# Which variant of the string routines the processor gets: the self-test asks CPUID on x86-64.
expect=()
[ "$arch" != x86_64 ] || expect+=("$variant")
[ "$secure" -eq 0 ] || expect+=(secure-boot)
if [ "$own" -eq 1 ]; then
  cp "$images/libcDLL.test-signed.efi" "$volume/TestKey.efi"
  cp "$images/libcDLL.efi" "$volume/Unsigned.efi"
  expect+=(other-keys-refused)
fi
case "$case" in
  unsigned-driver) cp "$images/libcDLL.efi" "$volume/"; expect+=(refused-driver) ;;
  tampered-driver) tamper "$volume/libcDLL.efi"; expect+=(refused-driver) ;;
  unsigned-provider) cp "$images/DllLinkTest.efi" "$volume/"; expect+=(refused-provider) ;;
esac
case "${FIRMWARE_TEST_INJECT:-}" in
  "") ;;
  fail | hang | fault) ;;
  *) echo "firmware-test: FIRMWARE_TEST_INJECT is fail, hang or fault" >&2; exit 2 ;;
esac
[ "${FIRMWARE_TEST_INJECT:-}" != hang ] && [ "${FIRMWARE_TEST_INJECT:-}" != fault ] ||
  echo "$FIRMWARE_TEST_INJECT" >"$volume/INJECT.TXT"
mode_text=
[ "$secure" -eq 0 ] || mode_text=", Secure Boot enforcing"
[ "$own" -eq 0 ] || mode_text=", Secure Boot with a fresh key set enrolled from setup mode"
cpu_text=
[ "$arch" != x86_64 ] || cpu_text=", -cpu $OVMF_CPU"
echo "firmware-test: booting $firmware under QEMU ($ovmf_accel_text$cpu_text$mode_text), at most $limit s a boot"

# boot [SILENCE PATTERN]: one boot of the volume as it stands (see ovmf_run); sets status and
# seconds.
boot() {
  local started
  started=$(date +%s%N)
  status=0
  ovmf_run "$limit" "$@" || status=$?
  seconds=$(( ($(date +%s%N) - started) / 1000000 ))
  seconds=$((seconds / 1000)).$(printf '%03d' $((seconds % 1000)))
}

# judged_boot LABEL IMAGE HEADER: boots IMAGE as \EFI\BOOT\BOOTX64.EFI, whose first line is
# HEADER, and judges its closing "N passed, N failed".
judged_boot() {
  local label=$1
  put "$2" "EFI/BOOT/$boot_file"
  boot "$silence" "^$3"
  ovmf_judge "$status" "$limit"
  if [ -z "$ovmf_verdict" ]; then
    echo "firmware-test: $arch_label${label}passed: $ovmf_result, in $seconds s"
    return 0
  fi
  echo "firmware-test: $arch_label${label}FAILED: $ovmf_verdict (after $seconds s)"
  ovmf_tail
  return 1
}

# selftest_boot LABEL [WORD...]: boots the self-test with the case's expectations and these
# words in EXPECT.TXT, and judges it.
selftest_boot() {
  local label=$1 clock
  shift
  clock=$(date +%s)
  [ "${FIRMWARE_TEST_INJECT:-}" != fail ] || clock=$((clock + 3600))
  echo "$clock" >"$volume/HOSTTIME.TXT"
  rm -f "$volume/EXPECT.TXT"
  [ $((${#expect[@]} + $#)) -eq 0 ] || echo "${expect[*]} $*" >"$volume/EXPECT.TXT"
  judged_boot "$label" SelfTest 'libcDLL firmware self-test'
}

# installer_boot IMAGE LABEL [OUTCOME]: boots Install, Uninstall, Enroll or Revoke, which must
# end with "libcDLL installer: OUTCOME" (default: done; enrollment or revocation for the last
# two) and restart the machine.
installer_boot() {
  local outcome=${3:-done} line="libcDLL installer"
  case "$1" in
    Enroll) line="libcDLL enrollment" ;;
    Revoke) line="libcDLL revocation" ;;
  esac
  put "$1" "EFI/BOOT/$boot_file"
  boot
  if [ "$status" -eq 0 ] && grep -qE "^$line: $outcome" "$OVMF_WORK/console.log"; then
    echo "firmware-test: $arch_label$2$1.efi: $(grep -m 1 -E "^$line: $outcome" "$OVMF_WORK/console.log" | sed "s/^$line: //"), in $seconds s"
    return 0
  fi
  echo "firmware-test: $arch_label$2FAILED: $1.efi did not end with \"$outcome\" (QEMU exit status $status, after $seconds s)"
  ovmf_tail
  return 1
}

# guard_trip_boot: boots GuardTrip.efi, which says where the stack guard's check traps and then
# overruns a guarded frame with 0xA5 bytes. The fault verdict says whether the firmware's dump
# puts RIP on that trap, in that image, with the value checked (RCX, the frame's copy XOR the
# frame's RSP, which is the trap's RSP + 8 for the call's return address) the overrun's bytes.
guard_trip_boot() {
  local claim trap base
  put GuardTrip "EFI/BOOT/$boot_file"
  boot
  ovmf_judge "$status" "$limit"
  claim=$(sed -n 's/^guard-trip: image at \(0x[0-9a-f]*\), the check.s trap at \(0x[0-9a-f]*\) .*/\1 \2/p' "$OVMF_WORK/console.log")
  read -r base trap <<<"$claim" || true
  if [ -z "$claim" ]; then
    ovmf_verdict+=", and GuardTrip.efi never said where its check traps"
  elif [ -z "${ovmf_fault_rip:-}" ] || [ "$ovmf_fault_rip" -ne $((trap)) ] || [ "${ovmf_fault_image:-0}" -ne $((base)) ]; then
    ovmf_verdict+=", not on the stack guard's trap at $trap in the image at $base"
  elif [ -z "${ovmf_fault_rcx:-}" ] || [ $((ovmf_fault_rcx ^ (ovmf_fault_rsp + 8))) -ne $((0xA5A5A5A5A5A5A5A5)) ]; then
    ovmf_verdict+=", on the stack guard's trap, but checking a value the overrun did not write"
  else
    ovmf_verdict+=": the stack guard's trap in __security_check_cookie, checking the frame's copy the overrun wrote (0xA5A5A5A5A5A5A5A5)"
  fi
  echo "firmware-test: FAILED: $ovmf_verdict (after $seconds s)"
  ovmf_tail
  return 1
}

mkdir -p "$volume/EFI/libcDLL"
put DllLink EFI/libcDLL/DllLink.efi
put libcDLL EFI/libcDLL/libcDLL.efi
# A KEK update signed by the set's PK that names an image hash and no certificate.
kek_without_certificate() {
  hash-to-efi-sig-list "$images/libcDLL.efi" "$OVMF_WORK/hash.esl" >"$OVMF_WORK/keys.log" &&
    sign-efi-sig-list -g "$(cat "$keys/GUID.txt")" -k "$keys/PK.key" -c "$keys/PK.pem" KEK "$OVMF_WORK/hash.esl" "$1" >>"$OVMF_WORK/keys.log" ||
    { cat "$OVMF_WORK/keys.log"; echo "firmware-test: making a KEK.auth without a certificate failed" >&2; exit 2; }
}

if [ "$case" = kek-without-certificate ]; then
  kek_without_certificate "$volume/EFI/libcDLL/keys/KEK.auth"
  installer_boot Enroll "boot 0 (setup mode, KEK.auth without a certificate): " "FAILED \\(EFI_INVALID_PARAMETER\\)" || exit 1
  for line in '\EFI\libcDLL\keys\KEK.auth refused: KEK must hold an X.509 certificate' 'nothing written'; do
    grep -qF "$line" "$OVMF_WORK/console.log" ||
      { echo "firmware-test: FAILED: Enroll.efi did not say \"$line\""; ovmf_tail; exit 1; }
  done
  cp "$keys/KEK.auth" "$volume/EFI/libcDLL/keys/"
  enroll_label="boot 1 (still in setup mode): "
fi
if [ "$own" -eq 1 ]; then
  installer_boot Enroll "${enroll_label:-boot 0 (setup mode): }" || exit 1
fi
case "$case" in
  installed)
    installer_boot Install "boot 1: " && selftest_boot "boot 2 (installed): " installed ;;
  reinstalled)
    installer_boot Install "boot 1: " && installer_boot Install "boot 2: " &&
      selftest_boot "boot 3 (installed twice): " installed ;;
  removed)
    installer_boot Install "boot 1: " && installer_boot Uninstall "boot 2: " &&
      selftest_boot "boot 3 (removed): " not-installed ;;
  install-refused)
    cp "$images/libcDLL.efi" "$volume/EFI/libcDLL/libcDLL.efi"
    installer_boot Install "boot 1: " "FAILED \\(EFI_ACCESS_DENIED\\)" &&
      selftest_boot "boot 2 (nothing installed): " not-installed ;;
  guard-trip) guard_trip_boot ;;
  exit-boot-services)
    put DllLink DllLink.efi
    judged_boot "ExitBootServicesTest.efi: " ExitBootServicesTest 'libcDLL after ExitBootServices' ;;
  revoked)
    installer_boot Install "boot 1: " &&
      bash "$root/Scripts/keys.sh" revoke "$keys" "$volume/EFI/libcDLL/libcDLL.efi" --output "$volume/EFI/libcDLL/keys/dbx.auth" >"$OVMF_WORK/keys.log" &&
      installer_boot Revoke "boot 2: " &&
      selftest_boot "boot 3 (revoked): " revoked &&
      installer_boot Install "boot 4: " "FAILED \((EFI_ACCESS_DENIED|EFI_SECURITY_VIOLATION)\)" ;;
  kek-without-certificate) ;;
  *) selftest_boot "" ;;
esac
