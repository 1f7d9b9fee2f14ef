/** @file
  What the driver captures from the firmware at entry, for the routines that need it later, and
  the stack-protection guard those routines' frames are checked against.
**/
#pragma once

#include <Uefi.h>

extern EFI_HANDLE            gImageHandle;
extern EFI_SYSTEM_TABLE      *gST;
extern EFI_BOOT_SERVICES     *gBS;    // pool memory
extern EFI_RUNTIME_SERVICES  *gRT;    // the real-time clock

//
// The guard is the very cookie the compiler's stack protector compares frames against: the
// firmware build uses the Microsoft scheme (__security_cookie, __security_check_cookie), the host
// build -mstack-protector-guard=global (__stack_chk_guard, __stack_chk_fail).
//
#if defined (_WIN32)
extern "C" UINT64  gStackGuard __asm__ ("__security_cookie");
#else
extern "C" UINT64  gStackGuard __asm__ ("__stack_chk_guard");
#endif
