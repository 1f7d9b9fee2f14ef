/** @file
  The firmware self-test: what its parts share.
**/
#pragma once

#include "Check.h"
#include <FirmwareTables.h>

// The host's clock in seconds since 1970, as the runner wrote it on the volume; -1 if absent.
extern INT64  gHostTime;

//
// The groups of checks on the imported routines, each calling them by their C names.
//
VOID
CheckStubs (
  VOID
  );

VOID
CheckHeap (
  VOID
  );

VOID
CheckStrings (
  VOID
  );

VOID
CheckClasses (
  VOID
  );

VOID
CheckTime (
  VOID
  );

VOID
CheckInet (
  VOID
  );

VOID
CheckSort (
  VOID
  );

//
// Resolves a region whose row 1 has its slot on the GUID both rows name, runs Unload (which
// unloads libcDLL), and checks that both slots were cleared; then releases the region.
//
VOID
CheckSlotOnItsGuidAcrossUnload (
  VOID (*Unload)(VOID)
  );

// The import library's own routines, which need no export.
VOID
CheckJumps (
  VOID
  );

VOID
CheckMath (
  VOID
  );

VOID
CheckStackProbes (
  VOID
  );

// Sizes no object can have, spread over [2^63 - 16, 2^64 - 1]: every size of the range's first
// 4 KiB and last 8 KiB (where a pool that rounds the request wraps it), and steps of 2^53 between.
constexpr UINTN  kUnservableSizeCount = 4112 + 8192 + 1024;

UINT64
UnservableSize (
  UINTN  Index
  );

// A heap block's header: the bytes 'c' 'm' 'h' 'd', then the requested size at block - 8.
BOOLEAN
HasHeapHeader (
  const VOID  *Block,
  UINT64      Size
  );
