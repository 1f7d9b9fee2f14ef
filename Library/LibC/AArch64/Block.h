/** @file
  Sixteen-byte blocks for the AArch64 byte and string routines, in the compiler's generic vector
  types: for AArch64 each operation below is one NEON (ASIMD) instruction, which UEFI leaves
  enabled for boot-service code. Nothing here names an instruction, so the same source also
  builds for the host, where the tests run it.

  A ranged routine loads only blocks that lie wholly inside its range. A string routine may load
  the whole aligned block that holds a byte it is entitled to read, so it reads past the
  terminator only within the terminator's own block, which never crosses a page; such routines
  are marked READS_WHOLE_BLOCKS, because a sanitizer build would take those bytes for an
  overrun.
**/
#pragma once

#include "Bytes.h"

#define READS_WHOLE_BLOCKS  __attribute__ ((no_sanitize ("address")))

// Always inlined: the compiler inlines an ordinary function only into callers of the same
// sanitizer attributes, so a READS_WHOLE_BLOCKS routine would call a checked copy instead.
#define BLOCK_INLINE  __attribute__ ((always_inline)) static inline

namespace LibC {
typedef UINT8   VECTOR __attribute__ ((vector_size (16)));
typedef UINT8   UNALIGNED_VECTOR __attribute__ ((vector_size (16), aligned (1), may_alias));
typedef UINT16  HALF_WORDS __attribute__ ((vector_size (16)));
typedef UINT8   NIBBLES __attribute__ ((vector_size (8)));

constexpr UINTN  kVectorBytes = 16;

BLOCK_INLINE VECTOR
LoadVector (
  const VOID  *Address
  )
{
  return *(const UNALIGNED_VECTOR *)Address;
}

// A 16-byte aligned address.
BLOCK_INLINE VECTOR
LoadAlignedVector (
  const VOID  *Address
  )
{
  return *(const VECTOR *)Address;
}

BLOCK_INLINE VOID
StoreVector (
  VOID    *Address,
  VECTOR  Value
  )
{
  *(UNALIGNED_VECTOR *)Address = Value;
}

BLOCK_INLINE VECTOR
SplatVector (
  UINT8  Value
  )
{
  return (VECTOR) {} + Value;
}

// 0xFF in each byte where First and Second are equal, 0 elsewhere.
BLOCK_INLINE VECTOR
EqualBytes (
  VECTOR  First,
  VECTOR  Second
  )
{
  return (VECTOR)(First == Second);
}

//
// Four bits per byte of Marks (each 0 or 0xFF): byte k's at bits 4k to 4k + 3. One narrowing
// shift (shrn) does it, where SSE2 has its move mask; the first marked byte is the lowest set bit
// divided by 4, the last the highest.
//
BLOCK_INLINE UINT64
MarkedNibbles (
  VECTOR  Marks
  )
{
  return (UINT64)__builtin_convertvector ((HALF_WORDS)Marks >> 4, NIBBLES);
}

// The aligned block holding Address.
BLOCK_INLINE const UINT8 *
AlignedBlockOf (
  const VOID  *Address
  )
{
  return (const UINT8 *)((UINTN)Address & ~(kVectorBytes - 1));
}

//
// Count bytes of Byte at Bytes, for memset and ZeroBytes: for 16 bytes or more, blocks upward
// and one last block that ends with the range (overlapping the one before it does no harm);
// for fewer, two words that may overlap, or single bytes.
//
static inline VOID
FillRange (
  UINT8  *Bytes,
  UINTN  Count,
  UINT8  Byte
  )
{
  if (Count >= kVectorBytes) {
    VECTOR  Fill   = SplatVector (Byte);
    UINT8   *Last  = Bytes + Count - kVectorBytes;
    UINT8   *Block = Bytes;

    for ( ; Block + 4 * kVectorBytes <= Last; Block += 4 * kVectorBytes) {
      StoreVector (Block, Fill);
      StoreVector (Block + kVectorBytes, Fill);
      StoreVector (Block + 2 * kVectorBytes, Fill);
      StoreVector (Block + 3 * kVectorBytes, Fill);
    }

    for ( ; Block < Last; Block += kVectorBytes) {
      StoreVector (Block, Fill);
    }

    StoreVector (Last, Fill);
  } else if (Count >= 8) {
    UINT64  Word = 0x0101010101010101ULL * Byte;

    *(UNALIGNED_UINT64 *)Bytes               = Word;
    *(UNALIGNED_UINT64 *)(Bytes + Count - 8) = Word;
  } else {
    #pragma clang loop vectorize(disable) unroll(disable)
    for (UINTN Index = 0; Index < Count; Index++) {
      Bytes[Index] = Byte;
    }
  }
}
} // namespace LibC
