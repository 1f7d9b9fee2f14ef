# Cross toolchain for AArch64 UEFI images: clang targeting AArch64 Windows (PE/COFF; for the
# UEFI interfaces its convention is the standard AAPCS64, with x18 left alone), linked by
# lld-link into PE32+ images (UefiToolchain.cmake).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(UEFI_TARGET aarch64-unknown-windows)
set(UEFI_MACHINE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/UefiToolchain.cmake)
