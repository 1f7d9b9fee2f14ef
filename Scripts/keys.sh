#!/usr/bin/env bash
# Secure Boot keys of your own, and the signed variable updates that put them into a machine's
# firmware (Enroll.efi and Revoke.efi write them; docs/installing.md has the whole procedure).
#
#   bash Scripts/keys.sh make DIR [--name NAME]
#       A new key set in DIR, which must not hold one yet. For each of PK, KEK and db: an
#       RSA-2048 private key DIR/<key>.key (unencrypted PEM, as sbsign needs it: keep DIR
#       offline), its self-signed certificate DIR/<key>.pem (and DIR/<key>.cer, DER, for
#       firmware setup screens) and its EFI signature list DIR/<key>.esl, owned by the GUID in
#       DIR/GUID.txt. Then the time-based authenticated updates for a machine in setup mode:
#       DIR/db.auth signed by KEK, DIR/KEK.auth signed by PK, DIR/PK.auth signed by PK itself.
#       NAME goes into the certificates' common names as it is, /, = and the like included
#       (default "libcDLL user"; at most 60 characters). The set is made in a folder beside DIR
#       and moved into place once complete: a run that fails leaves none of it.
#   bash Scripts/keys.sh revoke DIR IMAGE... [--output OUT.auth]
#       An update that appends to dbx, signed by DIR's KEK: the Authenticode SHA-256 hash of
#       each IMAGE (revoke the very file the machine has, signed as it is), written to OUT.auth
#       (default DIR/dbx.auth).
#   bash Scripts/keys.sh --help
#
# The .auth files go to \EFI\libcDLL\keys\ on the volume Enroll.efi or Revoke.efi starts from.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/Scripts/common.sh"

fail() {
  echo "keys: $*" >&2
  exit 2
}

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
  -h | --help) script_usage; exit 0 ;;
  make | revoke) ;;
  *) fail "the first argument is make or revoke (see --help)" ;;
