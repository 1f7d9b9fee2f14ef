#!/usr/bin/env bash
# The release: builds every UEFI image for both processors (x86-64 and AArch64) from these
# sources in build folders of its own, signs the images with the key given, and writes to the
# output folder
#   libcDLL-VERSION-sdk.tar.gz   the SDK as `cmake --install` lays it out under a prefix
#                                libcDLL-VERSION/ (images and their .signed.efi copies, the
#                                import libraries, headers, the CMake package; see docs/sdk.md)
#   esp/x86_64/EFI/libcDLL/      the signed images under their plain names, as they go to the
#   esp/aarch64/EFI/libcDLL/     ESP of a machine of that processor: DllLink.efi, libcDLL.efi,
#                                Install.efi, Uninstall.efi, Enroll.efi, Revoke.efi, and
#                                Demo.efi, an importer that proves the drivers installed
#   SHA256SUMS                   the SHA-256 of every file above (sha256sum -c SHA256SUMS)
#
#   bash Scripts/release.sh --key db.key --cert db.pem [--output DIR] [--build-dir DIR]
#   bash Scripts/release.sh --help
#
# The key is an unencrypted PEM private key and its PEM certificate (the db key of
# Scripts/keys.sh, say); LIBCDLL_SIGNING_KEY and LIBCDLL_SIGNING_CERT in the environment serve
# as well, as for the build. The output folder defaults to build/release/out, the build folders
# to build/release/x86_64 and build/release/aarch64 (--build-dir DIR: DIR/x86_64 and
# DIR/aarch64). The output folder must be empty, absent or an earlier output of this command
# (it holds the file .libcDLL-release); never the checkout, a folder around it, $HOME or /. The
# new output is made beside it and takes its place at the end: a run that fails leaves the
# folder as it was.
#
# The same commit gives the same bytes in any folder and at any time: the images are built
# reproducibly (cmake/UefiImage.cmake); the tarball's names are sorted, with owner and group 0,
# normalised modes and the commit's time as every mtime, compressed by gzip -n; sbsign signs with
# its clock set to that time (faketime), since the signature records when it was made. The time
# is SOURCE_DATE_EPOCH if set, else the time of the checkout's HEAD commit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source Scripts/common.sh

key=${LIBCDLL_SIGNING_KEY:-}
cert=${LIBCDLL_SIGNING_CERT:-}
out=$root/build/release/out
build=$root/build/release
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) script_usage; exit 0 ;;
    --key | --cert | --output | --build-dir)
      [ $# -ge 2 ] || { echo "release: $1 needs a file or folder (see --help)" >&2; exit 2; }
      case "$1" in
        --key) key=$(realpath -m "$2") ;;
        --cert) cert=$(realpath -m "$2") ;;
        --output) out=$(realpath -m "$2") ;;
        --build-dir) build=$(realpath -m "$2") ;;
      esac
      shift
      ;;
    *) echo "release: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done
for file in "$key" "$cert"; do
  if [ -z "$file" ] || [ ! -f "$file" ]; then
    echo "release: give the signing key and its certificate: --key db.key --cert db.pem (see --help)" >&2
    exit 2
  fi
done

# The output folder is replaced whole, so only one this command made, or an empty one.
marker=.libcDLL-release
refuse_output() {
  echo "release: --output $out: $*; give a new or empty folder" >&2
  exit 2
}
case "$out/" in
  / | "$root"/ | "$(realpath -m "${HOME:-/}")"/) refuse_output "that is / or \$HOME or the checkout" ;;
