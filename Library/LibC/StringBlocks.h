/** @file
  Strings a line at a time, for String.cpp: scans that stop at the first marked byte of an
  aligned line, and the fills of memset. Each line is tested whole before the next is loaded, so
  a string is read past its terminator only within the terminator's line (Vector.h).
**/
#pragma once

#include "Bytes.h"
#include "Vector.h"

namespace LibC {
// Bit k set where byte k of the line at Line (aligned) is a zero byte of Stops (a function of a block).
template <typename STOPS>
NO_ADDRESS_CHECK
static VECTOR_INLINE UINT64
LineStops (
  const UINT8  *Line,
  STOPS        Stops
  )
{
  BLOCK  Zero = _mm_setzero_si128 ();

  return LineMask (
           _mm_cmpeq_epi8 (Stops (LoadAlignedBlock (Line)), Zero),
           _mm_cmpeq_epi8 (Stops (LoadAlignedBlock (Line + kBlockBytes)), Zero),
           _mm_cmpeq_epi8 (Stops (LoadAlignedBlock (Line + 2 * kBlockBytes)), Zero),
           _mm_cmpeq_epi8 (Stops (LoadAlignedBlock (Line + 3 * kBlockBytes)), Zero)
           );
}

//
// The first byte of String, from the aligned line that holds it on, where Stops (a function of
// a block) gives a zero byte; the bytes of that line before String do not count. Each line is
// tested whole, the lowest byte of its four blocks' results telling whether any stops.
//
template <typename STOPS>
NO_ADDRESS_CHECK
static VECTOR_INLINE const UINT8 *
FirstStop (
  const CHAR8  *String,
  STOPS        Stops
  )
{
  const UINT8  *Line = AlignedLineOf (String);
  UINTN        Skip  = (UINTN)String - (UINTN)Line;
  UINT64       Found = (LineStops (Line, Stops) >> Skip) << Skip;

  while (Found == 0) {
    Line += kLineBytes;

    BLOCK  Lowest = _mm_min_epu8 (
                      _mm_min_epu8 (Stops (LoadAlignedBlock (Line)), Stops (LoadAlignedBlock (Line + kBlockBytes))),
                      _mm_min_epu8 (Stops (LoadAlignedBlock (Line + 2 * kBlockBytes)), Stops (LoadAlignedBlock (Line + 3 * kBlockBytes)))
                      );

    if (EqualMask (Lowest, _mm_setzero_si128 ()) != 0) {
      Found = LineStops (Line, Stops);
    }
  }

  return Line + __builtin_ctzll (Found);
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
  auto   Stops  = [Sought](BLOCK Block) { return _mm_min_epu8 (_mm_xor_si128 (Block, Sought), Block); };

  return FirstStop (String, Stops);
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
  auto   Others = [Sought](BLOCK Block) { return _mm_cmpeq_epi8 (Block, Sought); };

  return (size_t)(FirstStop (String, Others) - (const UINT8 *)String);
}

//
// The last byte of String, terminator included, equal to Byte; NULL if there is none. A line
// with matches is only noted; its last match is found once a later line has none, or when the
// terminator's line has none up to the terminator.
//
NO_ADDRESS_CHECK
static VECTOR_INLINE const UINT8 *
LastByte (
  const CHAR8  *String,
  UINT8        Byte
  )
{
  const UINT8  *Line    = AlignedLineOf (String);
  const UINT8  *Noted   = NULL;
  UINTN        Skip     = (UINTN)String - (UINTN)Line;
  BLOCK        Sought   = SplatByte (Byte);
  auto         Matches  = [Sought](BLOCK Block) { return _mm_xor_si128 (Block, Sought); };
  auto         Nuls     = [](BLOCK Block) { return Block; };
  UINT64       Nul      = (LineStops (Line, Nuls) >> Skip) << Skip;
  UINT64       Match    = (LineStops (Line, Matches) >> Skip) << Skip;

  while (Nul == 0) {
    if (Match != 0) {
      Noted = Line;
    }

    Line += kLineBytes;

    BLOCK  First  = LoadAlignedBlock (Line);
    BLOCK  Second = LoadAlignedBlock (Line + kBlockBytes);
    BLOCK  Third  = LoadAlignedBlock (Line + 2 * kBlockBytes);
    BLOCK  Fourth = LoadAlignedBlock (Line + 3 * kBlockBytes);
    BLOCK  Lowest = _mm_min_epu8 (_mm_min_epu8 (First, Second), _mm_min_epu8 (Third, Fourth));
    BLOCK  Equal  = _mm_or_si128 (
                      _mm_or_si128 (_mm_cmpeq_epi8 (First, Sought), _mm_cmpeq_epi8 (Second, Sought)),
                      _mm_or_si128 (_mm_cmpeq_epi8 (Third, Sought), _mm_cmpeq_epi8 (Fourth, Sought))
                      );

    Match = (UINT64)(UINT32)_mm_movemask_epi8 (Equal);
    if (EqualMask (Lowest, _mm_setzero_si128 ()) != 0) {
      Nul   = LineStops (Line, Nuls);
      Match = LineStops (Line, Matches);
    }
  }

  // The matches up to the terminator, itself included; else the last of the noted line.
  Match &= Nul ^ (Nul - 1);
  if (Match != 0) {
    return Line + 63 - __builtin_clzll (Match);
  }

  if (Noted == NULL) {
    return NULL;
  }

  Match = LineStops (Noted, Matches);
  return Noted + 63 - __builtin_clzll (Match);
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
