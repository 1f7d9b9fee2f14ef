#!/usr/bin/env bash
# Boots a folder of yours as the ESP of a virtual machine: OVMF (x86-64) or AAVMF (AArch64)
# under QEMU, with a fresh, empty or given variable store, Secure Boot on or off. Before the
# boot it prints whether the firmware will enforce Secure Boot, from the store and the firmware
# chosen. The folder is copied, so the firmware's writes to the volume do not reach it.
#
#   bash Scripts/boot.sh FOLDER [--arch x86_64|aarch64] [--secure-boot] [--vars fresh|empty|FILE]
#                        [--limit SECONDS]
#   bash Scripts/boot.sh --run IMAGE.efi [--drivers DIR] [--arch x86_64|aarch64] [--limit SECONDS]
#   bash Scripts/boot.sh --help
#
#   FOLDER          the volume's contents: \EFI\BOOT\BOOTX64.EFI (BOOTAA64.EFI on AArch64) is
#                   what the firmware starts, or the UEFI Shell when there is none and Secure
#                   Boot is off (its startup.nsh runs, if the folder holds one)
#   --secure-boot   firmware that can enforce Secure Boot (x86-64: OVMF_CODE_4M.secboot.fd with
#                   SMM; AAVMF enforces it whenever a PK is enrolled)
#   --vars fresh    (default) a private copy of the firmware's store: with --secure-boot, the one
#                   with the ovmf package's test key enrolled (PK, KEK, db), which enforces, so
#                   that images must be signed with that key (<image>.test-signed.efi of the
#                   build); without, the store with no keys
#   --vars empty    a private copy of the store with no keys: setup mode, nothing enforced,
#                   where Enroll.efi enrols keys of your own
#   --vars FILE     the store in FILE, used in place: what the firmware writes (an enrolment,
#                   Driver#### options) stays in it for the next boot; make one with
#                   cp /usr/share/OVMF/OVMF_VARS_4M.fd my-vars.fd (AAVMF_VARS.fd on AArch64)
#   --run IMAGE     your own image beside the drivers, no folder needed: the UEFI Shell (Secure
#                   Boot off) loads DIR's DllLink.efi and libcDLL.efi, runs IMAGE and powers
#                   off; DIR is build/host/firmware (build/host/firmware-aarch64 on AArch64) by
#                   default, or --drivers DIR, such as an installed SDK's <prefix>/lib/libcDLL
#                   (<prefix>/lib/libcDLL/aarch64); the time limit is 120 s unless --limit;
#                   IMAGE and the drivers must be images of --arch's processor
#   --limit SECONDS without it, the boot has this terminal (type to the firmware; quit with
#                   Ctrl-A X, or reset -s in the Shell); with it, the console is streamed and
#                   the boot ends at the machine's power-off or restart, after SECONDS, or when
#                   the boot manager has nothing left it may start
#
# KVM is used where /dev/kvm works (x86-64), software emulation otherwise; LIBCDLL_QEMU_ACCEL=tcg
# or kvm overrides.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/Scripts/common.sh"

folder=
run=
drivers=
arch=x86_64
secure=0
vars=fresh
limit=
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) script_usage; exit 0 ;;
    --secure-boot) secure=1 ;;
    --arch | --vars | --limit | --run | --drivers)
      [ $# -ge 2 ] || { echo "boot: $1 needs a value (see --help)" >&2; exit 2; }
      case "$1" in
        --run) run=$2 ;;
        --drivers) drivers=$2 ;;
        --arch) arch=$2 ;;
        --vars) vars=$2 ;;
        --limit) limit=$2 ;;
      esac
      shift
      ;;
    -*) echo "boot: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    *)
      [ -z "$folder" ] || { echo "boot: one folder only (see --help)" >&2; exit 2; }
      folder=$1
      ;;
  esac
  shift
done
if [ -n "$run" ]; then
  [ -z "$folder" ] || { echo "boot: a folder or --run IMAGE, not both (see --help)" >&2; exit 2; }
  [ "$secure" -eq 0 ] || { echo "boot: --run boots the UEFI Shell, which Secure Boot refuses: leave out --secure-boot" >&2; exit 2; }
  [ -f "$run" ] || { echo "boot: $run: no such image" >&2; exit 2; }
  limit=${limit:-120}
