# shellcheck shell=bash
# Booting our AArch64 images in AAVMF, Debian's AArch64 UEFI firmware (package
# qemu-efi-aarch64), under qemu-system-aarch64; sourced instead of ovmf.sh, whose functions it
# provides with this firmware and machine: ovmf_prepare, ovmf_run, ovmf_interactive,
# ovmf_judge, ovmf_tail, ovmf_secure_firmware (see ovmf.sh).
#
# The machine: QEMU's virt board with the most capable CPU QEMU emulates, the AAVMF pflash pair
# (CODE read-only, a private copy of VARS), and the volume as a virtio disk. 384 MiB of memory:
# like OVMF's 256 MiB, room for one 128 MiB block and not two, which the self-test's heap check
# relies on (AAVMF keeps more for itself). No boot menu wait; ovmf_boot types the keys that skip
# the Shell's startup.nsh countdown and our applications' pause before a restart, as on x86-64
# (not ovmf_interactive, where the user types). QEMU logs the processor's exceptions, so that a fault's verdict can say what it was
# (a brk trap, a data abort), which AAVMF's console does not.
#
# LIBCDLL_QEMU_ACCEL=kvm asks for KVM, which needs an AArch64 host; the default is TCG.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  sed -n '2,/^[^#]/{/^#/!q;s/^# \{0,1\}//;p}' "$0"
  echo "(a library of the commands, sourced by them; it does nothing run alone: see Scripts/boot.sh)"
  case "${1:-}" in -h | --help) exit 0 ;; *) exit 2 ;; esac
fi
root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
OVMF_CODE=${OVMF_CODE:-/usr/share/AAVMF/AAVMF_CODE.fd}
OVMF_VARS=${OVMF_VARS:-/usr/share/AAVMF/AAVMF_VARS.fd}
OVMF_QEMU=qemu-system-aarch64
OVMF_EXCEPTION='Synchronous Exception at'
source "$root/Scripts/ovmf.sh"

# The virt board has no keyboard but the serial console: a USB one, for ovmf_interactive.
ovmf_keyboard=(-device qemu-xhci -device usb-kbd)

ovmf_pick_accel() {
  case "${LIBCDLL_QEMU_ACCEL:-}" in
    kvm) ovmf_accel=kvm ovmf_accel_text="KVM, from LIBCDLL_QEMU_ACCEL" ;;
    tcg) ovmf_accel=tcg ovmf_accel_text="TCG, software emulation, from LIBCDLL_QEMU_ACCEL" ;;
    "") ovmf_accel=tcg ovmf_accel_text="TCG, software emulation" ;;
    *) echo "LIBCDLL_QEMU_ACCEL is kvm or tcg, not '$LIBCDLL_QEMU_ACCEL'" >&2; exit 2 ;;
  esac
}

# AAVMF enforces Secure Boot whenever a PK is enrolled; its one firmware file serves.
ovmf_secure_firmware() {
  ovmf_enrolled_vars=/usr/share/AAVMF/AAVMF_VARS.snakeoil.fd
}

ovmf_command() {
  local cpu=max
  [ "$ovmf_accel" != kvm ] || cpu=host
  ovmf_qemu=(qemu-system-aarch64 -machine virt -cpu "$cpu" -accel "$ovmf_accel" -m 384
    -nographic -no-reboot -net none -boot menu=on,splash-time=0
    -drive "if=pflash,format=raw,readonly=on,file=$OVMF_CODE"
    -drive "if=pflash,format=raw,file=${OVMF_VARS_FILE:-$OVMF_WORK/vars.fd}"
    -drive "if=none,id=esp,format=raw,file=fat:rw:$OVMF_WORK/volume" -device virtio-blk-pci,drive=esp
    -d int -D "$OVMF_WORK/exceptions.log"
    "${OVMF_QEMU_EXTRA[@]}")
}

# The console's exception line, and what QEMU logged the processor took: the first exception
# other than an interrupt, with its syndrome (ESR).
ovmf_exception() {
  local line taken
  line=$(grep -a -m 1 -o 'Synchronous Exception at 0x[0-9A-Fa-f]*' "$1" || true)
  [ -n "$line" ] || return 0
  taken=$(awk '/^Taking exception/ && !/\[IRQ\]/ { sub(/.*\[/, ""); sub(/\].*/, ""); kind = $0; next }
    kind != "" && /with ESR/ { print kind ", ESR " $NF; exit }' "$OVMF_WORK/exceptions.log" 2>/dev/null || true)
  echo "$line${taken:+ ($taken)}"
}