esac
case "$root/" in
  "$out"/*) refuse_output "the checkout is inside it" ;;
esac
if [ -e "$out" ] || [ -L "$out" ]; then
  [ -d "$out" ] && [ ! -L "$out" ] || refuse_output "not a folder"
  if [ -n "$(ls -A "$out")" ] && [ ! -f "$out/$marker" ]; then
    refuse_output "it holds files and is no earlier release output (no $marker in it)"
  fi
fi

bash Scripts/deps.sh release

version=$(sed -n 's/^set(LIBCDLL_VERSION \([0-9.]*\))$/\1/p' cmake/Version.cmake)
[ -n "$version" ] || { echo "release: no version in cmake/Version.cmake" >&2; exit 1; }
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
    { echo "release: not a git checkout: set SOURCE_DATE_EPOCH to the sources' time" >&2; exit 2; }
  if [ -n "$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    echo "release: warning: the checkout has uncommitted changes; the release is not of $(git -C "$root" log -1 --format=%h) alone"
  fi
fi
stamp=$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
echo "release: libcDLL $version, time $stamp UTC, signed with $cert"

# Made beside the output folder, moved into its place at the end; removed if the run fails.
mkdir -p "$(dirname "$out")"
next=$(mktemp -d "$(dirname "$out")/.$(basename "$out").next.XXXXXX")
chmod 755 "$next"
trap 'rm -rf "$next"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
stage=$next/.stage
prefix=$stage/libcDLL-$version
mkdir -p "$stage"
signed=(DllLink libcDLL Install Uninstall Enroll Revoke)
for arch in x86_64 aarch64; do
  # Unsigned images, built without the test key; signed below, under the fixed clock.
  build_configure "$build/$arch" "$root/cmake/Firmware" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$arch-uefi.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DLIBCDLL_TEST_SIGNING=OFF -DLIBCDLL_SIGNING_KEY= -DLIBCDLL_SIGNING_CERT=
  build_run "build the $arch images" "$build/$arch.log" cmake --build "$build/$arch" -j "$(nproc)"
  cmake --install "$build/$arch" --prefix "$prefix" >"$build/$arch.install.log"

  # Each image signed beside itself, as a build with LIBCDLL_SIGNING_KEY installs it, and
  # checked; the clock stands still at the commit's time (faketime -f with an absolute time), so
  # that the signature's signing time is the same whenever and however long the signing runs.
  images=$prefix/lib/libcDLL
  [ "$arch" = x86_64 ] || images+=/$arch
  esp=$next/esp/$arch/EFI/libcDLL
  mkdir -p "$esp"
  for image in "${signed[@]}"; do
    TZ=UTC faketime -f "$stamp" cmake -DSBSIGN="$(command -v sbsign)" -DSBVERIFY="$(command -v sbverify)" \
      -DKEY="$key" -DCERT="$cert" -DINPUT="$images/$image.efi" -DOUTPUT="$images/$image.signed.efi" \
      -P cmake/SignImage.cmake
    cp "$images/$image.signed.efi" "$esp/$image.efi"
  done
  # The demo, an importer, to prove an installed machine: signed straight into the ESP.
  TZ=UTC faketime -f "$stamp" cmake -DSBSIGN="$(command -v sbsign)" -DSBVERIFY="$(command -v sbverify)" \
    -DKEY="$key" -DCERT="$cert" -DINPUT="$build/$arch/Demo.efi" -DOUTPUT="$esp/Demo.efi" -P cmake/SignImage.cmake
  echo "release: $arch: signed ${signed[*]} Demo"
done

tar --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
  --mode='u=rwX,go=rX' -C "$stage" -cf - "libcDLL-$version" | gzip -n -9 >"$next/libcDLL-$version-sdk.tar.gz"
rm -rf "$stage"
(cd "$next" && find . -type f | LC_ALL=C sort | sed 's|^\./||' | xargs sha256sum >"$build/sums" && mv "$build/sums" SHA256SUMS)
echo "libcDLL $version release, made by Scripts/release.sh; the next run replaces this folder" >"$next/$marker"
if [ -e "$out" ]; then
  old=$(mktemp -d "$(dirname "$out")/.$(basename "$out").old.XXXXXX")
  mv "$out" "$old/"
  mv "$next" "$out"
  rm -rf "$old"
else
  mv "$next" "$out"
fi
echo "release: in ${out#"$root"/}:"
sed 's/^/  /' "$out/SHA256SUMS"