else
  [ -n "$folder" ] || { echo "boot: give the folder to boot as the ESP, or --run IMAGE (see --help)" >&2; exit 2; }
  [ -d "$folder" ] || { echo "boot: $folder is not a folder" >&2; exit 2; }
fi
[ -z "$limit" ] || [[ $limit =~ ^[1-9][0-9]*$ ]] || { echo "boot: --limit takes a number of seconds" >&2; exit 2; }

case "$arch" in
  x86_64) runner=ovmf.sh boot_file=BOOTX64.EFI built=$root/build/host/firmware ;;
  aarch64) runner=aavmf.sh boot_file=BOOTAA64.EFI built=$root/build/host/firmware-aarch64 ;;
  *) echo "boot: --arch is x86_64 or aarch64, not '$arch'" >&2; exit 2 ;;
esac
# The processor a PE image is for, from its COFF header's machine field; nothing for a file
# that is no PE image.
pe_arch() {
  local offset
  [ "$(od -An -c -N 2 "$1" | tr -d ' ')" = MZ ] || return 0
  offset=$(od -An -tu4 -j 60 -N 4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$offset" ] || return 0
  [ "$(od -An -tx1 -j "$offset" -N 4 "$1" 2>/dev/null | tr -d ' ')" = 50450000 ] || return 0
  case "$(od -An -tx2 -j $((offset + 4)) -N 2 "$1" | tr -d ' ')" in
    8664) echo x86_64 ;;
    aa64) echo aarch64 ;;
  esac
}

if [ -n "$run" ]; then
  drivers=${drivers:-$built}
  for image in DllLink.efi libcDLL.efi; do
    [ -f "$drivers/$image" ] || { echo "boot: no $drivers/$image (build them with bash Scripts/test.sh, or give --drivers DIR)" >&2; exit 2; }
  done
  # The Shell would stop at an image of the other processor and wait out the time limit.
  for image in "$run" "$drivers/DllLink.efi" "$drivers/libcDLL.efi"; do
    image_arch=$(pe_arch "$image")
    [ -n "$image_arch" ] || { echo "boot: $image is no x86-64 or AArch64 PE image" >&2; exit 2; }
    [ "$image_arch" = "$arch" ] || {
      echo "boot: $image is built for $image_arch, not $arch: give --arch $image_arch, or build it with the $arch toolchain file (in a build folder of its own)" >&2
      exit 2
    }
  done
fi
bash "$root/Scripts/deps.sh" demo
source "$root/Scripts/$runner"
[ "$secure" -eq 0 ] || ovmf_secure_firmware
# At the terminal, the Shell's countdown is cut short by a key on the machine's keyboard.
[ -n "$limit" ] || OVMF_QEMU_EXTRA+=("${ovmf_keyboard[@]}")

case "$vars" in
  fresh) [ "$secure" -eq 0 ] || OVMF_VARS=$ovmf_enrolled_vars ;;
  empty) ;;
  *)
    [ -f "$vars" ] || { echo "boot: --vars is fresh, empty or a store file; $vars is none of them" >&2; exit 2; }
    [ -w "$vars" ] || { echo "boot: $vars is not writable, and the firmware writes to its store" >&2; exit 2; }
    OVMF_VARS_FILE=$(realpath "$vars")
    ;;
esac

