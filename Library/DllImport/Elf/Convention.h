/** @file
  The import library's gnu-efi build (ELF objects, for images linked as gnu-efi links them, then
  converted to PE32+): every C name, the companion's and the thunks' alike, follows the ELF
  platform's (System V) calling convention, the one gnu-efi code and its compiler's own calls
  of memcpy and memset use. Only the interfaces of the firmware and of the provider keep the
  UEFI convention.

  Included ahead of every source of that build, and only there: the firmware's interfaces are
  declared here while EFIAPI is the UEFI convention; from then on EFIAPI, which the companion's
  routines and the driver's names carry, is the platform's own. Every header that declares an
  interface the firmware or the provider implements belongs in the list below, before the
  switch (the test ImportLibraryConvention.GnuEfi holds the build to it). A routine the firmware calls back is marked DLL_IMPORT_FIRMWARE_API, which stays the
  UEFI convention: given to the firmware with the platform's, it would not compile.
**/
#pragma once

#include <Uefi.h>
#include <libcDLL.h>
#include <SimpleFileSystem.h>
#include <SimpleTextInput.h>

#undef EFIAPI
#define EFIAPI
#define DLL_IMPORT_FIRMWARE_API  __attribute__ ((ms_abi))
