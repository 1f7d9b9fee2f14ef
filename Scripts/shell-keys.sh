#!/usr/bin/env bash
# Runs QEMU (the command after CONSOLE) with its serial input held open, and sends one key to it
# when CONSOLE, the file its console is written to, shows the UEFI Shell's startup.nsh
# countdown, which the key skips (any key but ESC).
#
#   bash Scripts/shell-keys.sh CONSOLE QEMU-COMMAND...
#
# QEMU takes this script's process (exec), so that a signal meant for it reaches it.
set -euo pipefail
console=$1
shift
input=$(mktemp -u "${TMPDIR:-/tmp}/libcDLL-keys.XXXXXX")
mkfifo "$input"
exec 3<>"$input"
rm -f "$input"
(
  while kill -0 $$ 2>/dev/null; do
    if grep -aq 'any other key to continue' "$console" 2>/dev/null; then
      printf ' ' >&3
      break
    fi
    sleep 0.2
  done
) </dev/null >/dev/null 2>&1 &
exec "$@" <&3