# One variable of an authenticated variable store (a firmware volume, "_FVH" at 40, its header
# length at 48, then the store's 28-byte header, then the variables, each 4-byte aligned): sets
# store_found to 1 when NAME of the EFI global variable GUID is there, added and not deleted,
# and store_byte to its first data byte.
global_guid="61 df e4 8b ca 93 d2 11 aa 0d 00 e0 98 03 2b 8c"
store_variable() {
  local file=$1 name=$2 offset header fields state name_size data_size text bytes i
  store_found=0 store_byte=
  [ "$(od -An -c -j 40 -N 4 "$file" | tr -d ' ')" = _FVH ] || return 0
  header=$(od -An -tu2 -j 48 -N 2 "$file" | tr -d ' ')
  offset=$((header + 28))
  while true; do
    read -r -a fields < <(od -An -tu1 -v -j "$offset" -N 60 "$file" | tr "\n" " ") || true
    [ ${#fields[@]} -eq 60 ] && [ "${fields[0]}" -eq 170 ] && [ "${fields[1]}" -eq 85 ] || return 0
    state=${fields[2]}
    name_size=$((fields[36] | fields[37] << 8 | fields[38] << 16 | fields[39] << 24))
    data_size=$((fields[40] | fields[41] << 8 | fields[42] << 16 | fields[43] << 24))
    if [ "$state" -eq $((0x3f)) ] && [ "$(printf '%02x ' "${fields[@]:44:16}")" = "$global_guid " ]; then
      read -r -a bytes < <(od -An -tu1 -v -j $((offset + 60)) -N "$name_size" "$file" | tr '\n' ' ') || true
      text=
      for ((i = 0; i + 1 < ${#bytes[@]}; i += 2)); do
        [ "${bytes[i]}" -eq 0 ] || text+=$(printf "\\$(printf '%03o' "${bytes[i]}")")
      done
      if [ "$text" = "$name" ] && [ "$data_size" -gt 0 ]; then
        store_found=1
        store_byte=$(od -An -tu1 -j $((offset + 60 + name_size)) -N 1 "$file" | tr -d ' ')
        return 0
      fi
    fi
    offset=$(( (offset + 60 + name_size + data_size + 3) / 4 * 4 ))
  done
}

# The line that says whether Secure Boot will be enforced: the firmware enforces it when it can
# (--secure-boot) and a PK is enrolled, unless SecureBootEnable turns it off.
secure_boot_line() {
  local store=$1
  store_variable "$store" PK
  local pk=$store_found
  store_variable "$store" SecureBootEnable
  if [ "$secure" -eq 0 ] && [ "$arch" = x86_64 ]; then
    echo "Secure Boot: not enforcing: firmware without it (OVMF_CODE_4M.fd; --secure-boot chooses the one with it)"
  elif [ "$pk" -eq 0 ]; then
    echo "Secure Boot: not enforcing: setup mode, no PK in the store (Enroll.efi can enrol one)"
  elif [ "$store_found" -eq 1 ] && [ "$store_byte" -eq 0 ]; then
    echo "Secure Boot: not enforcing: a PK is enrolled but SecureBootEnable is 0"
  else
    echo "Secure Boot: enforcing: a PK is enrolled; only images signed with a key in db and not in dbx start"
  fi
}

ovmf_prepare
if [ -n "$run" ]; then
  what="$(basename "$run") beside $drivers/DllLink.efi and libcDLL.efi"
  cp "$drivers/DllLink.efi" "$drivers/libcDLL.efi" "$run" "$OVMF_WORK/volume/"
  printf 'fs0:\r\nload DllLink.efi\r\nload libcDLL.efi\r\n%s\r\nreset -s\r\n' "$(basename "$run")" >"$OVMF_WORK/volume/startup.nsh"
else
  what="$folder as the ESP"
  cp -R "$folder"/. "$OVMF_WORK/volume/"
fi
store=${OVMF_VARS_FILE:-$OVMF_WORK/vars.fd}
firmware=OVMF
[ "$arch" = x86_64 ] || firmware=AAVMF
echo "== booting $what in $firmware ($ovmf_accel_text), store: ${OVMF_VARS_FILE:-a copy of $OVMF_VARS}"
secure_boot_line "$store"
if [ -n "$run" ]; then
  echo "   (the UEFI Shell loads both drivers, runs $(basename "$run") and powers off)"
elif [ ! -f "$OVMF_WORK/volume/EFI/BOOT/$boot_file" ] && [ ! -f "$OVMF_WORK/volume/efi/boot/${boot_file,,}" ]; then
  echo "   (no \\EFI\\BOOT\\$boot_file: the firmware goes on to its other boot options)"
fi
if [ -z "$limit" ]; then
  echo "   (quit: Ctrl-A X)"
  ovmf_interactive 86400
  exit 0
fi
status=0
ovmf_run "$limit" || status=$?
echo
if [ -n "$ovmf_refused" ]; then
  echo "boot: $ovmf_refused"
  exit 1
elif [ "$status" -eq 124 ]; then
  echo "boot: stopped after $limit s"
  exit 1
fi
echo "boot: the machine powered itself off or restarted (QEMU exit status $status)"
