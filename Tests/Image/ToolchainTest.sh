#!/usr/bin/env bash
# ToolchainTest.sh HOST_BUILD_DIR x86_64|aarch64 Ninja|Make
# The installed SDK's toolchain file as a CMake user takes it: Examples/CMakeImporter built from
# a fresh prefix with the generator in every configuration, with CMAKE_CXX_FLAGS of the user's.
# Each build must compile for the UEFI target with the user's flags added, the image options
# and the configuration's own flags (optimised in Release, RelWithDebInfo and MinSizeRel), give
# a PE32+ image, rebuild Main.cpp after an installed header it includes is touched, and then
# have nothing left to do.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1 arch=$2 generator=$3
case "$generator" in
  Ninja) generator_name=Ninja ;;
  Make) generator_name="Unix Makefiles" ;;
  *) echo "toolchain-test: the generator is Ninja or Make" >&2; exit 2 ;;
esac
case "$arch" in
  x86_64) target=x86_64-unknown-windows machine=AMD64 ;;
  aarch64) target=aarch64-unknown-windows machine=ARM64 ;;
  *) echo "toolchain-test: the processor is x86_64 or aarch64" >&2; exit 2 ;;
esac
readobj=$(command -v llvm-readobj-14 || command -v llvm-readobj)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
header=$prefix/include/libcDLL/string.h

failures=0
fail() {
  echo "FAIL $config: $*"
  failures=$((failures + 1))
}

# The configuration's flags, as CMake users expect them of clang.
for config in Debug Release RelWithDebInfo MinSizeRel; do
  case "$config" in
    Debug) flags="-O0 -g" ;;
    Release) flags="-O2 -DNDEBUG" ;;
    RelWithDebInfo) flags="-O2 -g -DNDEBUG" ;;
    MinSizeRel) flags="-Os -DNDEBUG" ;;
  esac
  dir=$work/$config
  echo "== $generator, $config"
  cmake -G "$generator_name" -S "$root/Examples/CMakeImporter" -B "$dir" -DCMAKE_BUILD_TYPE="$config" \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/libcDLL/$arch-uefi.cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; fail "configure failed"; continue; }
  cmake --build "$dir" >"$dir.build.log" 2>&1 || { cat "$dir.build.log"; fail "build failed"; continue; }

  command=$(sed -n 's/^ *"command": "\(.*Main\.cpp\)",\{0,1\}$/\1/p' "$dir/compile_commands.json")
  echo "compiled as: $command"
  for flag in "--target=$target" -Wall -Wextra $flags -ffreestanding -mno-red-zone -fno-stack-protector; do
    [[ " $command " == *" $flag "* ]] || fail "Main.cpp compiled without $flag"
  done
  "$readobj" --file-headers "$dir/CMakeImporter.efi" >"$dir.headers" 2>&1 || true
  grep -q "Machine: IMAGE_FILE_MACHINE_$machine" "$dir.headers" && grep -q "Magic: 0x20B" "$dir.headers" ||
    fail "CMakeImporter.efi is no PE32+ image for $machine"

  # A touched header rebuilds what includes it; then nothing is left to do.
  object=$(find "$dir" -name 'Main.cpp.obj')
  before=$(stat -c %Y "$object")
  sleep 1
  touch "$header"
  cmake --build "$dir" >"$dir.rebuild.log" 2>&1 || { cat "$dir.rebuild.log"; fail "rebuild failed"; continue; }
  rebuilt=$(stat -c %Y "$object")
  [ "$rebuilt" != "$before" ] || fail "touching $(basename "$header") did not rebuild Main.cpp"
  sleep 1
  cmake --build "$dir" >"$dir.again.log" 2>&1
  [ "$(stat -c %Y "$object")" = "$rebuilt" ] || fail "a build with nothing changed compiled Main.cpp again"
done

if [ "$failures" -gt 0 ]; then
  echo "toolchain-test: $arch $generator FAILED: $failures check(s)"
  exit 1
fi
echo "toolchain-test: $arch $generator passed: 4 configurations"
