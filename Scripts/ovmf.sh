# shellcheck shell=bash
# Booting our images in OVMF under QEMU; sourced by demo.sh, firmware-test.sh and
# Tests/Firmware/ImporterTest.sh.
#
#   ovmf_prepare           a temporary folder $OVMF_WORK holding the volume to boot
#                          ($OVMF_WORK/volume) and a private copy of the VARS file; picks the
#                          accelerator. At exit, Ctrl-C or SIGTERM, QEMU is ended at once and
#                          the folder removed.
#   ovmf_run LIMIT [SILENCE PATTERN]
#                          boots the volume for at most LIMIT seconds, streaming the console
#                          (ANSI escapes and CRs stripped) to stdout and $OVMF_WORK/console.log;
#                          returns QEMU's status (124: time limit). A firmware exception dump
#                          ends the run at once, since the firmware only halts after it; so
#                          does a console silent for SILENCE seconds once PATTERN (grep -E) was
#                          on it (status 124; ovmf_silent set, ovmf_silent_after the last
#                          console line). When the boot manager has no boot option left it
#                          may start, the run ends at once (status 126, ovmf_refused saying
#                          so). The boot manager does not wait (splash-time=0), and
#                          a key on the serial input skips the Shell's startup.nsh countdown
#                          and the pause of our applications before they restart.
#   ovmf_interactive LIMIT [ROWS]
#                          boots the volume with the terminal attached (quit: Ctrl-A X), its
#                          scrolling kept to the firmware console's ROWS rows (default 25); the
#                          terminal's settings and colours are restored afterwards. The Shell's
#                          startup.nsh countdown gets a key on the machine's keyboard (QEMU's
#                          monitor, sendkey; AArch64 needs the devices of ovmf_keyboard in
#                          OVMF_QEMU_EXTRA), since the user's keys go to the serial console
#   ovmf_secure_firmware   chooses the firmware that can enforce Secure Boot (before
#                          ovmf_prepare), and sets ovmf_enrolled_vars to the store with the
#                          ovmf package's test key enrolled
#   ovmf_judge STATUS LIMIT the verdict on a run that ends in "N passed, N failed"
#   ovmf_fault             where the firmware's exception dump says the image faulted
#   ovmf_tail              the last console lines, for a failure report
#
# OVMF_TYPE_PROMPT and OVMF_TYPE_KEYS, when set, type the keys (printf %b escapes) on the serial
# input once the prompt (grep -E) shows on the console, for an image that reads its console.
#
# Set before ovmf_prepare to boot other firmware: OVMF_CODE, OVMF_VARS (the files), OVMF_MACHINE
# (QEMU's -machine value), OVMF_CPU (its -cpu model, default qemu64) and the array
# OVMF_QEMU_EXTRA (more QEMU arguments); OVMF_VARS_FILE boots a store in place instead of a copy. Another processor's firmware (aavmf.sh) also sets
# OVMF_QEMU (the QEMU program) and OVMF_EXCEPTION (what starts an exception dump on the
# console), and defines its own ovmf_command and ovmf_exception.
# LIBCDLL_QEMU_ACCEL=kvm or tcg overrides the accelerator; by default a quick probe picks KVM
# when /dev/kvm works and TCG (software emulation) otherwise.

# Run rather than sourced (bash Scripts/ovmf.sh --help): say what this file is.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  sed -n '2,/^[^#]/{/^#/!q;s/^# \{0,1\}//;p}' "$0"
  echo "(a library of the commands, sourced by them; it does nothing run alone: see Scripts/boot.sh)"
  case "${1:-}" in -h | --help) exit 0 ;; *) exit 2 ;; esac
fi

OVMF_CODE=${OVMF_CODE:-/usr/share/OVMF/OVMF_CODE_4M.fd}
OVMF_VARS=${OVMF_VARS:-/usr/share/OVMF/OVMF_VARS_4M.fd}
OVMF_MACHINE=${OVMF_MACHINE:-q35}
OVMF_QEMU=${OVMF_QEMU:-qemu-system-x86_64}
OVMF_EXCEPTION=${OVMF_EXCEPTION:-'!!!! X64 Exception'}
OVMF_CPU=${OVMF_CPU:-qemu64}
[ -n "${OVMF_QEMU_EXTRA+set}" ] || OVMF_QEMU_EXTRA=()
ovmf_pids=()
# The devices that give the machine a keyboard besides the serial console (q35 has PS/2).
ovmf_keyboard=()

