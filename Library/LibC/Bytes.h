/** @file
  Byte primitives shared by the routines: copy, clear and compare. None is exported. Each
  settles its trivial cases (length 0, or the same address on both sides) before its work loop
  runs; callers rely on those outcomes.

  Lengths are byte counts.
**/
#pragma once

#include <Uefi.h>

namespace LibC {
// Words at any address, and allowed to alias any other type of access to the same bytes.
typedef UINT16 __attribute__ ((may_alias, aligned (1)))  UNALIGNED_UINT16;
typedef UINT32 __attribute__ ((may_alias, aligned (1)))  UNALIGNED_UINT32;
typedef UINT64 __attribute__ ((may_alias, aligned (1)))  UNALIGNED_UINT64;

//
// EFIAPI like the exported routines that call them: on the host, where the two conventions
// differ, a call from an EFIAPI routine into the host's would save and restore ten SSE
// registers around it, a cost the firmware never pays.
//

// Safe for overlapping ranges. Length 0, or Destination == Source: nothing is copied.
VOID *EFIAPI CopyBytes (VOID *Destination, const VOID *Source, UINTN Length);

// Length 0: nothing is written.
VOID *EFIAPI ZeroBytes (VOID *Buffer, UINTN Length);

// The first unequal pair's difference, each byte unsigned; 0 when all Length pairs are equal.
// Length 0, or First == Second: 0.
INTN EFIAPI CompareBytes (const VOID *First, const VOID *Second, UINTN Length);
} // namespace LibC
