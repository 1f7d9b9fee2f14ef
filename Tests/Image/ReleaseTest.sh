#!/usr/bin/env bash
# ReleaseTest.sh SOURCE_ROOT
# The release is the same bytes from the same sources in any folder: runs Scripts/release.sh in
# two copies of the sources, in folders of different names and depths, a second apart, with one
# throwaway signing key and one SOURCE_DATE_EPOCH. Passes only when both output folders hold the
# same files byte for byte, SHA256SUMS checks in each, every ESP image verifies against the key's
# certificate, the tarball lists its names sorted, owned by 0/0 and dated SOURCE_DATE_EPOCH, and
# a second run over the first output replaces it with the same bytes.
set -euo pipefail
root=$1

source "$(dirname "$0")/TwoFolders.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 1700000000)
export SOURCE_DATE_EPOCH

openssl req -new -x509 -newkey rsa:2048 -sha256 -days 30 -nodes -subj "/CN=libcDLL release test/" \
  -keyout "$work/db.key" -out "$work/db.pem" 2>/dev/null

# release FOLDER: a copy of the sources in FOLDER/src, released into FOLDER/out.
release() {
  local folder=$1
  mkdir -p "$folder/src"
  cp -R "$root"/{cmake,Include,Library,Drivers,Applications,Tests,Scripts} "$folder/src/"
  bash "$folder/src/Scripts/release.sh" --key "$work/db.key" --cert "$work/db.pem" --output "$folder/out" >"$folder/release.log" 2>&1
}

in_two_folders "$work" release release.log
failed=0

if ! diff -r "$first/out" "$second/out"; then
  echo "FAIL: the two releases differ"
  failed=1
fi
for folder in "$first" "$second"; do
  (cd "$folder/out" && sha256sum --quiet -c SHA256SUMS) || { echo "FAIL: SHA256SUMS does not check in $folder/out"; failed=1; }
done
for arch in x86_64 aarch64; do
  [ -f "$first/out/esp/$arch/EFI/libcDLL/Demo.efi" ] || { echo "FAIL: the $arch ESP holds no Demo.efi"; failed=1; }
done
for image in "$first"/out/esp/*/EFI/libcDLL/*.efi; do
  sbverify --cert "$work/db.pem" "$image" >/dev/null 2>&1 || { echo "FAIL: $image is not signed with the key given"; failed=1; }
done

# Again into the first output, which the first run marked as its own: replaced, the same bytes.
[ -f "$first/out/.libcDLL-release" ] || { echo "FAIL: the output holds no .libcDLL-release"; failed=1; }
cp "$first/out/SHA256SUMS" "$work/sums"
if ! bash "$first/src/Scripts/release.sh" --key "$work/db.key" --cert "$work/db.pem" --output "$first/out" >"$first/again.log" 2>&1; then
  echo "FAIL: a second run over the first output failed:"
  tail -n 20 "$first/again.log"
  failed=1
fi
cmp -s "$work/sums" "$first/out/SHA256SUMS" || { echo "FAIL: the second run gave other bytes"; failed=1; }

tarball=$(ls "$first"/out/*-sdk.tar.gz)
listing=$(TZ=UTC tar --list --verbose --full-time --numeric-owner -zf "$tarball")
names=$(tar --list -zf "$tarball")
date=$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
[ "$names" = "$(LC_ALL=C sort <<<"$names")" ] || { echo "FAIL: the tarball's names are not sorted"; failed=1; }
if grep -v " 0/0 .* $date " <<<"$listing"; then
  echo "FAIL: the entries above are not owned by 0/0 or not dated $date"
  failed=1
fi
[ "$(od -An -tu1 -j 4 -N 4 "$tarball" | tr -d ' ')" = 0000 ] || { echo "FAIL: gzip stored a time in the tarball"; failed=1; }
for signed in lib/libcDLL/libcDLL.signed.efi lib/libcDLL/aarch64/libcDLL.signed.efi; do
  grep -q "/$signed\$" <<<"$names" || { echo "FAIL: the SDK holds no $signed"; failed=1; }
done

[ "$failed" -eq 0 ] || exit 1
echo "$(wc -l <<<"$listing") entries in $(basename "$tarball"); the same release from both folders:"
cat "$first/out/SHA256SUMS"