# Whether KVM runs guest code here: a 64 KiB ROM whose reset vector does what OVMF does first
# and KVM may fail to emulate (x87 setup in real mode), then exits through isa-debug-exit with
# status (1 << 1) | 1. Where KVM cannot, it reports an internal error and stalls: the probe
# ends on that report rather than waiting out its 3 s.
ovmf_kvm_works() {
  local rom=$OVMF_WORK/probe.rom log=$OVMF_WORK/probe.log probe status=0
  { head -c $((65536 - 16)) /dev/zero
    printf '\x9b\xdb\xe3\xb0\x01\xe6\xf4\xf4\xeb\xfd\0\0\0\0\0\0'; } >"$rom"
  timeout 3 qemu-system-x86_64 -accel kvm -machine q35 -bios "$rom" -nodefaults -display none \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 </dev/null >"$log" 2>&1 &
  probe=$!
  ovmf_pids+=("$probe")
  # -s: the log is opened in the forked child, so it may not be there yet.
  while kill -0 "$probe" 2>/dev/null && ! grep -qs '^KVM internal error' "$log"; do
    sleep 0.05
  done
  kill "$probe" 2>/dev/null || true
  wait "$probe" || status=$?
  ovmf_pids=()
  rm -f "$rom" "$log"
  [ "$status" -eq 3 ]
}

# Sets ovmf_accel and, for the user, ovmf_accel_text.
ovmf_pick_accel() {
  case "${LIBCDLL_QEMU_ACCEL:-}" in
    kvm | tcg) ovmf_accel=$LIBCDLL_QEMU_ACCEL ovmf_accel_text="$LIBCDLL_QEMU_ACCEL, from LIBCDLL_QEMU_ACCEL" ;;
    "")
      if [ ! -e /dev/kvm ]; then
        ovmf_accel=tcg ovmf_accel_text="TCG, software emulation: no /dev/kvm"
      elif [ ! -r /dev/kvm ] || [ ! -w /dev/kvm ]; then
        ovmf_accel=tcg ovmf_accel_text="TCG, software emulation: /dev/kvm is not open to $(id -un)"
      elif ! ovmf_kvm_works; then
        ovmf_accel=tcg ovmf_accel_text="TCG, software emulation: KVM fails to run guest code here"
      else
        ovmf_accel=kvm ovmf_accel_text=KVM
      fi
      ;;
    *) echo "LIBCDLL_QEMU_ACCEL is kvm or tcg, not '$LIBCDLL_QEMU_ACCEL'" >&2; exit 2 ;;
  esac
}

ovmf_secure_firmware() {
  OVMF_CODE=/usr/share/OVMF/OVMF_CODE_4M.secboot.fd
  OVMF_MACHINE=q35,smm=on
  OVMF_QEMU_EXTRA=(-global driver=cfi.pflash01,property=secure,value=on)
  ovmf_enrolled_vars=/usr/share/OVMF/OVMF_VARS_4M.snakeoil.fd
}

ovmf_command() {
  ovmf_qemu=(qemu-system-x86_64 -machine "$OVMF_MACHINE" -cpu "$OVMF_CPU" -accel "$ovmf_accel" -m 256
    -nographic -no-reboot -net none -boot 'menu=on,splash-time=0'
    -drive "if=pflash,format=raw,readonly=on,file=$OVMF_CODE"
    -drive "if=pflash,format=raw,file=${OVMF_VARS_FILE:-$OVMF_WORK/vars.fd}"
    -drive "format=raw,file=fat:rw:$OVMF_WORK/volume"
    "${OVMF_QEMU_EXTRA[@]}")
}

