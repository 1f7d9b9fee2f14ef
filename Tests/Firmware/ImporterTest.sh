#!/usr/bin/env bash
# An importing image built outside this tree, from the SDK that `cmake --install` of a host
# build puts in a fresh prefix, booted in OVMF (or AAVMF): the UEFI Shell loads the installed
# DllLink.efi and libcDLL.efi, runs the image and powers off. The image prints one "ok ..." or "FAIL ..." line
# per check and a closing "N passed, N failed"; the run passes on N > 0 passed, 0 failed, one
# "ok" line per pass and a machine that powered itself off.
#
#   bash Tests/Firmware/ImporterTest.sh cmake        HOST_BUILD_DIR   Examples/CMakeImporter/, built by CMake
#                                                            with find_package(libcDLL) and
#                                                            signed with the ovmf test key
#   bash Tests/Firmware/ImporterTest.sh gcc          HOST_BUILD_DIR   Examples/GccImporter/GccImporter.c, built by
#                                                            mingw-w64 GCC
#   bash Tests/Firmware/ImporterTest.sh gcc-wrong-tm HOST_BUILD_DIR   the same with a struct tm missing a
#                                                            field: its gmtime checks fail
#   bash Tests/Firmware/ImporterTest.sh gcc-recipe   HOST_BUILD_DIR   the same built as docs/sdk.md's
#                                                            recipe builds it, without the build's
#                                                            clock (GCC_IMPORTER_BUILD_TIME)
#   bash Tests/Firmware/ImporterTest.sh cmake-aarch64 HOST_BUILD_DIR  the CMake example for AArch64, with
#                                                            the SDK's aarch64-uefi.cmake, booted
#                                                            in AAVMF with the SDK's AArch64 drivers
#   bash Tests/Firmware/ImporterTest.sh portable     HOST_BUILD_DIR   Examples/PortableLibrary/: a portable C
#                                                            library built unchanged by CMake (a plain
#                                                            add_library linked with libcDLL::DllImport)
#                                                            and its own tests run in UEFI
#   bash Tests/Firmware/ImporterTest.sh portable-gcc HOST_BUILD_DIR   the same library and tests built by
#                                                            mingw-w64 GCC
#   bash Tests/Firmware/ImporterTest.sh gnu-efi      HOST_BUILD_DIR   Examples/GnuEfiImporter/, built by its
#                                                            Makefile the gnu-efi way (gcc, ld, objcopy,
#                                                            gnu-efi's files) with pkg-config's flags
#                                                            for libcDLL-gnu-efi alone
#   bash Tests/Firmware/ImporterTest.sh gnu-efi-libefi HOST_BUILD_DIR the same, starting gnu-efi's library
#                                                            too, whose memcpy and memset then win
#   bash Tests/Firmware/ImporterTest.sh pkg-config-clang HOST_BUILD_DIR  Examples/GccImporter/GccImporter.c
#                                                            built by clang and lld-link with
#                                                            pkg-config's flags for libcDLL alone,
#                                                            from a prefix moved after installing
#   bash Tests/Firmware/ImporterTest.sh pkg-config-gcc HOST_BUILD_DIR  the same built by mingw-w64 GCC
#   bash Tests/Firmware/ImporterTest.sh stdio        HOST_BUILD_DIR   Tests/Firmware/StdioImporter/: stdio, files
#                                                            on the image's volume and exit, four runs
#                                                            (see its source), each run's status
#                                                            checked as the Shell reports it
#   bash Tests/Firmware/ImporterTest.sh stdio-aarch64 HOST_BUILD_DIR  the same in AAVMF
#   bash Tests/Firmware/ImporterTest.sh interpreter  HOST_BUILD_DIR   Examples/Interpreter/: a small interpreter
#                                                            in portable C (floating point, setjmp,
#                                                            stdio, files, time) built unchanged by
#                                                            CMake, its checks run in UEFI, leaving
#                                                            through exit
#   bash Tests/Firmware/ImporterTest.sh interpreter-gcc HOST_BUILD_DIR  the same built by mingw-w64 GCC
#   bash Tests/Firmware/ImporterTest.sh interpreter-aarch64 HOST_BUILD_DIR  the CMake build in AAVMF
#   bash Tests/Firmware/ImporterTest.sh --help
#
# IMPORTER_TEST_TIMEOUT: the boot's time limit in seconds (default 120).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/Scripts/common.sh"

