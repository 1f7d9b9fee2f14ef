/** @file
  x86-64's block primitives (Blocks.h lists them), in SSE2, which every x64 processor has and
  boot-service drivers may use: the move mask gives one bit a byte, so a line is four blocks,
  and the string instructions copy and fill long ranges. The SSE4.2 variant's own code
  (SpanVariant.h, chosen by Variant.h) uses SSSE3, SSE4.1 and SSE4.2 as well, in functions
  marked SSE42_TARGET alone; the rest of the image stays SSE2. All in legacy encodings: nothing
  enables AVX. The intrinsics are the compiler's own, not a library's.
**/
#pragma once

#include <nmmintrin.h>

#define SSE42_TARGET  __attribute__ ((target ("sse4.2")))

namespace LibC {
typedef __m128i  BLOCK;
typedef UINT32   BLOCK_MASK;

constexpr UINTN       kMaskBits  = 1;
constexpr BLOCK_MASK  kFullMask  = 0xFFFF;
constexpr UINTN       kLineBytes = 4 * kBlockBytes;

BLOCK_INLINE BLOCK
LoadBlock (
  const VOID  *Address
  )
{
  return _mm_loadu_si128 ((const BLOCK *)Address);
}

BLOCK_INLINE BLOCK
LoadAlignedBlock (
  const VOID  *Address
  )
{
  return _mm_load_si128 ((const BLOCK *)Address);
}

BLOCK_INLINE VOID
StoreBlock (
  VOID   *Address,
  BLOCK  Value
  )
{
  _mm_storeu_si128 ((BLOCK *)Address, Value);
}

BLOCK_INLINE VOID
StoreAlignedBlock (
  VOID   *Address,
  BLOCK  Value
  )
{
  _mm_store_si128 ((BLOCK *)Address, Value);
}

BLOCK_INLINE BLOCK
SplatByte (
  UINT8  Value
  )
{
  return _mm_set1_epi8 ((CHAR8)Value);
}

// The byte-wise operations of Blocks.h, one SSE2 instruction each.
#define BYTE_OPERATION(Name, Intrinsic) \
  BLOCK_INLINE BLOCK Name (BLOCK First, BLOCK Second) { return Intrinsic (First, Second); }

BYTE_OPERATION (EqualBytes, _mm_cmpeq_epi8)
BYTE_OPERATION (LowerBytes, _mm_min_epu8)
BYTE_OPERATION (AddBytes, _mm_add_epi8)
BYTE_OPERATION (SubBytes, _mm_sub_epi8)
#undef BYTE_OPERATION

BLOCK_INLINE BLOCK
SignedLessBytes (
  BLOCK  First,
  BLOCK  Second
  )
{
  return _mm_cmpgt_epi8 (Second, First);
}

// Bit k set where byte k of Block has its top bit set: marks where its bytes are 0 or 0xFF.
BLOCK_INLINE BLOCK_MASK
Marks (
  BLOCK  Block
  )
{
  return (UINT32)_mm_movemask_epi8 (Block);
}

BLOCK_INLINE UINT32
ByteBits (
  BLOCK  Block
  )
{
  return Marks (Block);
}

// Byte k of Table at each byte k of Indices, 0 where an index has its top bit set (pshufb): the
// SSE4.2 variant's alone.
SSE42_TARGET BLOCK_INLINE BLOCK
LookUpBytes (
  BLOCK  Table,
  BLOCK  Indices
  )
{
  return _mm_shuffle_epi8 (Table, Indices);
}

//
// Which of the shared routines' longer paths pay for their code here. kCompareRounds: strcmp
// and strncasecmp compare the first 16 bytes of strings that start near the end of a block at
// once, then go by rounds that suit how the two strings' blocks lie to each other; else a
// block at a time, testing the rest of the second string's block before each load. kSetRuns:
// a span of strspn or strcspn that runs long tests the set as runs of values, 16 bytes at once;
// else it goes by the set's table to the end.
//
constexpr BOOLEAN  kCompareRounds = TRUE;
constexpr BOOLEAN  kSetRuns       = TRUE;

//
// From this length on, the string instructions copy (rep movsb) and fill (rep stosb) faster
// than a loop of blocks can. They go in ascending order: the direction flag is clear at every
// call, in the UEFI calling convention as in the host's. A store into bytes one just wrote waits
// until it is done, so none is followed by one. AddressSanitizer cannot see the bytes an inline
// string instruction touches, so under it every length takes the block loops.
//
#if __has_feature (address_sanitizer)
constexpr UINTN  kStringInstructionBytes = ~(UINTN)0;
constexpr UINTN  kOverlappingStringBytes = ~(UINTN)0;
#else
constexpr UINTN  kStringInstructionBytes = 4096;

//
// A forward copy whose source lies a little above its destination runs slower through the
// string instruction than through blocks, up to about this length.
//
constexpr UINTN  kOverlappingStringBytes = 16384;
#endif

//
// The first Length - 16 bytes of an ascending copy of Length, Destination and Source moved past
// them; FALSE, with nothing done, where blocks do better. Apart: the ranges do not overlap.
//
BLOCK_INLINE BOOLEAN
StringCopy (
  UINT8        *&Destination,
  const UINT8  *&Source,
  UINTN        Length,
  BOOLEAN      Apart
  )
{
  if ((Length < kStringInstructionBytes) || (!Apart && (Length < kOverlappingStringBytes))) {
    return FALSE;
  }

  UINTN  Middle = Length - kBlockBytes;

  // RDI and RSI are swapped in and back out around the instruction: the UEFI convention has a
  // routine keep them, and naming them as operands would make the compiler save them on entry,
  // for the short copies too.
  __asm__ __volatile__ (
    "xchgq %0, %%rdi\n\t"
    "xchgq %1, %%rsi\n\t"
    "rep movsb\n\t"
    "xchgq %0, %%rdi\n\t"
    "xchgq %1, %%rsi"
    : "+a" (Destination), "+d" (Source), "+c" (Middle) : : "memory");
  return TRUE;
}

// Count bytes of Byte at Bytes, for a fill of Total bytes; FALSE, with nothing done, where
// blocks do better.
BLOCK_INLINE BOOLEAN
StringFill (
  UINT8   *Bytes,
  UINTN   Count,
  UINTN   Total,
  UINT8   Byte
  )
{
  if (Total >= kStringInstructionBytes) {
    __asm__ __volatile__ ("rep stosb" : "+D" (Bytes), "+c" (Count) : "a" (Byte) : "memory");
    return TRUE;
  }

  return FALSE;
}
} // namespace LibC