# Ends what we started (QEMU through its timeout, which passes the signal on), restores the
# terminal and removes the folder.
ovmf_cleanup() {
  local pid
  for pid in "${ovmf_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${ovmf_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  ovmf_pids=()
  if [ -n "${ovmf_tty:-}" ]; then
    stty "$ovmf_tty" </dev/tty 2>/dev/null || true
    # Default colours, no scrolling region, cursor shown, at the bottom.
    printf '\e[0m\e[r\e[?25h\e[999;1H\n' >/dev/tty 2>/dev/null || true
    ovmf_tty=
  fi
  [ -z "${OVMF_WORK:-}" ] || rm -rf "$OVMF_WORK"
}

ovmf_prepare() {
  local file
  for file in "$OVMF_CODE" "$OVMF_VARS"; do
    if [ ! -r "$file" ]; then
      echo "$file is missing: install Debian's ovmf package (bash Scripts/deps.sh)" >&2
      exit 2
    fi
  done
  if ! command -v "$OVMF_QEMU" >/dev/null; then
    echo "$OVMF_QEMU is missing: install its Debian package (bash Scripts/deps.sh)" >&2
    exit 2
  fi
  OVMF_WORK=$(mktemp -d "${TMPDIR:-/tmp}/libcDLL-ovmf.XXXXXX")
  trap ovmf_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  mkdir "$OVMF_WORK/volume"
  cp "$OVMF_VARS" "$OVMF_WORK/vars.fd"
  ovmf_pick_accel
  ovmf_command
}

