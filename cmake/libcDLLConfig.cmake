# The libcDLL SDK, as installed by `cmake --install`: find_package(libcDLL CONFIG) in a project
# configured with one of the toolchain files installed beside this one, x86_64-uefi.cmake or
# aarch64-uefi.cmake; the toolchain's processor picks the images and the import library:
#
#   cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=<prefix>/lib/cmake/libcDLL/x86_64-uefi.cmake \
#         -DCMAKE_PREFIX_PATH=<prefix>
#
# x86-64's are in <prefix>/lib/libcDLL/, AArch64's in <prefix>/lib/libcDLL/aarch64/. It provides
#   libcDLL::DllImport      the import library (link it in place of a C library) with the C header
#                           set (string.h, stdlib.h, time.h, ...) and DllImport.h on its include
#                           path, and the compile options code built for it needs (freestanding,
#                           no red zone, no stack probes or protector, no _WIN32, _WIN64 or
#                           _MSC_VER, an undeclared call an error in C), so that a plain
#                           add_library that links it is compiled as image code must be
#   libcDLL_add_application(NAME [ENTRY symbol] [VERSION major.minor]
#                           [SIGN_KEY key.pem SIGN_CERT cert.pem] SOURCES...)
#                           a UEFI application NAME.efi from C and C++ sources, linked with the
#                           import library; with SIGN_KEY and SIGN_CERT also NAME.signed.efi,
#                           signed for Secure Boot (sbsign) and checked (sbverify). Its PE image
#                           version is VERSION, or else the project's major.minor.
#   libcDLL_VERSION         the SDK's version (from libcDLLConfigVersion.cmake)
#   add_uefi_image, uefi_sign_image   the functions underneath (UefiImage.cmake, UefiSigning.cmake)
#   libcDLL_DRIVER, libcDLL_PROVIDER  the installed images libcDLL.efi and DllLink.efi
#   libcDLL_TOOLCHAIN_FILE            the toolchain file of the processor
get_filename_component(_libcDLL_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(_libcDLL_arch aarch64)
  set(_libcDLL_images ${_libcDLL_prefix}/lib/libcDLL/aarch64)
  set(_libcDLL_targets ${CMAKE_CURRENT_LIST_DIR}/libcDLLAArch64Targets.cmake)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL x86_64)
  set(_libcDLL_arch x86_64)
  set(_libcDLL_images ${_libcDLL_prefix}/lib/libcDLL)
  set(_libcDLL_targets ${CMAKE_CURRENT_LIST_DIR}/libcDLLTargets.cmake)
else()
  set(libcDLL_FOUND FALSE)
  set(libcDLL_NOT_FOUND_MESSAGE "libcDLL is built for x86-64 and AArch64 UEFI: configure with "
    "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/x86_64-uefi.cmake or aarch64-uefi.cmake "
    "(the processor is \"${CMAKE_SYSTEM_PROCESSOR}\")")
  return()
endif()
if(NOT EXISTS ${_libcDLL_targets})
  set(libcDLL_FOUND FALSE)
  set(libcDLL_NOT_FOUND_MESSAGE "this libcDLL SDK has no ${_libcDLL_arch} import library (${_libcDLL_targets} is missing)")
  return()
endif()

include(${_libcDLL_targets})
include(${CMAKE_CURRENT_LIST_DIR}/UefiImage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/UefiSigning.cmake)

set(libcDLL_DRIVER ${_libcDLL_images}/libcDLL.efi)
set(libcDLL_PROVIDER ${_libcDLL_images}/DllLink.efi)
set(libcDLL_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/${_libcDLL_arch}-uefi.cmake)
unset(_libcDLL_prefix)
unset(_libcDLL_arch)
unset(_libcDLL_images)
unset(_libcDLL_targets)

function(libcDLL_add_application Name)
  cmake_parse_arguments(PARSE_ARGV 1 APP "" "ENTRY;SIGN_KEY;SIGN_CERT;VERSION" "")
  if(APP_ENTRY)
    set(Entry ENTRY ${APP_ENTRY})
  endif()
  if(APP_VERSION)
    set(Version VERSION ${APP_VERSION})
  endif()
  add_uefi_image(${Name} efi_application ${Entry} ${Version} ${APP_UNPARSED_ARGUMENTS})
  target_link_libraries(${Name} PRIVATE libcDLL::DllImport)
  if(APP_SIGN_KEY OR APP_SIGN_CERT)
    uefi_sign_image(${Name} KEY ${APP_SIGN_KEY} CERT ${APP_SIGN_CERT})
  endif()
endfunction()