esac
[ $# -gt 0 ] || fail "$command needs the key folder (see --help)"
dir=$1
shift
bash "$root/Scripts/deps.sh" keys

work=$(mktemp -d "${TMPDIR:-/tmp}/libcDLL-keys.XXXXXX")
stage=""
trap 'rm -rf "$work"' EXIT

# NAME for openssl's -subj: every character that separates or escapes there gets a backslash,
# so that a name is one common name whatever it holds.
subject_name() {
  local name=$1 escaped="" char i
  for ((i = 0; i < ${#name}; i++)); do
    char=${name:i:1}
    case "$char" in
      '\' | / | = | + | ,) escaped+="\\$char" ;;
      *) escaped+=$char ;;
    esac
  done
  printf '%s' "$escaped"
}

make_keys() {
  local name="libcDLL user" guid key file made=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --name) [ $# -ge 2 ] || fail "--name needs a name"; name=$2; shift ;;
      *) fail "unknown argument '$1' (see --help)" ;;
    esac
    shift
  done
  [ -n "$name" ] || fail "--name needs a name that is not empty"
  [[ ! $name =~ [[:cntrl:]] ]] || fail "--name: the name holds a control character (a line break, a tab, ...)"
  # A common name is at most 64 characters, and " KEK" follows the name.
  [ ${#name} -le 60 ] || fail "--name: the name has ${#name} characters, at most 60 fit in a certificate"
  [ ! -e "$dir" ] || [ -d "$dir" ] || fail "$dir is not a folder"
  for key in PK KEK db; do
    [ ! -e "$dir/$key.key" ] || fail "$dir already holds a key set ($dir/$key.key); choose another folder"
  done
  for file in GUID.txt {PK,KEK,db}.{key,pem,cer,esl,auth}; do
    [ ! -e "$dir/$file" ] || fail "$dir already holds $file; choose another folder or move it away"
  done

  # The set is made in a folder beside DIR and moved into place once complete, so that a run
  # that fails leaves no part of one.
  mkdir -p "$(dirname "$dir")"
  stage=$(mktemp -d "$(dirname "$dir")/.$(basename "$dir").keys.XXXXXX")
  trap 'rm -rf "$work" "$stage"' EXIT
  guid=$(cat /proc/sys/kernel/random/uuid)
  echo "$guid" >"$stage/GUID.txt"
  for key in PK KEK db; do
    openssl req -new -x509 -newkey rsa:2048 -sha256 -days 3650 -nodes -utf8 \
      -subj "/CN=$(subject_name "$name") $key" \
      -keyout "$stage/$key.key" -out "$stage/$key.pem" 2>"$work/openssl.log" ||
      { cat "$work/openssl.log" >&2; fail "openssl could not make the $key key; nothing was written to $dir"; }
    chmod 600 "$stage/$key.key"
    openssl x509 -in "$stage/$key.pem" -outform der -out "$stage/$key.cer"
    cert-to-efi-sig-list -g "$guid" "$stage/$key.pem" "$stage/$key.esl"
    made+=("keys: $dir/$key.key, $key.pem, $key.cer, $key.esl ($(openssl x509 -in "$stage/$key.pem" -noout -subject -nameopt utf8,sep_comma_plus))")
  done
  # Each update signed by the key that will be allowed to write it once PK is enrolled.
  sign-efi-sig-list -g "$guid" -k "$stage/KEK.key" -c "$stage/KEK.pem" db "$stage/db.esl" "$stage/db.auth" >/dev/null
  sign-efi-sig-list -g "$guid" -k "$stage/PK.key" -c "$stage/PK.pem" KEK "$stage/KEK.esl" "$stage/KEK.auth" >/dev/null
  sign-efi-sig-list -g "$guid" -k "$stage/PK.key" -c "$stage/PK.pem" PK "$stage/PK.esl" "$stage/PK.auth" >/dev/null
  if [ -e "$dir" ]; then
    mv "$stage"/* "$dir/"
  else
    mv "$stage" "$dir"
  fi
  stage=""
  printf '%s\n' "${made[@]}"
  echo "keys: $dir/db.auth (signed by KEK), KEK.auth (signed by PK), PK.auth (signed by PK)"
  echo "keys: sign images with db: -DLIBCDLL_SIGNING_KEY=$dir/db.key -DLIBCDLL_SIGNING_CERT=$dir/db.pem"
}

revoke() {
  local output=$dir/dbx.auth images=() file
  while [ $# -gt 0 ]; do
    case "$1" in
      --output) [ $# -ge 2 ] || fail "--output needs a file"; output=$2; shift ;;
      *) images+=("$1") ;;
    esac
    shift
  done
  [ ${#images[@]} -gt 0 ] || fail "revoke needs at least one image (see --help)"
  if [ ! -f "$dir/KEK.key" ] || [ ! -f "$dir/KEK.pem" ]; then
    fail "$dir holds no KEK.key and KEK.pem (bash Scripts/keys.sh make $dir)"
  fi
  for file in "${images[@]}"; do
    [ -f "$file" ] || fail "$file: no such file"
    [ "$(head -c 2 "$file")" = MZ ] || fail "$file is not a UEFI image (no MZ header)"
  done
  hash-to-efi-sig-list "${images[@]}" "$work/dbx.esl" >"$work/hash.log"
  for file in "${images[@]}"; do
    echo "keys: revoking $file by its hash"
  done
  # Signed as an append: the signature covers EFI_VARIABLE_APPEND_WRITE, so the entries join
  # what dbx holds instead of replacing it.
  sign-efi-sig-list -a -k "$dir/KEK.key" -c "$dir/KEK.pem" dbx "$work/dbx.esl" "$output" >/dev/null
  echo "keys: $output: an append to dbx, signed by KEK"
}

case "$command" in
  make) make_keys "$@" ;;
  revoke) revoke "$@" ;;
esac
