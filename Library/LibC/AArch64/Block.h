/** @file
  AArch64's block primitives (Blocks.h lists them): each generic vector operation is one NEON
  (ASIMD) instruction, which UEFI leaves enabled for boot-service code. NEON has no move mask; one
  narrowing shift (shrn) gives four bits a byte instead, so a line is one block. AArch64 has no
  string instructions; load and store pairs (ldp, stp) of the block loops move long ranges.
  Nothing here names an instruction, so the host builds these too, and its tests run them.
**/
#pragma once

namespace LibC {
typedef UINT8   BLOCK __attribute__ ((vector_size (16)));
typedef UINT8   UNALIGNED_BLOCK __attribute__ ((vector_size (16), aligned (1), may_alias));
typedef INT8    SIGNED_BLOCK __attribute__ ((vector_size (16)));
typedef UINT64  BLOCK_MASK;

constexpr UINTN       kMaskBits  = 4;
constexpr BLOCK_MASK  kFullMask  = ~(BLOCK_MASK)0;
constexpr UINTN       kLineBytes = kBlockBytes;

BLOCK_INLINE BLOCK
LoadBlock (
  const VOID  *Address
  )
{
  return *(const UNALIGNED_BLOCK *)Address;
}

BLOCK_INLINE BLOCK
LoadAlignedBlock (
  const VOID  *Address
  )
{
  return *(const BLOCK *)Address;
}

BLOCK_INLINE VOID
StoreBlock (
  VOID   *Address,
  BLOCK  Value
  )
{
  *(UNALIGNED_BLOCK *)Address = Value;
}

BLOCK_INLINE VOID
StoreAlignedBlock (
  VOID   *Address,
  BLOCK  Value
  )
{
  *(BLOCK *)Address = Value;
}

BLOCK_INLINE BLOCK
SplatByte (
  UINT8  Value
  )
{
  return (BLOCK) {} + Value;
}

// cmeq, cmgt, umin, add, sub.
BLOCK_INLINE BLOCK
EqualBytes (
  BLOCK  First,
  BLOCK  Second
  )
{
  return (BLOCK)(First == Second);
}

BLOCK_INLINE BLOCK
SignedLessBytes (
  BLOCK  First,
  BLOCK  Second
  )
{
  return (BLOCK)((SIGNED_BLOCK)First < (SIGNED_BLOCK)Second);
}

BLOCK_INLINE BLOCK
LowerBytes (
  BLOCK  First,
  BLOCK  Second
  )
{
  return First < Second ? First : Second;
}

BLOCK_INLINE BLOCK
AddBytes (
  BLOCK  First,
  BLOCK  Second
  )
{
  return First + Second;
}

BLOCK_INLINE BLOCK
SubBytes (
  BLOCK  First,
  BLOCK  Second
  )
{
  return First - Second;
}

// Bits 4k to 4k + 3 set where byte k of Block is 0xFF, clear where it is 0.
BLOCK_INLINE BLOCK_MASK
Marks (
  BLOCK  Block
  )
{
  typedef UINT16  HALF_WORDS __attribute__ ((vector_size (16)));
  typedef UINT8   NIBBLES __attribute__ ((vector_size (8)));

  return (UINT64)__builtin_convertvector ((HALF_WORDS)Block >> 4, NIBBLES);
}

//
// Bit k set where byte k of Block has its top bit set: each half's top bits gathered by one
// multiplication each.
//
BLOCK_INLINE UINT32
ByteBits (
  BLOCK  Block
  )
{
  typedef UINT64  WORDS __attribute__ ((vector_size (16)));

  WORDS  Tops = ((WORDS)Block >> 7) & 0x0101010101010101ULL;

  return (UINT32)((Tops[0] * 0x0102040810204080ULL) >> 56) | (UINT32)(((Tops[1] * 0x0102040810204080ULL) >> 56) << 8);
}

//
// Which of the shared routines' longer paths pay for their code here. kCompareRounds: strcmp
// and strncasecmp compare the first 16 bytes of strings that start near the end of a block at
// once, then go by rounds that suit how the two strings' blocks lie to each other; else a
// block at a time, testing the rest of the second string's block before each load. kSetRuns:
// a span of strspn or strcspn that runs long tests the set as runs of values, 16 bytes at once;
// else it goes by the set's table to the end. On AArch64 neither does: its image stays small.
//
constexpr BOOLEAN  kCompareRounds = FALSE;
constexpr BOOLEAN  kSetRuns       = FALSE;

// No string instructions: the block loops move and fill every range.
template <typename... IGNORED>
BLOCK_INLINE BOOLEAN StringCopy (IGNORED &&...) { return FALSE; }

template <typename... IGNORED>
BLOCK_INLINE BOOLEAN StringFill (IGNORED &&...) { return FALSE; }
} // namespace LibC
