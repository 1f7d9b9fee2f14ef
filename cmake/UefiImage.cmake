# PE32+ UEFI images built with a UEFI toolchain file (x86_64-uefi.cmake or aarch64-uefi.cmake:
# clang for the processor's Windows target, lld-link). Used by this project's firmware build and
# installed with the SDK.
#
#   add_uefi_image(NAME SUBSYSTEM [ENTRY symbol] [VERSION major.minor] SOURCES...)
#     An image NAME.efi for the EFI subsystem SUBSYSTEM (efi_application,
#     efi_boot_service_driver, efi_runtime_driver), entered at ENTRY (default ImageEntry, which
#     must be EFIAPI and extern "C"). It links no library of its own: nothing the compiler
#     might call is resolved from outside the image. VERSION goes into the PE header's image
#     version (default: the major and minor of the calling project's VERSION, if it has one).
#
#   UEFI_IMAGE_COMPILE_OPTIONS
#     What every such image is compiled with; a project may append its own options to it before
#     it adds its images.
include_guard(GLOBAL)

# Freestanding code; no red zone (firmware interrupts run on the same stack), no stack probes
# (there is no __chkstk), no unwind tables, and in C++ neither exceptions nor RTTI. No build time
# in the objects: for Windows targets clang stamps each object's COFF header with the time it was
# compiled (for incremental linking, which lld-link does not do), and static libraries keep it.
set(UEFI_IMAGE_COMPILE_OPTIONS
  -ffreestanding -mno-red-zone -mno-stack-arg-probe -fno-asynchronous-unwind-tables
  -mno-incremental-linker-compatible
  "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti>")

# The image's PE header, stated flag by flag rather than left to the linker's Windows defaults:
#   /timestamp:0            no time of the link in the header, so that the same sources give
#                           the same image in any folder; firmware never reads it (/Brepro would
#                           stamp a hash instead, and add a debug directory to say so)
#   /nxcompat               NX_COMPAT: the image runs with its data not executable and its code
#                           read-only (firmware memory protection and the signing requirements
#                           of the Microsoft UEFI CA look at it; every section is 4 KiB aligned
#                           and none is both writable and executable)
#   /largeaddressaware      LARGE_ADDRESS_AWARE: no 32-bit absolute address in the code (the
#                           linker refuses one), as firmware loads images anywhere in memory
#   /dynamicbase:no, /highentropyva:no, /tsaware:no
#                           none of DYNAMIC_BASE, HIGH_ENTROPY_VA, TERMINAL_SERVER_AWARE: Windows
#                           ASLR and terminal-server settings, which firmware never reads (it
#                           relocates every image through .reloc, which stays). For arm64
#                           lld-link demands DYNAMIC_BASE, as Windows on arm64 does: it stays
#                           there, and means nothing to firmware either.
# efi-exports --check holds libcDLL.efi to exactly these flags.
set(UEFI_IMAGE_LINK_OPTIONS /timestamp:0 /nxcompat /largeaddressaware)
if(UEFI_MACHINE STREQUAL arm64)
  list(APPEND UEFI_IMAGE_LINK_OPTIONS /dynamicbase /highentropyva:no /tsaware:no)
else()
  list(APPEND UEFI_IMAGE_LINK_OPTIONS /dynamicbase:no /highentropyva:no /tsaware:no)
endif()

function(add_uefi_image Name Subsystem)
  cmake_parse_arguments(PARSE_ARGV 2 IMAGE "" "ENTRY;VERSION" "")
  if(NOT IMAGE_ENTRY)
    set(IMAGE_ENTRY ImageEntry)
  endif()
  if(NOT IMAGE_VERSION)
    string(REGEX MATCH "^[0-9]+(\\.[0-9]+)?" IMAGE_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT CMAKE_LINKER MATCHES "lld-link")
    message(FATAL_ERROR "add_uefi_image(${Name}): configure with the UEFI toolchain file "
      "(-DCMAKE_TOOLCHAIN_FILE=.../x86_64-uefi.cmake or aarch64-uefi.cmake); the linker is \"${CMAKE_LINKER}\"")
  endif()
  # The toolchain file names the machine; one from before it did is x86-64's.
  if(NOT UEFI_MACHINE)
    set(UEFI_MACHINE x64)
  endif()
  add_executable(${Name} ${IMAGE_UNPARSED_ARGUMENTS})
  set_property(GLOBAL APPEND PROPERTY LIBCDLL_UEFI_IMAGES ${Name})
  set_target_properties(${Name} PROPERTIES SUFFIX .efi)
  target_compile_options(${Name} PRIVATE ${UEFI_IMAGE_COMPILE_OPTIONS})
  target_link_options(${Name} PRIVATE
    /subsystem:${Subsystem} /entry:${IMAGE_ENTRY} /nodefaultlib /machine:${UEFI_MACHINE}
    /opt:ref /opt:icf /filealign:512 /debug:none /merge:.rdata=.text ${UEFI_IMAGE_LINK_OPTIONS})
  if(IMAGE_VERSION)
    target_link_options(${Name} PRIVATE /version:${IMAGE_VERSION})
  endif()
endfunction()
