#!/usr/bin/env bash
# PackageVersionTest.sh HOST_BUILD_DIR VERSION accepted|refused
# Installs the SDK of the host build into a fresh prefix and configures a project of its own,
# with the installed toolchain file, that asks for find_package(libcDLL VERSION CONFIG REQUIRED).
# Passes when the package is accepted with the installed version, or refused naming it.
set -euo pipefail
build=$1 version=$2 outcome=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
installed=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$prefix/lib/cmake/libcDLL/libcDLLConfigVersion.cmake")
[ -n "$installed" ] || { echo "FAIL: no PACKAGE_VERSION in the installed libcDLLConfigVersion.cmake"; exit 1; }

mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<PROJECT
cmake_minimum_required(VERSION 3.25)
project(PackageVersionProbe CXX)
find_package(libcDLL $version CONFIG REQUIRED)
message(STATUS "libcDLL \${libcDLL_VERSION} found")
file(GENERATE OUTPUT found.txt CONTENT "\${libcDLL_VERSION} \$<TARGET_EXISTS:libcDLL::DllImport>\n")
PROJECT

status=0
cmake -S "$work/project" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/libcDLL/x86_64-uefi.cmake" >"$work/configure.log" 2>&1 || status=$?
cat "$work/configure.log"
echo "asked for $version, installed $installed, configure status $status"
case "$outcome" in
  accepted)
    if [ "$status" -ne 0 ] || [ "$(cat "$work/build/found.txt" 2>/dev/null)" != "$installed 1" ]; then
      echo "FAIL: find_package(libcDLL $version) did not take the installed $installed"
      exit 1
    fi
    ;;
  refused)
    if [ "$status" -eq 0 ] || ! grep -q "version: $installed" "$work/configure.log"; then
      echo "FAIL: find_package(libcDLL $version) did not refuse the installed $installed"
      exit 1
    fi
    ;;
  *) echo "the outcome is accepted or refused" >&2; exit 2 ;;
esac
echo "passed: $outcome"
