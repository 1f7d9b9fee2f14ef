/** @file
  What an image captures from the firmware at entry, for the code that needs it later. The
  driver and the firmware self-test each define these once.
**/
#pragma once

#include "Uefi.h"

extern EFI_HANDLE            gImageHandle;
extern EFI_SYSTEM_TABLE      *gST;
extern EFI_BOOT_SERVICES     *gBS;    // pool memory
extern EFI_RUNTIME_SERVICES  *gRT;    // the real-time clock
