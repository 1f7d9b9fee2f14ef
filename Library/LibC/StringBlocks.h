/** @file
  Strings a block at a time, for String.cpp: scans that stop at the first marked byte of an
  aligned block, and the fills of memset. Each block is tested before the next is loaded, so a
  string is read past its terminator only within the terminator's block (Vector.h).
**/
#pragma once

#include "Bytes.h"
#include "Vector.h"

namespace LibC {
// The first aligned block after Block that holds Sought or NUL.
NO_ADDRESS_CHECK
static const UINT8 *EFIAPI
NextBlockWith (
  const UINT8  *Block,
  BLOCK        Sought
  )
{
  BLOCK  Zero = _mm_setzero_si128 ();
  BLOCK  Bytes;

  #pragma clang loop unroll_count(4)
  do {
    Block += kBlockBytes;
    Bytes  = LoadAlignedBlock (Block);
  } while (_mm_movemask_epi8 (_mm_or_si128 (_mm_cmpeq_epi8 (Bytes, Sought), _mm_cmpeq_epi8 (Bytes, Zero))) == 0);

  return Block;
}
//
// The first byte of String equal to Byte or NUL: where the lower of the byte and its XOR with
// Byte is 0, one comparison for both.
//
NO_ADDRESS_CHECK
static const UINT8 *EFIAPI
FirstByteOrNul (
  const CHAR8  *String,
  UINT8        Byte
  )
{
  BLOCK  Sought = SplatByte (Byte);
  auto   Stops  = [Sought](BLOCK Block) {
                    return EqualMask (_mm_min_epu8 (_mm_xor_si128 (Block, Sought), Block), _mm_setzero_si128 ());
                  };

  return FirstMarked<4>(String, Stops);
}

// The number of leading bytes of String equal to Byte, which is not NUL.
NO_ADDRESS_CHECK
static size_t EFIAPI
LeadingBytes (
  const CHAR8  *String,
  UINT8        Byte
  )
{
  BLOCK  Sought = SplatByte (Byte);
  auto   Others = [Sought](BLOCK Block) { return EqualMask (Block, Sought) ^ 0xFFFF; };

  return (size_t)(FirstMarked<4>(String, Others) - (const UINT8 *)String);
}

//
// The last byte of String, terminator included, equal to Byte; NULL if there is none. Each
// block's matches are kept until a later block has its own.
//
NO_ADDRESS_CHECK
static VECTOR_INLINE const UINT8 *
LastByte (
  const CHAR8  *String,
  UINT8        Byte
  )
{
  const UINT8  *Block  = AlignedBlockOf (String);
  const UINT8  *Last   = NULL;
  UINTN        Skip    = (UINTN)String - (UINTN)Block;
  BLOCK        Sought  = SplatByte (Byte);
  BLOCK        Bytes   = LoadAlignedBlock (Block);
  UINT32       Matches = (EqualMask (Bytes, Sought) >> Skip) << Skip;
  UINT32       Nul     = (EqualMask (Bytes, _mm_setzero_si128 ()) >> Skip) << Skip;

  while (Nul == 0) {
    if (Matches != 0) {
      Last = Block + 31 - __builtin_clz (Matches);
    }

    Block   = NextBlockWith (Block, Sought);
    Bytes   = LoadAlignedBlock (Block);
    Matches = EqualMask (Bytes, Sought);
    Nul     = EqualMask (Bytes, _mm_setzero_si128 ());
  }

  // The matches up to the terminator, itself included.
  Matches &= Nul ^ (Nul - 1);
  return Matches != 0 ? Block + 31 - __builtin_clz (Matches) : Last;
}

//
// Fewer than 16 bytes: two words, two half words or single bytes, which may overlap each other.
//
static VECTOR_INLINE VOID
FillShort (
  UINT8   *Bytes,
  size_t  Count,
  UINT8   Byte
  )
{
  UINT64  Word = 0x0101010101010101ULL * Byte;

  if (Count >= 8) {
    *(UNALIGNED_UINT64 *)Bytes               = Word;
    *(UNALIGNED_UINT64 *)(Bytes + Count - 8) = Word;
  } else if (Count >= 4) {
    *(UNALIGNED_UINT32 *)Bytes               = (UINT32)Word;
    *(UNALIGNED_UINT32 *)(Bytes + Count - 4) = (UINT32)Word;
  } else {
    #pragma clang loop vectorize(disable) unroll(disable)
    for (size_t Index = 0; Index < Count; Index++) {
      Bytes[Index] = Byte;
    }
  }
}

//
// 16 bytes or more: the first and the last block stored unaligned, and the aligned blocks
// between them four at a time, or as eight-byte words when the count is long.
//
static VECTOR_INLINE VOID
FillBlocks (
  UINT8   *Bytes,
  size_t  Count,
  UINT8   Byte
  )
{
  BLOCK  Fill   = SplatByte (Byte);
  UINT8  *Last  = Bytes + Count - kBlockBytes;
  UINT8  *Block = (UINT8 *)AlignedBlockOf (Bytes + kBlockBytes);

  StoreBlock (Bytes, Fill);
  if (Count >= kStringInstructionBytes) {
    UINTN  Words = (UINTN)(Last + kBlockBytes - Block) / 8;

    __asm__ __volatile__ ("rep stosq" : "+D" (Block), "+c" (Words) : "a" (0x0101010101010101ULL * Byte) : "memory");
  } else {
    for ( ; Block + 4 * kBlockBytes <= Last; Block += 4 * kBlockBytes) {
      StoreAlignedBlock (Block, Fill);
      StoreAlignedBlock (Block + kBlockBytes, Fill);
      StoreAlignedBlock (Block + 2 * kBlockBytes, Fill);
      StoreAlignedBlock (Block + 3 * kBlockBytes, Fill);
    }

    for ( ; Block < Last; Block += kBlockBytes) {
      StoreAlignedBlock (Block, Fill);
    }
  }

  StoreBlock (Last, Fill);
}
} // namespace LibC
