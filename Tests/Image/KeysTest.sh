#!/usr/bin/env bash
# KeysTest.sh SOURCE_ROOT
# Scripts/keys.sh make with names openssl's subject syntax would split: each certificate holds
# one common name, exactly the name given and the key's; a name that cannot fit is refused with
# nothing written; a run that fails after its first key leaves no part of a key set behind.
set -euo pipefail
keys=$1/Scripts/keys.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/libcDLL-keys-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

# The subject's attributes, one per line, as "longName=value".
subject() {
  openssl x509 -in "$1" -noout -subject -nameopt sep_multiline,lname,utf8,-esc_2253,-esc_ctrl,-esc_msb |
    sed -n 's/^ \{4\}//p'
}

# Name given, then each case's name.
names=('ACME R/D' 'Evil/O=Injected Org/CN=x' 'a+b,c\d=e' 'Müller GmbH')
for index in "${!names[@]}"; do
  name=${names[$index]}
  dir=$work/set$index
  if ! bash "$keys" make "$dir" --name "$name" >"$work/log" 2>&1; then
    echo "FAIL: --name '$name' was refused:"
    cat "$work/log"
    failed=1
    continue
  fi
  for key in PK KEK db; do
    got=$(subject "$dir/$key.pem")
    if [ "$got" != "commonName=$name $key" ]; then
      echo "FAIL: --name '$name': the $key certificate's subject is"
      printf '  %s\n' "$got"
      failed=1
    fi
  done
done

# Refused up front, nothing made: each case a name and what the refusal says.
refused=(
  "$(printf 'x%.0s' {1..61})" "at most 60"
  "$(printf 'line\nbreak')" "control character"
  "" "not empty")
while [ ${#refused[@]} -gt 0 ]; do
  name=${refused[0]} says=${refused[1]}
  refused=("${refused[@]:2}")
  if bash "$keys" make "$work/refused" --name "$name" >"$work/log" 2>&1 || ! grep -q "$says" "$work/log"; then
    echo "FAIL: --name '$name' was not refused saying '$says':"
    cat "$work/log"
    failed=1
  fi
  [ ! -e "$work/refused" ] || { echo "FAIL: the refused --name '$name' left $(ls -A "$work/refused")"; failed=1; rm -rf "$work/refused"; }
done

# A run that fails once the keys exist: sign-efi-sig-list fails. Neither the folder nor anything
# beside it is left, and a later run in the same folder succeeds.
mkdir -p "$work/bin" "$work/parent"
printf '#!/bin/sh\necho "sign-efi-sig-list: made to fail" >&2\nexit 1\n' >"$work/bin/sign-efi-sig-list"
chmod +x "$work/bin/sign-efi-sig-list"
if PATH=$work/bin:$PATH bash "$keys" make "$work/parent/set" >"$work/log" 2>&1; then
  echo "FAIL: keys.sh make succeeded although sign-efi-sig-list failed"
  failed=1
fi
if [ -n "$(ls -A "$work/parent")" ]; then
  echo "FAIL: the failed run left: $(cd "$work/parent" && find . -mindepth 1 | sort | tr '\n' ' ')"
  failed=1
fi
bash "$keys" make "$work/parent/set" >"$work/log" 2>&1 || { echo "FAIL: a run after the failed one was refused:"; cat "$work/log"; failed=1; }

[ "$failed" -eq 0 ] || exit 1
echo "keys: ${#names[@]} names kept whole in every certificate; bad names and a failed run leave nothing"
