/** @file
  The heap's internals: the header in front of every block, and the firmware pool beneath it.
  Every block is one pool allocation of its size + 16 bytes; the caller's address is the pool
  address + 16.
**/
#pragma once

#include <Uefi.h>

namespace LibC {
struct HEAP_BLOCK_HEADER {
  UINT32    Signature;    // kHeapBlockSignature, written at allocation and never checked
  UINT8     Reserved[4];  // never written: holds whatever the pool returned
  UINT64    Size;         // the byte count the caller asked for, header not included
};

static_assert (sizeof (HEAP_BLOCK_HEADER) == 16, "HEAP_BLOCK_HEADER is 16 bytes");
static_assert (__builtin_offsetof (HEAP_BLOCK_HEADER, Size) == 8, "HEAP_BLOCK_HEADER layout");

// The bytes 'c' 'm' 'h' 'd' in memory order.
constexpr UINT32  kHeapBlockSignature = 0x64686D63;

// Size bytes of EfiBootServicesData pool, or NULL on any error status.
VOID *
PoolAllocate (
  UINTN  Size
  );

// Hands Buffer back to the pool; the status is ignored.
VOID
PoolFree (
  VOID  *Buffer
  );
} // namespace LibC
