# Signing UEFI images for Secure Boot with sbsign (Debian: sbsigntool), checked with sbverify.
#
#   uefi_sign_image(TARGET KEY key.pem CERT cert.pem [SUFFIX .signed] [DEPENDS files-or-targets...])
#     Signs the image TARGET builds into <name><SUFFIX>.efi beside it (default suffix ".signed")
#     and verifies the result against CERT; the unsigned image stays as it is. KEY is an
#     unencrypted PEM private key, CERT its PEM certificate. Built by default (ALL), again
#     whenever the image, KEY or CERT changes; building the image alone removes the copy.
#
#   uefi_signing_status(KEY CERT SUFFIX DIRS)
#     Says at configure whether images get signed copies <name><SUFFIX>.efi: with which key and
#     certificate (and its subject), or that they do not, given KEY and CERT ("" for none).
#     When they do not, the copies an earlier configuration left in the folders DIRS are
#     removed, so that none older than its image stays where a signed copy is looked for.
#
#   uefi_ovmf_test_key(KEY_VAR CERT_VAR)
#     The test key Debian's ovmf package ships for the Secure Boot variable store
#     OVMF_VARS_4M.snakeoil.fd: its private key is decrypted into the build tree at build time
#     (target uefi-ovmf-test-key), never into the sources. Sets KEY_VAR to the decrypted key and
#     CERT_VAR to the certificate, or both to "" when the package or openssl is missing.
include_guard(GLOBAL)

set(UEFI_SIGNING_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/SignImage.cmake)

function(uefi_sign_image Target)
  cmake_parse_arguments(PARSE_ARGV 1 SIGN "" "KEY;CERT;SUFFIX" "DEPENDS")
  if(NOT SIGN_KEY OR NOT SIGN_CERT)
    message(FATAL_ERROR "uefi_sign_image(${Target}): KEY and CERT are both needed")
  endif()
  if(NOT DEFINED SIGN_SUFFIX)
    set(SIGN_SUFFIX .signed)
  endif()
  find_program(UEFI_SBSIGN sbsign)
  find_program(UEFI_SBVERIFY sbverify)
  if(NOT UEFI_SBSIGN OR NOT UEFI_SBVERIFY)
    message(FATAL_ERROR "uefi_sign_image: sbsign and sbverify are missing (Debian package sbsigntool)")
  endif()

  # Where the image is built (an output may not name it by generator expression).
  get_target_property(Dir ${Target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT Dir)
    get_target_property(Dir ${Target} BINARY_DIR)
  endif()
  get_target_property(Name ${Target} OUTPUT_NAME)
  if(NOT Name)
    set(Name ${Target})
  endif()
  get_target_property(Extension ${Target} SUFFIX)
  if(NOT Extension)
    set(Extension ${CMAKE_EXECUTABLE_SUFFIX})
  endif()
  set(Output ${Dir}/${Name}${SIGN_SUFFIX}${Extension})
  # A build of the image alone removes its signed copy, which the next build of the copy makes
  # again: a copy is never older than its image.
  add_custom_command(TARGET ${Target} POST_BUILD COMMAND ${CMAKE_COMMAND} -E rm -f ${Output} VERBATIM)
  add_custom_command(OUTPUT ${Output}
    COMMAND ${CMAKE_COMMAND} -DSBSIGN=${UEFI_SBSIGN} -DSBVERIFY=${UEFI_SBVERIFY}
            -DKEY=${SIGN_KEY} -DCERT=${SIGN_CERT} -DINPUT=$<TARGET_FILE:${Target}> -DOUTPUT=${Output}
            -P ${UEFI_SIGNING_SCRIPT}
    DEPENDS ${Target} $<TARGET_FILE:${Target}> ${SIGN_KEY} ${SIGN_CERT} ${SIGN_DEPENDS} ${UEFI_SIGNING_SCRIPT}
    COMMENT "Signing ${Target} as ${Target}${SIGN_SUFFIX}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "${SIGN_SUFFIX}" Tag)
  add_custom_target(${Target}${Tag} ALL DEPENDS ${Output})
endfunction()

function(uefi_signing_status Key Cert Suffix Dirs)
  if(Key AND Cert)
    find_program(UEFI_OPENSSL openssl)
    set(Subject "")
    if(UEFI_OPENSSL)
      execute_process(COMMAND ${UEFI_OPENSSL} x509 -in ${Cert} -noout -subject -nameopt utf8,sep_comma_plus
        OUTPUT_VARIABLE Subject ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      string(REGEX REPLACE "^subject=" " (" Subject "${Subject}")
      if(Subject)
        string(APPEND Subject ")")
      endif()
    endif()
    message(STATUS "Signing: on: every image also as <image>${Suffix}.efi, key ${Key}, certificate ${Cert}${Subject}")
    return()
  endif()
  set(Stale "")
  foreach(Dir IN LISTS Dirs)
    file(GLOB Found ${Dir}/*${Suffix}.efi)
    list(APPEND Stale ${Found})
  endforeach()
  if(Stale)
    file(REMOVE ${Stale})
    list(LENGTH Stale Count)
    message(STATUS "Signing: off (no key and certificate): removed ${Count} <image>${Suffix}.efi of an earlier configuration")
  else()
    message(STATUS "Signing: off: no <image>${Suffix}.efi (a key and certificate turn it on)")
  endif()
endfunction()

function(uefi_ovmf_test_key KeyVar CertVar)
  set(Encrypted /usr/share/ovmf/PkKek-1-snakeoil.key)
  set(Certificate /usr/share/ovmf/PkKek-1-snakeoil.pem)
  find_program(UEFI_OPENSSL openssl)
  if(NOT EXISTS ${Encrypted} OR NOT EXISTS ${Certificate} OR NOT UEFI_OPENSSL)
    set(${KeyVar} "" PARENT_SCOPE)
    set(${CertVar} "" PARENT_SCOPE)
    return()
  endif()

  # The package's README.Debian gives the passphrase; the key signs for that test store only.
  set(Key ${CMAKE_BINARY_DIR}/ovmf-test-key/PkKek-1-snakeoil.key)
  if(NOT TARGET uefi-ovmf-test-key)
    add_custom_command(OUTPUT ${Key}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/ovmf-test-key
      COMMAND ${UEFI_OPENSSL} rsa -in ${Encrypted} -passin pass:snakeoil -out ${Key}
      DEPENDS ${Encrypted}
      COMMENT "Decrypting the ovmf test key into the build tree"
      VERBATIM)
    add_custom_target(uefi-ovmf-test-key DEPENDS ${Key})
  endif()
  set(${KeyVar} ${Key} PARENT_SCOPE)
  set(${CertVar} ${Certificate} PARENT_SCOPE)
endfunction()
