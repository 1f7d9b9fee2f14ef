#!/usr/bin/env bash
# Signing with a key of the user's own, as the build's signing step does it: a fresh key and
# certificate sign an unsigned image, and sbverify accepts the copy against that certificate
# only; a certificate that is not the key's fails the step and leaves no signed copy.
#   bash Tests/Image/SigningTest.sh SIGN_IMAGE_SCRIPT UNSIGNED_IMAGE
set -euo pipefail
script=$1
image=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/libcDLL-signing.XXXXXX")
trap 'rm -rf "$work"' EXIT

for name in mine other; do
  openssl req -new -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=libcDLL test $name/" \
    -keyout "$work/$name.key" -out "$work/$name.pem" 2>/dev/null
done
sign() {
  cmake -DSBSIGN="$(command -v sbsign)" -DSBVERIFY="$(command -v sbverify)" -DKEY="$work/mine.key" \
    -DCERT="$work/$1.pem" -DINPUT="$image" -DOUTPUT="$work/signed.efi" -P "$script"
}

sign mine >/dev/null
sbverify --cert "$work/mine.pem" "$work/signed.efi" >/dev/null
if sbverify --cert "$work/other.pem" "$work/signed.efi" >/dev/null 2>&1; then
  echo "signing: the copy verifies against a certificate that did not sign it" >&2
  exit 1
fi
if sbverify --cert "$work/mine.pem" "$image" >/dev/null 2>&1; then
  echo "signing: the unsigned image verifies" >&2
  exit 1
fi
if sign other >"$work/log" 2>&1; then
  echo "signing: a certificate that is not the key's was accepted" >&2
  exit 1
fi
grep -q "sbsign could not sign" "$work/log" || { cat "$work/log"; exit 1; }
[ ! -e "$work/signed.efi" ] || { echo "signing: a failed step left a signed copy" >&2; exit 1; }
echo "signing: signed with a fresh key, verified against its certificate only"
