/** @file
  Sixteen-byte blocks in SSE2 registers, for the byte and string routines. SSE2 is part of every
  x64 processor and usable in boot-service drivers; the intrinsics are the compiler's own, not a
  library's.

  A ranged routine loads only blocks that lie wholly inside its range. A string routine may load
  the whole aligned 64-byte line that holds a byte it is entitled to read, so it reads past the
  terminator only within the terminator's own line, which never crosses a page; such routines
  are marked NO_ADDRESS_CHECK, because the sanitizer build would take those bytes for an
  overrun. A line is four blocks, tested at once.
**/
#pragma once

#include <Uefi.h>
#include <nmmintrin.h>

#define NO_ADDRESS_CHECK  __attribute__ ((no_sanitize ("address")))

//
// The code of the SSE4.2 variant (ProcessorVariant.h): SSSE3, SSE4.1 and SSE4.2 besides SSE2, in
// legacy encodings (nothing enables AVX). Only functions with this attribute may use them; the
// rest of the image stays SSE2.
//
#define SSE42_TARGET  __attribute__ ((target ("sse4.2")))

// Always inlined: the compiler inlines an ordinary function only into callers of the same
// sanitizer attributes, so a NO_ADDRESS_CHECK routine would call a checked copy instead.
#define VECTOR_INLINE  __attribute__ ((always_inline)) inline

namespace LibC {
typedef __m128i  BLOCK;

constexpr UINTN  kBlockBytes = 16;
constexpr UINTN  kLineBytes  = 4 * kBlockBytes;

//
// From this length on, the processor's string instructions copy (rep movsb) and fill (rep stosq)
// faster than a loop of blocks can. They go in ascending order: the direction flag is clear at
// every call, in the UEFI calling convention as in the host's. A store into bytes one just wrote
// waits until it is done, so none is followed by one. AddressSanitizer cannot see the bytes an
// inline string instruction touches, so under it every length takes the block loops.
//
#if __has_feature (address_sanitizer)
constexpr UINTN  kStringInstructionBytes = ~(UINTN)0;
#else
constexpr UINTN  kStringInstructionBytes = 4096;
#endif

// Any address.
VECTOR_INLINE BLOCK
LoadBlock (
  const VOID  *Address
  )
{
  return _mm_loadu_si128 ((const BLOCK *)Address);
}

// A 16-byte aligned address.
VECTOR_INLINE BLOCK
LoadAlignedBlock (
  const VOID  *Address
  )
{
  return _mm_load_si128 ((const BLOCK *)Address);
}

VECTOR_INLINE VOID
StoreBlock (
  VOID   *Address,
  BLOCK  Value
  )
{
  _mm_storeu_si128 ((BLOCK *)Address, Value);
}

// A 16-byte aligned address.
VECTOR_INLINE VOID
StoreAlignedBlock (
  VOID   *Address,
  BLOCK  Value
  )
{
  _mm_store_si128 ((BLOCK *)Address, Value);
}

// Value in all 16 bytes.
VECTOR_INLINE BLOCK
SplatByte (
  UINT8  Value
  )
{
  return _mm_set1_epi8 ((CHAR8)Value);
}

// Bit k set where byte k of First equals byte k of Second.
VECTOR_INLINE UINT32
EqualMask (
  BLOCK  First,
  BLOCK  Second
  )
{
  return (UINT32)_mm_movemask_epi8 (_mm_cmpeq_epi8 (First, Second));
}

// The aligned block holding Address.
VECTOR_INLINE const UINT8 *
AlignedBlockOf (
  const VOID  *Address
  )
{
  return (const UINT8 *)((UINTN)Address & ~(kBlockBytes - 1));
}

// The aligned line holding Address.
VECTOR_INLINE const UINT8 *
AlignedLineOf (
  const VOID  *Address
  )
{
  return (const UINT8 *)((UINTN)Address & ~(kLineBytes - 1));
}

// Bit k set where byte k of a line, held in four blocks from First on, has its top bit set.
VECTOR_INLINE UINT64
LineMask (
  BLOCK  First,
  BLOCK  Second,
  BLOCK  Third,
  BLOCK  Fourth
  )
{
  return (UINT64)(UINT32)_mm_movemask_epi8 (First) | ((UINT64)(UINT32)_mm_movemask_epi8 (Second) << 16) |
         ((UINT64)(UINT32)_mm_movemask_epi8 (Third) << 32) | ((UINT64)(UINT32)_mm_movemask_epi8 (Fourth) << 48);
}
} // namespace LibC
