# PE32+ UEFI images built with the x86_64-uefi.cmake toolchain (clang for x86-64 Windows,
# lld-link). Used by this project's firmware build and installed with the SDK.
#
#   add_uefi_image(NAME SUBSYSTEM [ENTRY symbol] SOURCES...)
#     An image NAME.efi for the EFI subsystem SUBSYSTEM (efi_application,
#     efi_boot_service_driver, efi_runtime_driver), entered at ENTRY (default ImageEntry, which
#     must be EFIAPI and extern "C"). It links no library of its own: nothing the compiler
#     might call is resolved from outside the image.
#
#   UEFI_IMAGE_COMPILE_OPTIONS
#     What every such image is compiled with; a project may append its own options to it before
#     it adds its images.
include_guard(GLOBAL)

# Freestanding code; no red zone (firmware interrupts run on the same stack), no stack probes
# (there is no __chkstk), no unwind tables, and in C++ neither exceptions nor RTTI.
set(UEFI_IMAGE_COMPILE_OPTIONS
  -ffreestanding -mno-red-zone -mno-stack-arg-probe -fno-asynchronous-unwind-tables
  "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti>")

function(add_uefi_image Name Subsystem)
  cmake_parse_arguments(PARSE_ARGV 2 IMAGE "" "ENTRY" "")
  if(NOT IMAGE_ENTRY)
    set(IMAGE_ENTRY ImageEntry)
  endif()
  if(NOT CMAKE_LINKER MATCHES "lld-link")
    message(FATAL_ERROR "add_uefi_image(${Name}): configure with the UEFI toolchain file "
      "(-DCMAKE_TOOLCHAIN_FILE=.../x86_64-uefi.cmake); the linker is \"${CMAKE_LINKER}\"")
  endif()
  add_executable(${Name} ${IMAGE_UNPARSED_ARGUMENTS})
  set_property(GLOBAL APPEND PROPERTY LIBCDLL_UEFI_IMAGES ${Name})
  set_target_properties(${Name} PROPERTIES SUFFIX .efi)
  target_compile_options(${Name} PRIVATE ${UEFI_IMAGE_COMPILE_OPTIONS})
  target_link_options(${Name} PRIVATE
    /subsystem:${Subsystem} /entry:${IMAGE_ENTRY} /nodefaultlib /machine:x64
    /opt:ref /opt:icf /filealign:512 /debug:none /merge:.rdata=.text)
endfunction()
