# shellcheck shell=bash
# Booting our images in OVMF under QEMU; sourced by firmware-test.sh and demo.sh.
#
#   ovmf_prepare           a temporary folder $OVMF_WORK (removed at exit) holding the volume
#                          to boot ($OVMF_WORK/volume) and a private copy of the VARS file
#   ovmf_run LIMIT         boots the volume for at most LIMIT seconds, streaming the console
#                          (ANSI escapes and CRs stripped) to stdout and $OVMF_WORK/console.log;
#                          returns QEMU's status (124: time limit). A firmware exception dump
#                          ends the run at once, since the firmware only halts after it.
#   ovmf_interactive LIMIT boots the volume with the terminal attached (quit: Ctrl-A X)
#
# LIBCDLL_QEMU_ACCEL picks the accelerator (default tcg; "kvm" where KVM works).

ovmf_code=/usr/share/OVMF/OVMF_CODE_4M.fd
ovmf_vars=/usr/share/OVMF/OVMF_VARS_4M.fd

ovmf_prepare() {
  local file
  for file in "$ovmf_code" "$ovmf_vars"; do
    if [ ! -r "$file" ]; then
      echo "$file is missing: install Debian's ovmf package (bash Scripts/deps.sh)" >&2
      exit 2
    fi
  done
  if ! command -v qemu-system-x86_64 >/dev/null; then
    echo "qemu-system-x86_64 is missing: install Debian's qemu-system-x86 package (bash Scripts/deps.sh)" >&2
    exit 2
  fi
  OVMF_WORK=$(mktemp -d "${TMPDIR:-/tmp}/libcdll-ovmf.XXXXXX")
  trap 'rm -rf "$OVMF_WORK"' EXIT
  mkdir "$OVMF_WORK/volume"
  cp "$ovmf_vars" "$OVMF_WORK/vars.fd"
  ovmf_qemu=(qemu-system-x86_64 -machine "q35,accel=${LIBCDLL_QEMU_ACCEL:-tcg}" -m 256
    -nographic -no-reboot -net none
    -drive "if=pflash,format=raw,readonly=on,file=$ovmf_code"
    -drive "if=pflash,format=raw,file=$OVMF_WORK/vars.fd"
    -drive "format=raw,file=fat:rw:$OVMF_WORK/volume")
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

ovmf_run() {
  local limit=$1 raw=$OVMF_WORK/console.raw qemu reader status=0
  : >"$raw"
  timeout --kill-after=5 "$limit" "${ovmf_qemu[@]}" </dev/null >"$raw" 2>&1 &
  qemu=$!
  tail -n +1 -s 0.2 -f --pid="$qemu" "$raw" | ovmf_clean | tee "$OVMF_WORK/console.log" &
  reader=$!
  while kill -0 "$qemu" 2>/dev/null; do
    if grep -q '!!!! X64 Exception' "$raw"; then
      sleep 2   # the rest of the dump
      kill "$qemu" 2>/dev/null || true
      break
    fi
    sleep 0.5
  done
  wait "$qemu" || status=$?
  wait "$reader" || true
  return "$status"
}

ovmf_interactive() {
  timeout --foreground "$1" "${ovmf_qemu[@]}"
}

# The last console lines, for a failure report.
ovmf_tail() {
  echo "---- last console lines ----"
  grep -v '^$' "$OVMF_WORK/console.log" | tail -n 25
  echo "----------------------------"
}