# A cursor move starts a new line; every other escape sequence and every CR goes. The text is
# split at each ESC rather than at line ends, so that text rewritten in place (the Shell's
# countdown) shows at once.
ovmf_clean() {
  local chunk sequence
  IFS= read -r -d $'\e' chunk || true
  printf '%s' "${chunk//$'\r'/}"
  while IFS= read -r -d $'\e' chunk || [ -n "$chunk" ]; do
    sequence=${chunk%%[A-Za-z]*}
    if [ "${chunk:${#sequence}:1}" = H ]; then
      printf '\n'
    fi
    chunk=${chunk:${#sequence}+1}
    printf '%s' "${chunk//$'\r'/}"
  done | cat -s
}

# One boot; a KVM that fails to start is retried at once under TCG.
ovmf_run() {
  local status=0
  ovmf_boot "$@" || status=$?
  if [ "$status" -ne 0 ] && [ "$ovmf_accel" = kvm ] &&
    grep -qi -e '^qemu-system-x86_64:.*kvm' -e '^KVM internal error' "$OVMF_WORK/console.raw"; then
    echo "QEMU did not start with KVM; once more under TCG"
    ovmf_accel=tcg ovmf_accel_text="TCG, software emulation: KVM failed to start"
    ovmf_command
    status=0
    ovmf_boot "$@" || status=$?
  fi
  return "$status"
}

# The serial input is a FIFO this shell holds open: when the Shell's startup.nsh countdown
# shows, one key on it skips the countdown's 5 s; when one of our applications pauses before it
# restarts, one key cuts the pause short.
ovmf_boot() {
  local limit=$1 silence=${2:-0} pattern=${3:-} raw=$OVMF_WORK/console.raw qemu reader status=0
  local size=0 quiet_since=$SECONDS now input=$OVMF_WORK/input keyed= restart_keyed= typed=
  ovmf_silent= ovmf_refused=
  : >"$raw"
  rm -f "$input"
  mkfifo "$input"
  exec {ovmf_input}<>"$input"
  timeout --kill-after=5 "$limit" "${ovmf_qemu[@]}" <&"$ovmf_input" >"$raw" 2>&1 &
  qemu=$!
  ovmf_pids+=("$qemu")
  tail -n +1 -s 0.2 -f --pid="$qemu" "$raw" | ovmf_clean | tee "$OVMF_WORK/console.log" &
  reader=$!
  ovmf_pids+=("$reader")
  while kill -0 "$qemu" 2>/dev/null; do
    if [ -z "$keyed" ] && grep -q 'startup.nsh.* or any other key to continue' "$raw"; then
      printf ' ' >&"$ovmf_input"
      keyed=1
    fi
    if [ -n "${OVMF_TYPE_PROMPT:-}" ] && [ -z "$typed" ] && grep -qE "$OVMF_TYPE_PROMPT" "$raw"; then
      printf '%b' "$OVMF_TYPE_KEYS" >&"$ovmf_input"
      typed=1
    fi
    if [ -z "$restart_keyed" ] && grep -q '(any key restarts now)' "$raw"; then
      printf ' ' >&"$ovmf_input"
      restart_keyed=1
    fi
    if grep -q 'Press any key to enter the Boot Manager Menu' "$raw"; then
      # Every boot option failed or was refused; the firmware would wait here for good.
      ovmf_refused="the firmware started no boot option: each failed or was refused (under Secure Boot: an image not signed with a key in db, or one in dbx)"
      kill "$qemu" 2>/dev/null || true
      wait "$qemu" || true
      status=126
      break
    fi
    if grep -q "$OVMF_EXCEPTION" "$raw"; then
      sleep 2   # the rest of the dump
      kill "$qemu" 2>/dev/null || true
      break
    fi
    if grep -q '^KVM internal error' "$raw"; then
      kill "$qemu" 2>/dev/null || true   # the guest is stopped for good
      wait "$qemu" || true
      status=125
      break
    fi
    if [ "$silence" -gt 0 ]; then
      now=$(stat -c %s "$raw")
      if [ "$now" -ne "$size" ]; then
        size=$now quiet_since=$SECONDS
      elif ((SECONDS - quiet_since >= silence)) && grep -qE "$pattern" "$raw"; then
        ovmf_silent=$silence
        ovmf_silent_after=$(tr -d '\r' <"$raw" | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | grep -v '^ *$' | tail -n 1)
        kill "$qemu" 2>/dev/null || true
        wait "$qemu" || true
        status=124
        break
      fi
    fi
    sleep 0.2 &
    wait "$!" || true   # a signal is handled at once, not after the sleep
  done
  [ "$status" -ne 0 ] || wait "$qemu" || status=$?
  wait "$reader" || true
  ovmf_pids=()
  exec {ovmf_input}>&-
  return "$status"
}

# QEMU runs in the background and the script waits for it, so that a signal to the script is
# handled at once; QEMU reads the terminal through an explicit redirection. The firmware draws
# its console as ROWS rows (default 25) and knows nothing of the terminal's own: a scrolling
# region of those rows keeps a taller terminal in step with it.
ovmf_interactive() {
  local status=0 rows=${2:-25} qemu=() argument pid log=$OVMF_WORK/console.raw monitor=$OVMF_WORK/monitor
  # -nographic spelled out, so that the console is also logged for the watcher below, and a
  # second monitor on a pipe that the watcher writes to.
  for argument in "${ovmf_qemu[@]}"; do
    if [ "$argument" = -nographic ]; then
      qemu+=(-display none -chardev "stdio,id=console,mux=on,logfile=$log" -serial chardev:console
        -mon chardev=console -chardev "pipe,id=keys,path=$monitor" -mon chardev=keys,mode=readline)
    else
      qemu+=("$argument")
    fi
  done
  : >"$log"
  rm -f "$monitor.in" "$monitor.out"
  mkfifo "$monitor.in" "$monitor.out"
  if [ -t 0 ] && [ -t 1 ]; then
    ovmf_tty=$(stty -g </dev/tty)
    printf '\e[2J\e[1;%sr\e[H' "$rows"
  fi
  exec 4<&0
  timeout --foreground "$1" "${qemu[@]}" <&4 &
  pid=$!
  ovmf_skip_countdown "$pid" "$log" "$monitor.in" &
  ovmf_pids+=("$pid" "$!")
  wait "$pid" || status=$?
  exec 4<&-
  ovmf_cleanup
  return "$status"
}

# ovmf_skip_countdown QEMU LOG MONITOR_IN: once LOG shows the Shell's startup.nsh countdown,
# one space on the keyboard through the monitor; ends with QEMU.
ovmf_skip_countdown() {
  local fd
  exec {fd}<>"$3"   # read-write: never blocks, whether QEMU reads or not
  while kill -0 "$1" 2>/dev/null; do
    if grep -q 'startup.nsh.* or any other key to continue' "$2"; then
      echo "sendkey spc" >&"$fd"
      break
    fi
    sleep 0.2
  done
  exec {fd}>&-
}

# The verdict on a run whose image closes its console with "N passed, N failed", given QEMU's
# exit status and the time limit: sets ovmf_result to that line and ovmf_verdict to what went
# wrong (an exception, a hang, no result line, failed checks, none run, no power-off), or to ""
# when N > 0 checks passed, none failed and the machine powered itself off.
ovmf_judge() {
  local status=$1 limit=$2 log=$OVMF_WORK/console.log passed failed exception
  ovmf_result=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1 || true)
  passed=${ovmf_result%% *}
  failed=$(echo "$ovmf_result" | sed -n 's/.* \([0-9]*\) failed$/\1/p')
  exception=$(ovmf_exception "$log")
  if [ -n "$exception" ]; then
    ovmf_fault
    ovmf_verdict="an image faulted: $exception$ovmf_fault_text"
  elif [ -z "$ovmf_result" ] && [ -n "$ovmf_refused" ]; then
    ovmf_verdict=$ovmf_refused
  elif [ -z "$ovmf_result" ] && [ -n "$ovmf_silent" ]; then
    ovmf_verdict="hung: the console was silent for $ovmf_silent s after: $ovmf_silent_after"
  elif [ -z "$ovmf_result" ] && [ "$status" -eq 124 ]; then
    ovmf_verdict="hung: no result line within $limit s"
  elif [ -z "$ovmf_result" ]; then
    ovmf_verdict="no result line (QEMU exit status $status)"
  elif [ "$failed" -ne 0 ]; then
    ovmf_verdict="$failed check(s) failed"
  elif [ "$passed" -eq 0 ]; then
    ovmf_verdict="no check ran"
  elif [ "$status" -ne 0 ]; then
    ovmf_verdict="the image did not power the machine off (QEMU exit status $status)"
  else
    ovmf_verdict=""
  fi
}

# From the first exception dump on the console: the registers RIP, RSP and RCX (as numbers,
# ovmf_fault_rip, ovmf_fault_rsp, ovmf_fault_rcx; empty if the dump lacks them), the base of the
# image holding RIP (ovmf_fault_image; empty if the firmware found none), and ovmf_fault_text,
# " at RIP 0x..., in the image at 0x... (+0x...)", or what of it the dump tells.
ovmf_fault() {
  local log=$OVMF_WORK/console.log register value
  for register in RIP RSP RCX; do
    value=$(grep -m 1 -o "$register  *- [0-9A-Fa-f]*" "$log" | sed 's/.*- //' || true)
    printf -v "ovmf_fault_${register,,}" '%s' "${value:+$((16#$value))}"
  done
  value=$(grep -m 1 -o 'Find image based on IP.*ImageBase=[0-9A-Fa-f]*' "$log" | sed 's/.*ImageBase=//' || true)
  ovmf_fault_image=${value:+$((16#$value))}
  ovmf_fault_text=
  [ -n "$ovmf_fault_rip" ] || return 0
  ovmf_fault_text=$(printf ' at RIP 0x%X' "$ovmf_fault_rip")
  if [ -n "$ovmf_fault_image" ]; then
    ovmf_fault_text+=$(printf ', in the image at 0x%X (+0x%X)' "$ovmf_fault_image" $((ovmf_fault_rip - ovmf_fault_image)))
  elif grep -q "Can't find image information" "$log"; then
    ovmf_fault_text+=", in no image the firmware knows"
  fi
}

# The exception line of the console log $1 that a verdict quotes, or nothing.
ovmf_exception() {
  grep -m 1 -o 'X64 Exception Type.*' "$1" | sed 's/ *CPU Apic.*//' || true
}

ovmf_tail() {
  echo "---- last console lines ----"
  grep -v '^$' "$OVMF_WORK/console.log" | tail -n 25
  echo "----------------------------"
}
