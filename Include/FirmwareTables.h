/** @file
  What an image captures from the firmware at entry, for the code that needs it later: defined
  here once for every image that includes this, and set by CaptureFirmwareTables.
**/
#pragma once

#include "Uefi.h"

inline EFI_HANDLE            gImageHandle;
inline EFI_SYSTEM_TABLE      *gST;
inline EFI_BOOT_SERVICES     *gBS;    // pool memory, protocols
inline EFI_RUNTIME_SERVICES  *gRT;    // the real-time clock, variables

// At image entry, before any code that uses the tables runs.
inline VOID
CaptureFirmwareTables (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  gImageHandle = ImageHandle;
  gST          = SystemTable;
  gBS          = SystemTable->BootServices;
  gRT          = SystemTable->RuntimeServices;
}
