# Cross toolchain for x86-64 UEFI images: clang targeting x86-64 Windows (PE/COFF, Microsoft x64
# ABI), linked by lld-link into PE32+ images (UefiToolchain.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(UEFI_TARGET x86_64-unknown-windows)
set(UEFI_MACHINE x64)
include(${CMAKE_CURRENT_LIST_DIR}/UefiToolchain.cmake)
