# The libcDLL SDK, as installed by `cmake --install`: find_package(libcDLL CONFIG) in a project
# configured with the toolchain file installed beside this one:
#
#   cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=<prefix>/lib/cmake/libcDLL/x86_64-uefi.cmake \
#         -DCMAKE_PREFIX_PATH=<prefix>
#
# It provides
#   libcDLL::DllImport      the import library (link it in place of a C library) with the C header
#                           set (string.h, stdlib.h, time.h, ...) and DllImport.h on its include
#                           path
#   libcDLL_add_application(NAME [ENTRY symbol] [SIGN_KEY key.pem SIGN_CERT cert.pem] SOURCES...)
#                           a UEFI application NAME.efi from C and C++ sources, linked with the
#                           import library; with SIGN_KEY and SIGN_CERT also NAME.signed.efi,
#                           signed for Secure Boot (sbsign) and checked (sbverify)
#   add_uefi_image, uefi_sign_image   the functions underneath (UefiImage.cmake, UefiSigning.cmake)
#   libcDLL_DRIVER, libcDLL_PROVIDER  the installed images libcDLL.efi and DllLink.efi
#   libcDLL_TOOLCHAIN_FILE            the toolchain file above
get_filename_component(_libcDLL_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

include(${CMAKE_CURRENT_LIST_DIR}/libcDLLTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/UefiImage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/UefiSigning.cmake)

set(libcDLL_DRIVER ${_libcDLL_prefix}/lib/libcDLL/libcDLL.efi)
set(libcDLL_PROVIDER ${_libcDLL_prefix}/lib/libcDLL/DllLink.efi)
set(libcDLL_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/x86_64-uefi.cmake)
unset(_libcDLL_prefix)

function(libcDLL_add_application Name)
  cmake_parse_arguments(PARSE_ARGV 1 APP "" "ENTRY;SIGN_KEY;SIGN_CERT" "")
  if(APP_ENTRY)
    set(Entry ENTRY ${APP_ENTRY})
  endif()
  add_uefi_image(${Name} efi_application ${Entry} ${APP_UNPARSED_ARGUMENTS})
  # An application seeds no stack-protector guard, so it is built without the protector.
  target_compile_options(${Name} PRIVATE -fno-stack-protector)
  target_link_libraries(${Name} PRIVATE libcDLL::DllImport)
  if(APP_SIGN_KEY OR APP_SIGN_CERT)
    uefi_sign_image(${Name} KEY ${APP_SIGN_KEY} CERT ${APP_SIGN_CERT})
  endif()
endfunction()
