/** @file
  Code built with stack probes, as an importer's may be: a frame of 40 KiB makes the compiler
  call __chkstk (the companion's) before it takes the room. The probe must touch the pages and
  change nothing the caller keeps.
**/
#include "SelfTest.h"

// Fills and sums a 40 KiB frame, after the probe.
static __attribute__ ((noinline)) UINT64
LargeFrame (
  UINT32  Seed
  )
{
  volatile UINT8  Room[40 * 1024];
  UINT64          Sum = 0;

  for (UINTN Index = 0; Index < sizeof Room; Index++) {
    Room[Index] = (UINT8)(Seed + Index);
  }

  for (UINTN Index = 0; Index < sizeof Room; Index += 4093) {
    Sum += Room[Index];
  }

  return Sum;
}

VOID
CheckStackProbes (
  VOID
  )
{
  UINT64  Expected = 0;

  for (UINTN Index = 0; Index < 40 * 1024; Index += 4093) {
    Expected += (UINT8)(7 + Index);
  }

  CheckEqual ((INT64)LargeFrame (7), (INT64)Expected, "a 40 KiB frame behind __chkstk");
}
