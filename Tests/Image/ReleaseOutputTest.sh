#!/usr/bin/env bash
# ReleaseOutputTest.sh SOURCE_ROOT
# What Scripts/release.sh --output may replace. It runs a copy of the scripts in a checkout of
# its own, so that nothing real is at stake: a folder holding a user's files, the checkout, a
# folder around it, $HOME and a plain file are refused and stay as they were; a run that fails
# after the checks (a build folder of another checkout) leaves an earlier output untouched and
# nothing beside it.
set -euo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/libcDLL-release-output.XXXXXX")
trap 'rm -rf "$work"' EXIT
checkout=$work/around/checkout
mkdir -p "$checkout/cmake" "$work/keys" "$work/home"
cp -R "$1/Scripts" "$checkout/"
cp "$1/cmake/Version.cmake" "$checkout/cmake/"
: >"$work/keys/db.key"
: >"$work/keys/db.pem"
# A build folder made by another checkout: the run stops at its first configure.
mkdir -p "$work/foreign/x86_64"
echo "CMAKE_HOME_DIRECTORY:INTERNAL=/some/other/checkout" >"$work/foreign/x86_64/CMakeCache.txt"
export SOURCE_DATE_EPOCH=1700000000
failed=0

# The listing of FOLDER with each file's content, to compare before and after.
snapshot() {
  (cd "$1" && find . -mindepth 1 ! -name log | LC_ALL=C sort && find . -type f ! -name log | LC_ALL=C sort | xargs -r cat)
}
release() {
  HOME=$work/home bash "$checkout/Scripts/release.sh" --key "$work/keys/db.key" --cert "$work/keys/db.pem" \
    --build-dir "$work/foreign" --output "$@" >"$work/log" 2>&1
}

mkdir -p "$work/user"
echo "a user's notes" >"$work/user/notes.txt"
echo "a user's file" >"$work/plain"
# Case, --output, what the refusal says.
cases=(
  user-files "$work/user" "no earlier release output"
  checkout "$checkout" "the checkout"
  around-checkout "$work/around" "the checkout is inside it"
  home "$work/home" "HOME"
  plain-file "$work/plain" "not a folder")
before=$(snapshot "$work")
while [ ${#cases[@]} -gt 0 ]; do
  name=${cases[0]} output=${cases[1]} says=${cases[2]}
  cases=("${cases[@]:3}")
  status=0
  release "$output" || status=$?
  if [ "$status" -ne 2 ] || ! grep -q "$says" "$work/log"; then
    echo "FAIL: $name: --output $output was not refused saying '$says' (exit status $status):"
    cat "$work/log"
    failed=1
  fi
  if [ "$(snapshot "$work")" != "$before" ]; then
    echo "FAIL: $name: the refused run changed what was there"
    failed=1
    before=$(snapshot "$work")
  fi
done

# An earlier output (its marker, a file) and a run that fails after the checks.
mkdir -p "$work/out"
echo "libcDLL release" >"$work/out/.libcDLL-release"
echo "an earlier release" >"$work/out/SHA256SUMS"
before=$(snapshot "$work/around")
if release "$work/out"; then
  echo "FAIL: the run with a foreign build folder succeeded"
  failed=1
elif ! grep -q "was made for /some/other/checkout" "$work/log"; then
  echo "FAIL: the run did not stop at the foreign build folder:"
  cat "$work/log"
  failed=1
fi
[ "$(cat "$work/out/SHA256SUMS" 2>/dev/null)" = "an earlier release" ] ||
  { echo "FAIL: the failed run did not leave the earlier output as it was"; failed=1; }
leftover=$(cd "$work" && find . -maxdepth 1 -name '.out*')
[ -z "$leftover" ] || { echo "FAIL: the failed run left $leftover"; failed=1; }
[ "$(snapshot "$work/around")" = "$before" ] || { echo "FAIL: the failed run changed the checkout"; failed=1; }

[ "$failed" -eq 0 ] || exit 1
echo "release --output: five folders refused untouched; a failed run keeps the earlier output"
