#!/usr/bin/env bash
# Makes sure the tools a command of ours calls are there, on Debian 12. It looks for each tool
# itself (a command on PATH, or a file), not for a package record, and maps each one missing to
# the Debian package that provides it. As root it installs those packages with apt-get; as
# another user it prints the one line to run with sudo, and fails.
#
#   bash Scripts/deps.sh [demo|test|fuzz|bench|keys|release|fresh|all]...     (default: all)
#
# To add a tool: one line in the table below.
set -euo pipefail

usage() {
  sed -n '2,9s/^# \{0,1\}//p' "$0"
}

# What is looked up      Debian package       Needed by (demo, test, fuzz, bench, keys, release, fresh, or all)
# A name is a command on PATH; a path (starting with /, * allowed) is a file.
tools='
cmake                    cmake                all
make                     make                 all
clang-14                 clang-14             all
clang++-14               clang-14             all
lld-link-14              lld-14               all
llvm-ar-14               llvm-14              all
qemu-system-x86_64       qemu-system-x86      demo test
/usr/share/OVMF/OVMF_CODE_4M.fd  ovmf         demo test
/usr/share/OVMF/OVMF_VARS_4M.fd  ovmf         demo test
/usr/share/OVMF/OVMF_CODE_4M.secboot.fd  ovmf  demo test
/usr/share/OVMF/OVMF_VARS_4M.snakeoil.fd  ovmf  demo test
/usr/share/ovmf/PkKek-1-snakeoil.key  ovmf    demo test
sbsign                   sbsigntool           demo test release
sbverify                 sbsigntool           demo test release
openssl                  openssl              demo test keys
cert-to-efi-sig-list     efitools             test keys
sign-efi-sig-list        efitools             test keys
hash-to-efi-sig-list     efitools             test keys
faketime                 faketime             test release
clang                    clang                test fuzz bench
clang++                  clang                test fuzz bench
ctest                    cmake                test
llvm-objdump-14          llvm-14              test
llvm-symbolizer-14       llvm-14              test fuzz
/usr/lib/llvm-14/lib/cmake/llvm/LLVMConfig.cmake  llvm-14-dev  test fuzz bench
/usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake  libgtest-dev  test
/usr/lib/x86_64-linux-gnu/cmake/benchmark/benchmarkConfig.cmake  libbenchmark-dev  test bench
/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.asan-x86_64.a  libclang-rt-14-dev  test fuzz
/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.ubsan_standalone-x86_64.a  libclang-rt-14-dev  test fuzz
/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a  libclang-rt-14-dev  fuzz
x86_64-w64-mingw32-gcc   gcc-mingw-w64-x86-64 test
/usr/share/ovmf/PkKek-1-snakeoil.pem  ovmf    demo test
qemu-system-aarch64      qemu-system-arm      demo test
/usr/share/AAVMF/AAVMF_CODE.fd  qemu-efi-aarch64  demo test
/usr/share/AAVMF/AAVMF_VARS.fd  qemu-efi-aarch64  demo test
debootstrap              debootstrap          fresh
unshare                  util-linux           fresh
git                      git                  fresh
ninja                    ninja-build          test
pkg-config               pkg-config           test
gcc                      gcc                  test
ld                       binutils             test
objcopy                  binutils             test
/usr/lib/crt0-efi-x86_64.o  gnu-efi           test
/usr/lib/elf_x86_64_efi.lds  gnu-efi          test
/usr/lib/libgnuefi.a     gnu-efi              test
/usr/include/efi/efi.h   gnu-efi              test
'

wanted=()
for argument in "$@"; do
  case "$argument" in
    -h | --help) usage; exit 0 ;;
    demo | test | fuzz | bench | keys | release | fresh | all) wanted+=("$argument") ;;
    *) echo "deps.sh: unknown argument '$argument' (see --help)" >&2; exit 2 ;;
  esac
done
[ ${#wanted[@]} -gt 0 ] || wanted=(all)

present() {
  case "$1" in
    /*) compgen -G "$1" >/dev/null ;;
    *) command -v "$1" >/dev/null ;;
  esac
}

# Prints "tool package" for each tool of the wanted commands that is missing.
missing_tools() {
  local tool package users user want
  while read -r tool package users; do
    [ -n "$tool" ] || continue
    for want in "${wanted[@]}"; do
      for user in $users; do
        if [ "$want" = all ] || [ "$user" = all ] || [ "$user" = "$want" ]; then
          present "$tool" || echo "$tool $package"
          continue 3
        fi
      done
    done
  done <<<"$tools"
}

missing=$(missing_tools)
[ -n "$missing" ] || exit 0
read -r -a packages <<<"$(cut -d' ' -f2 <<<"$missing" | sort -u | tr '\n' ' ')"
names=$(cut -d' ' -f1 <<<"$missing" | tr '\n' ' ')
echo "missing: ${names% }" >&2

if [ "$(id -u)" -ne 0 ]; then
  echo "Install the Debian packages that provide them as root, then run this command again:" >&2
  echo "  sudo sh -c 'apt-get update && apt-get install -y --no-install-recommends ${packages[*]}'"
  exit 1
fi
echo "installing: ${packages[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
missing=$(missing_tools)
if [ -n "$missing" ]; then
  echo "deps.sh: still missing after installing: $(cut -d' ' -f1 <<<"$missing" | tr '\n' ' ')" >&2
  exit 1
fi
