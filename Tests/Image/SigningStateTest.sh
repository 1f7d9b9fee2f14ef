#!/usr/bin/env bash
# SigningStateTest.sh SOURCE_ROOT
# The signing key across reconfigures, in build folders of the test's own. The outer build,
# configured once with the key in the environment, keeps it when configured again without
# (as `cmake --preset host` and Scripts/test.sh do), says so with the certificate, and hands it
# to the firmware builds; an explicit empty value turns signing off, says so and removes the
# signed copies left in the firmware folders. In a firmware build (cmake/Firmware), building an
# image alone leaves no signed copy older than it, building the copy makes it again from the
# new image, and configuring without the key removes it.
set -euo pipefail
root=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/libcDLL-signing-state.XXXXXX")
trap 'rm -rf "$work"' EXIT
openssl req -new -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=libcDLL signing state/" \
  -keyout "$work/db.key" -out "$work/db.pem" 2>/dev/null
unset LIBCDLL_SIGNING_KEY LIBCDLL_SIGNING_CERT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
# expect LOG PATTERN WHAT: LOG has a line matching PATTERN (grep -E), else WHAT failed.
expect() {
  grep -qE "$2" "$1" || { fail "$3; the configure said:"; grep -i sign "$1" || echo "  (nothing of signing)"; }
}

outer=$work/outer
configure_outer() {
  cmake -S "$root" -B "$outer" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=OFF "$@" \
    >"$work/outer.log" 2>&1 || { cat "$work/outer.log"; exit 1; }
}
on="^-- Signing: on: .* key $work/db.key, certificate $work/db.pem \(CN=libcDLL signing state\)$"
LIBCDLL_SIGNING_KEY=$work/db.key LIBCDLL_SIGNING_CERT=$work/db.pem configure_outer
expect "$work/outer.log" "$on" "the first configure, key in the environment"
configure_outer
expect "$work/outer.log" "$on" "configured again without the environment, the key is dropped"
grep -q -- "-DLIBCDLL_SIGNING_KEY=$work/db.key;" "$outer/firmware-prefix/tmp/firmware-cfgcmd.txt" ||
  fail "the firmware build is not given the key"
mkdir -p "$outer/firmware" "$outer/firmware-aarch64"
touch "$outer/firmware/libcDLL.signed.efi" "$outer/firmware-aarch64/libcDLL.signed.efi"
configure_outer -DLIBCDLL_SIGNING_KEY= -DLIBCDLL_SIGNING_CERT=
expect "$work/outer.log" "^-- Signing: off.*removed 2 " "an explicit empty key"
[ -z "$(find "$outer" -name '*.signed.efi')" ] || fail "signing off, signed copies stay: $(find "$outer" -name '*.signed.efi')"

inner=$work/firmware
configure_inner() {
  cmake -S "$root/cmake/Firmware" -B "$inner" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/x86_64-uefi.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DLIBCDLL_TEST_SIGNING=OFF "$@" >"$work/inner.log" 2>&1 || { cat "$work/inner.log"; exit 1; }
}
build() {
  cmake --build "$inner" --target "$1" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
}
# current: the signed copy is there, verifies, and is no older than the image.
current() {
  [ -f "$inner/libcDLL.signed.efi" ] && [ ! "$inner/libcDLL.signed.efi" -ot "$inner/libcDLL.efi" ] &&
    sbverify --cert "$work/db.pem" "$inner/libcDLL.signed.efi" >/dev/null 2>&1
}
configure_inner -DLIBCDLL_SIGNING_KEY="$work/db.key" -DLIBCDLL_SIGNING_CERT="$work/db.pem"
expect "$work/inner.log" "$on" "the firmware build's configure"
build libcDLL_signed
current || fail "the signed copy was not made"
sleep 1
rm "$inner/libcDLL.efi"
build libcDLL
if [ -e "$inner/libcDLL.signed.efi" ] && [ "$inner/libcDLL.signed.efi" -ot "$inner/libcDLL.efi" ]; then
  fail "the image built alone left its older signed copy"
fi
build libcDLL_signed
current || fail "the signed copy was not made again from the new image"
configure_inner -DLIBCDLL_SIGNING_KEY= -DLIBCDLL_SIGNING_CERT=
expect "$work/inner.log" "^-- Signing: off.*removed 1 " "the firmware build configured without the key"
[ ! -e "$inner/libcDLL.signed.efi" ] || fail "the firmware build without the key kept libcDLL.signed.efi"

[ "$failed" -eq 0 ] || exit 1
echo "signing: the key kept across reconfigures and said; no signed copy older than its image"
