/** @file
  The processor's free-running counter, read once at entry to seed the stack guard.
**/
#pragma once

#include <Uefi.h>

static inline UINT64
ReadCycleCounter (
  VOID
  )
{
#if defined (__aarch64__)
  UINT64  Count;

  // The generic timer's virtual count: always running, and readable at the level UEFI runs at.
  __asm__ __volatile__ ("mrs %0, cntvct_el0" : "=r" (Count));
  return Count;
#else
  return __builtin_ia32_rdtsc ();
#endif
}