mode=${1:-}
build=${2:-}
limit=${IMPORTER_TEST_TIMEOUT:-120}
case "$mode" in
  -h | --help) script_usage; exit 0 ;;
  cmake | gcc | gcc-wrong-tm | gcc-recipe | portable | portable-gcc | gnu-efi | gnu-efi-libefi | pkg-config-clang | pkg-config-gcc | stdio | interpreter | interpreter-gcc) runner=ovmf.sh arch=x86_64 drivers=lib/libcDLL firmware=OVMF ;;
  cmake-aarch64 | stdio-aarch64 | interpreter-aarch64) runner=aavmf.sh arch=aarch64 drivers=lib/libcDLL/aarch64 firmware=AAVMF ;;
  *) echo "importer-test: the first argument is cmake, gcc, gcc-wrong-tm, gcc-recipe, portable, portable-gcc, gnu-efi, gnu-efi-libefi, pkg-config-clang, pkg-config-gcc, stdio, interpreter, interpreter-gcc, cmake-aarch64, stdio-aarch64 or interpreter-aarch64 (see --help)" >&2; exit 2 ;;
esac
[ $# -eq 2 ] && [ -f "$build/CMakeCache.txt" ] || { echo "importer-test: the second argument is a configured host build folder (see --help)" >&2; exit 2; }
source "$root/Scripts/$runner"

ovmf_prepare
prefix=$OVMF_WORK/prefix
work=$OVMF_WORK/build
echo "== cmake --install $build --prefix $prefix"
cmake --install "$build" --prefix "$prefix" >"$OVMF_WORK/install.log"

# Every step's command is shown, so the log tells a user how to build the same.
run() {
  echo "+ $*" >&2
  "$@"
}

case "$mode" in
  cmake | cmake-aarch64)
    # Signed with the ovmf package's test key, as a user signs with theirs; the signed copy boots.
    image=$work/CMakeImporter.signed.efi
    mkdir -p "$work"
    run openssl rsa -in /usr/share/ovmf/PkKek-1-snakeoil.key -passin pass:snakeoil -out "$work/key.pem"
    run cmake -S "$root/Examples/CMakeImporter" -B "$work" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/libcDLL/$arch-uefi.cmake" -DCMAKE_PREFIX_PATH="$prefix" \
      -DSIGNING_KEY="$work/key.pem" -DSIGNING_CERT=/usr/share/ovmf/PkKek-1-snakeoil.pem >/dev/null
    run cmake --build "$work"
    run sbverify --cert /usr/share/ovmf/PkKek-1-snakeoil.pem "$image"
    ;;
  gcc | gcc-wrong-tm | gcc-recipe)
    # Freestanding C against the SDK's headers alone (-nostdinc: no other header is seen), no
    # stack protector or probes, no unwind tables; linked as a PE32+ EFI application
    # (subsystem 10) with relocations, the clang-built import library as installed, nothing else.
    image=$work/GccImporter.efi
    defines=()
    [ "$mode" = gcc-recipe ] || defines+=(-DGCC_IMPORTER_BUILD_TIME="$(date +%s)LL")
    [ "$mode" = gcc-wrong-tm ] && defines+=(-DGCC_IMPORTER_WRONG_TM)
    mkdir -p "$work"
    run x86_64-w64-mingw32-gcc -std=c11 -O2 -Wall -Wextra -Werror -ffreestanding -nostdinc \
      -fno-stack-protector -mno-stack-arg-probe -fno-asynchronous-unwind-tables \
      -I "$prefix/include/libcDLL" "${defines[@]}" -c "$root/Examples/GccImporter/GccImporter.c" -o "$work/GccImporter.o"
    run x86_64-w64-mingw32-gcc -nostdlib -Wl,--subsystem,10 -Wl,--entry,EfiMain -Wl,--dynamicbase \
      -o "$image" "$work/GccImporter.o" "$prefix/lib/libcDLL/libDllImport.a"
    # It calls every name of the driver's table, as the installed image has it.
    missing=$(comm -23 <("$build/Tools/efi-exports" "$prefix/lib/libcDLL/libcDLL.efi" | awk 'NR > 2 { print $3 }' | sort) \
      <(x86_64-w64-mingw32-nm --undefined-only "$work/GccImporter.o" | awk '{ print $NF }' | sort))
    if [ -n "$missing" ]; then
      echo "importer-test: $mode FAILED: GccImporter.c calls no $(echo $missing | sed 's/ /, no /g'): each name of the driver's table needs a call there"
      exit 1
    fi
    ;;
  portable)
    # Every warning an error, an implicit declaration above all (CFLAGS joins the toolchain's
    # flags); the build must not need one.
    image=$work/PortableLibrary.efi
    CFLAGS="-Wall -Wextra -Werror" run cmake -S "$root/Examples/PortableLibrary" -B "$work" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/libcDLL/x86_64-uefi.cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    run cmake --build "$work"
    ;;
  interpreter | interpreter-aarch64)
    image=$work/Interpreter.efi
    CFLAGS="-Wall -Wextra -Werror" run cmake -S "$root/Examples/Interpreter" -B "$work" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/libcDLL/$arch-uefi.cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    run cmake --build "$work"
    ;;
  portable-gcc | interpreter-gcc)
    # What libcDLL::DllImport carries for clang, spelled out for GCC: freestanding (abort is
    # not the C library's), no red zone, probes, protector or unwind tables, GCC's Windows
    # identity undefined, undeclared calls refused; the library's files compiled as they are
    # and archived, then linked as GccImporter is.
    if [ "$mode" = portable-gcc ]; then
      example=PortableLibrary library=ledger main=Harness.c
    else
      example=Interpreter library=calc main=Main.c
    fi
    image=$work/$example.efi
    flags=(-std=c11 -O2 -Wall -Wextra -Werror -ffreestanding -nostdinc -mno-red-zone -fno-stack-protector
      -mno-stack-arg-probe -fno-asynchronous-unwind-tables -Werror=implicit-function-declaration
      -U_WIN32 -U_WIN64 -UWIN32 -UWIN64 -U__WIN32 -U__WIN32__ -U__WIN64 -U__WIN64__ -UWINNT -U__WINNT
      -U__WINNT__ -U__MINGW32__ -U__MINGW64__ -I "$prefix/include/libcDLL")
    mkdir -p "$work"
    objects=()
    for source in "$root/Examples/$example/$library"/*.c; do
      object=$work/$(basename "$source" .c).o
      run x86_64-w64-mingw32-gcc "${flags[@]}" -c "$source" -o "$object"
      objects+=("$object")
    done
    run x86_64-w64-mingw32-ar rcs "$work/lib$library.a" "${objects[@]}"
    run x86_64-w64-mingw32-gcc "${flags[@]}" -c "$root/Examples/$example/$main" -o "$work/main.o"
    run x86_64-w64-mingw32-gcc -nostdlib -Wl,--subsystem,10 -Wl,--entry,ImageEntry -Wl,--dynamicbase \
      -o "$image" "$work/main.o" "$work/lib$library.a" "$prefix/lib/libcDLL/libDllImport.a"
    ;;
  gnu-efi | gnu-efi-libefi)
    # Nothing of libcDLL's but what pkg-config gives; the linker says where memcpy and memset,
    # which the compiler calls on its own, come from: the import library's ELF build, or
    # libefi's InitializeLib object where the image starts gnu-efi's library.
    image=$work/GnuEfiImporter.efi
    cflags=-O2 library=libDllImportGnuEfi.a
    [ "$mode" = gnu-efi ] || cflags+=" -DGNU_EFI_IMPORTER_WITH_LIBEFI" library=libefi.a
    mkdir -p "$work"
    PKG_CONFIG_PATH=$prefix/lib/pkgconfig run make -C "$root/Examples/GnuEfiImporter" OUT="$work" \
      CFLAGS="$cflags" LDFLAGS="--trace-symbol=memcpy --trace-symbol=memset" 2>&1 | tee "$work/make.log"
    for name in memcpy memset; do
      grep -q "/$library(.*): definition of $name\$" "$work/make.log" ||
        { echo "importer-test: $mode FAILED: $name was not linked from $library"; exit 1; }
    done
    ;;
  pkg-config-clang | pkg-config-gcc)
    # The prefix moved after installing, as an unpacked SDK is: the .pc files follow it. Beside
    # pkg-config's flags only the compiler's target and the link's subsystem and entry.
    mv "$prefix" "$prefix-moved"
    prefix=$prefix-moved
    export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
    for package in libcDLL libcDLL-gnu-efi; do
      version=$(pkg-config --modversion "$package")
      [ "$version" = "$(sed -n 's/^set(LIBCDLL_VERSION \(.*\))$/\1/p' "$root/cmake/Version.cmake")" ] ||
        { echo "importer-test: $mode FAILED: pkg-config --modversion $package says '$version'"; exit 1; }
    done
    read -ra cflags < <(pkg-config --cflags libcDLL)
    read -ra libs < <(pkg-config --libs libcDLL)
    [ -f "${libs[0]}" ] || { echo "importer-test: $mode FAILED: pkg-config --libs libcDLL names no file: ${libs[*]}"; exit 1; }
    image=$work/GccImporter.efi
    mkdir -p "$work"
    source=$root/Examples/GccImporter/GccImporter.c
    if [ "$mode" = pkg-config-clang ]; then
      run clang-14 --target=x86_64-unknown-windows -std=c11 -O2 -Wall -Werror -nostdinc "${cflags[@]}" \
        -DGCC_IMPORTER_BUILD_TIME="$(date +%s)LL" -c "$source" -o "$work/GccImporter.obj"
      run lld-link-14 /nologo /subsystem:efi_application /entry:EfiMain /nodefaultlib /out:"$image" \
        "$work/GccImporter.obj" "${libs[@]}"
    else
      run x86_64-w64-mingw32-gcc -std=c11 -O2 -Wall -Werror -nostdinc "${cflags[@]}" \
        -DGCC_IMPORTER_BUILD_TIME="$(date +%s)LL" -c "$source" -o "$work/GccImporter.o"
      run x86_64-w64-mingw32-gcc -nostdlib -Wl,--subsystem,10 -Wl,--entry,EfiMain -o "$image" \
        "$work/GccImporter.o" "${libs[@]}"
    fi
    ;;
  stdio | stdio-aarch64)
    image=$work/StdioImporter.efi
    CFLAGS="-Wall -Wextra -Werror" run cmake -S "$root/Tests/Firmware/StdioImporter" -B "$work" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/libcDLL/$arch-uefi.cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    run cmake --build "$work"
    ;;
esac

volume=$OVMF_WORK/volume
cp "$prefix/$drivers/DllLink.efi" "$prefix/$drivers/libcDLL.efi" "$image" "$volume/"
name=$(basename "$image")
if [[ "$mode" == stdio* ]]; then
  # Four runs, each followed by its status as the Shell has it; the files the image makes
  # live in the volume's root and EFI folder.
  mkdir -p "$volume/EFI/BOOT"
  : >"$volume/EFI/BOOT/keep.txt"
  printf 'fs0:\r\nload DllLink.efi\r\nload libcDLL.efi\r\n' >"$volume/startup.nsh"
  for run in "" " check" " final" " last"; do
    printf '%s%s\r\necho "status %%lasterror%%"\r\n' "$name" "$run" >>"$volume/startup.nsh"
  done
  printf 'reset -s\r\n' >>"$volume/startup.nsh"
  # The first run reads a line from its console: typed with a slip and a backspace, then Ctrl-D.
  OVMF_TYPE_PROMPT='type a line: ' OVMF_TYPE_KEYS='hellp\bo\r\x04'

else
  printf 'fs0:\r\nload DllLink.efi\r\nload libcDLL.efi\r\n%s\r\nreset -s\r\n' "$name" >"$volume/startup.nsh"
fi

echo "== booting $firmware under QEMU ($ovmf_accel_text), at most $limit s: the Shell loads the installed drivers and runs $name"
status=0
ovmf_run "$limit" || status=$?

echo
ovmf_judge "$status" "$limit"
log=$OVMF_WORK/console.log
if [ -z "$ovmf_verdict" ] && [[ "$mode" == stdio* ]]; then
  # Every run's checks, exit's status 3 and _Exit's EXIT_FAILURE as the Shell saw them (its
  # lasterror drops the top two bits: 0xC000000000000003 shows as 0x3, EFI_ABORTED as 0x15),
  # the handlers last registered first, and stderr's line.
  passed=$(sed -n 's/^\([0-9]*\) passed, [0-9]* failed$/\1/p' "$log" | paste -sd+ - | bc)
  failed=$(sed -n 's/^[0-9]* passed, \([0-9]*\) failed$/\1/p' "$log" | paste -sd+ - | bc)
  statuses=$(sed -n 's/^status \(.*\)$/\1/p' "$log" | tr 'A-F\n' 'a-f ')
  ovmf_result="$passed passed, $failed failed"
  if [ "$(grep -c '^[0-9]* passed, [0-9]* failed$' "$log")" -ne 4 ]; then
    ovmf_verdict="not every run closed with its count"
  elif [ "$failed" -ne 0 ] || [ "$(grep -c '^ok ' "$log")" -ne "$passed" ]; then
    ovmf_verdict="$ovmf_result: $(grep '^FAIL ' "$log" | sed 's/^FAIL //' | paste -sd, -)"
  elif [ "$statuses" != "0x3 0x15 0x0 0x0 " ]; then
    ovmf_verdict="the runs' statuses are '$statuses', not exit (3), _Exit (EXIT_FAILURE), 0 and 0"
  elif [ "$(grep '^atexit: ' "$log" | paste -sd, -)" != "atexit: second,atexit: first,atexit: second" ]; then
    ovmf_verdict="the atexit handlers ran as '$(grep '^atexit: ' "$log" | paste -sd, -)'"
  elif ! grep -q '^stderr: marker$' "$log"; then
    ovmf_verdict="stderr's line is not on the console"
  fi
elif [ -z "$ovmf_verdict" ] && [ "$(grep -c '^ok ' "$log")" -ne "${ovmf_result%% *}" ]; then
  ovmf_verdict="$ovmf_result, but $(grep -c '^ok ' "$log") checks printed ok"
elif [[ "$ovmf_verdict" == *"check(s) failed" ]]; then
  ovmf_verdict+=": $(grep '^FAIL ' "$log" | sed 's/:.*//; s/^FAIL //' | sort -u | paste -sd, -)"
fi
if [ -z "$ovmf_verdict" ]; then
  echo "importer-test: $mode passed: $ovmf_result"
  exit 0
fi
echo "importer-test: $mode FAILED: $ovmf_verdict"
ovmf_tail
exit 1
