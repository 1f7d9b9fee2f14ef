/** @file
  String comparison a block at a time, for strcmp and strncasecmp (String.cpp): the first index
  at which the strings differ or the first ends, the bytes folded to lower case or not.
**/
#pragma once

#include "Blocks.h"

namespace LibC {
// Each byte's offset in its block.
static constexpr UINT8  kByteOffsets[kBlockBytes] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };

//
// ASCII upper case to lower case, as tolower maps it, in one byte or in every byte of a block;
// the identity when Fold is FALSE.
//
template <BOOLEAN Fold>
static UINT8
FoldByte (
  UINT8  Byte
  )
{
  return (Fold && ((UINT8)(Byte - 'A') <= 'Z' - 'A')) ? (UINT8)(Byte + ('a' - 'A')) : Byte;
}

template <BOOLEAN Fold>
static BLOCK_INLINE BLOCK
FoldBlock (
  BLOCK  Block
  )
{
  if (!Fold) {
    return Block;
  }

  // 'A' to 'Z' moved to the 26 lowest signed bytes; lower case sets bit 5, clear in them.
  BLOCK  Moved = AddBytes (Block, SplatByte (0x80 - 'A'));
  BLOCK  Upper = SignedLessBytes (Moved, SplatByte ((UINT8)(0x80 + ('Z' - 'A' + 1))));

  return Block | (Upper & SplatByte ('a' - 'A'));
}

// 0 in the bytes of a block where First's byte is NUL or differs from Second's (each folded).
template <BOOLEAN Fold>
static BLOCK_INLINE BLOCK
BlockStops (
  BLOCK  Left,
  BLOCK  Right
  )
{
  return LowerBytes (EqualBytes (FoldBlock<Fold> (Left), FoldBlock<Fold> (Right)), Left);
}

// The first index from Index on, below Limit, at which First's byte is NUL or differs from
// Second's (each folded); Limit if there is none.
template <BOOLEAN Fold>
__attribute__ ((noinline))
static UINTN EFIAPI
ByteStop (
  const UINT8  *First,
  const UINT8  *Second,
  UINTN        Index,
  UINTN        Limit
  )
{
  while ((Index < Limit) && (First[Index] != '\0') &&
         (FoldByte<Fold> (First[Index]) == FoldByte<Fold> (Second[Index])))
  {
    Index++;
  }

  return Index;
}

//
// ByteStop from Index, where First + Index is aligned, a block at a time, the bytes from Limit
// on counting as stops. Second's 16 bytes at Index may cross into its next line only where the
// rest of its line holds no terminator and the count reaches into that line; else the bytes go
// singly. Out of line: the rounds end in it from several places.
//
template <BOOLEAN Fold>
NO_ADDRESS_CHECK __attribute__ ((noinline))
static UINTN EFIAPI
LastStop (
  const UINT8  *First,
  const UINT8  *Second,
  UINTN        Index,
  UINTN        Limit
  )
{
  for ( ; Index < Limit; Index += kBlockBytes) {
    UINTN       Offset = (UINTN)(Second + Index) % kLineBytes;
    BLOCK_MASK  Stops;

    if ((Offset > kLineBytes - kBlockBytes) &&
        ((Limit - Index <= kLineBytes - Offset) ||
         (MarksFrom (ZeroMask (LoadAlignedBlock (AlignedBlockOf (Second + Index))), Offset % kBlockBytes) != 0)))
    {
      break;
    }

    Stops = ZeroMask (BlockStops<Fold> (LoadAlignedBlock (First + Index), LoadBlock (Second + Index)));
    if (Limit - Index < kBlockBytes) {
      Stops |= ~(BLOCK_MASK)0 << ((Limit - Index) * kMaskBits);
    }

    if ((Stops & kFullMask) != 0) {
      return Index + FirstMarked (Stops);
    }
  }

  return ByteStop<Fold> (First, Second, Index, Limit);
}

//
// CompareFrom's rounds from Index, where First + Index is aligned. While Second's blocks are
// aligned as First's are, both are loaded whole; where their lines are aligned alike too,
// strcmp goes a line at a time in between. Each block or line is loaded once the one before has
// shown no stop, and a stop comes at Second's terminator at the latest, so neither string is
// read past the line that holds the stop.
//
// While Second + Index lies Skew bytes into its block instead, Second is loaded at the same
// index, across two of its blocks, which is allowed while the rest of the first of them holds no
// terminator. Each round also loads the second one whole, and goes on only if its bytes beyond
// the load hold none either. Near Second's terminator or near Limit, LastStop takes the last
// bytes.
//
template <BOOLEAN Fold>
NO_ADDRESS_CHECK BLOCK_INLINE
static UINTN
RoundsStop (
  const UINT8  *First,
  const UINT8  *Second,
  UINTN        Index,
  UINTN        Limit
  )
{
  UINTN  Skew = (UINTN)(Second + Index) % kBlockBytes;

  if (Skew == 0) {
    BLOCK_MASK  Stops;

    // strncasecmp's folding, not its tests, bounds its speed: it goes a block at a time. (Where a
    // line is one block, so does strcmp.)
    if (!Fold && (kLineBytes > kBlockBytes) && ((UINTN)(First - Second) % kLineBytes == 0)) {
      for ( ; ((UINTN)(First + Index) % kLineBytes != 0) && (Limit - Index >= kBlockBytes); Index += kBlockBytes) {
        Stops = ZeroMask (BlockStops<Fold> (LoadAlignedBlock (First + Index), LoadAlignedBlock (Second + Index)));
        if (Stops != 0) {
          return Index + FirstMarked (Stops);
        }
      }

      for ( ; Limit - Index >= kLineBytes; Index += kLineBytes) {
        BLOCK  Lowest = BlockStops<Fold> (LoadAlignedBlock (First + Index), LoadAlignedBlock (Second + Index));

        for (UINTN Block = kBlockBytes; Block < kLineBytes; Block += kBlockBytes) {
          Lowest = LowerBytes (Lowest, BlockStops<Fold> (LoadAlignedBlock (First + Index + Block), LoadAlignedBlock (Second + Index + Block)));
        }

        if (ZeroMask (Lowest) != 0) {
          break;    // the blocks below find it
        }
      }
    }

    #pragma clang loop unroll_count(Fold ? 1 : 2)
    for ( ; Limit - Index >= kBlockBytes; Index += kBlockBytes) {
      Stops = ZeroMask (BlockStops<Fold> (LoadAlignedBlock (First + Index), LoadAlignedBlock (Second + Index)));
      if (Stops != 0) {
        return Index + FirstMarked (Stops);
      }
    }

    return LastStop<Fold> (First, Second, Index, Limit);
  }

  BLOCK       Zero = SplatByte (0);
  BLOCK_MASK  Same;
  BLOCK       Left;

  // The bytes of a block from offset Skew on: those beyond a load of Second that ends in it.
  BLOCK  Beyond = SignedLessBytes (SplatByte ((UINT8)(Skew - 1)), LoadBlock (kByteOffsets));

  if ((Limit - Index < 2 * kBlockBytes) ||
      (MarksFrom (ZeroMask (LoadAlignedBlock (Second + Index - Skew)), Skew) != 0))
  {
    return LastStop<Fold> (First, Second, Index, Limit);
  }

  #pragma clang loop unroll_count(Fold ? 1 : 2)
  for ( ; Limit - Index >= 2 * kBlockBytes; Index += kBlockBytes) {
    Left = LoadAlignedBlock (First + Index);

    BLOCK  Equal = ~EqualBytes (Left, Zero) & EqualBytes (FoldBlock<Fold> (Left), FoldBlock<Fold> (LoadBlock (Second + Index)));
    BLOCK  Later = EqualBytes (LoadAlignedBlock (Second + Index + kBlockBytes - Skew), Zero) & Beyond;

    if (Marks (~Later & Equal) != kFullMask) {
      Same = Marks (Equal);
      if (Same != kFullMask) {
        return Index + FirstMarked (Same ^ kFullMask);
      }

      Index += kBlockBytes;
      break;
    }
  }

  return LastStop<Fold> (First, Second, Index, Limit);
}

//
// What strcmp (Fold FALSE) and strncasecmp return for the stop at Index: at Limit 0, else the
// difference of the two bytes there, each folded and taken as a BYTE (signed for the driver's
// routines, unsigned for the import library's).
//
template <BOOLEAN Fold, typename BYTE>
static BLOCK_INLINE INT32
StopResult (
  const UINT8  *First,
  const UINT8  *Second,
  UINTN        Index,
  UINTN        Limit
  )
{
  if (Index == Limit) {
    return 0;
  }

  return (INT32)(BYTE)FoldByte<Fold> (First[Index]) - (INT32)(BYTE)FoldByte<Fold> (Second[Index]);
}

//
// The StopResult of ByteStop from Index (0, or where First + Index is aligned and the bytes
// before hold no stop), a block at a time from First's first aligned block on, reading neither
// string past the line that holds its byte at index Limit - 1: single bytes up to that block,
// then the rounds that suit Second's alignment there. Out of line, so that the strings CompareStrings settles in
// their first 16 bytes pay for neither its registers nor its frame.
//
template <BOOLEAN Fold, typename BYTE>
NO_ADDRESS_CHECK __attribute__ ((noinline))
static INT32 EFIAPI
CompareFrom (
  const UINT8  *First,
  const UINT8  *Second,
  UINTN        Index,
  UINTN        Limit
  )
{
  UINTN  FirstSkip  = (UINTN)First % kBlockBytes;
  UINTN  SecondSkip = (UINTN)Second % kBlockBytes;

  //
  // From 0 (CompareStrings could not load 16 bytes of each string in its line), when neither
  // string ends in the rest of its first block, the first 16 bytes of both are compared at
  // once: the loads reach only into the blocks after those, where the terminators lie or lie
  // beyond. Then First + Index is aligned.
  //
  if (kCompareRounds && (Index == 0) && (Limit >= kBlockBytes) &&
      (MarksFrom (ZeroMask (LoadAlignedBlock (First - FirstSkip)), FirstSkip) == 0) &&
      (MarksFrom (ZeroMask (LoadAlignedBlock (Second - SecondSkip)), SecondSkip) == 0))
  {
    BLOCK_MASK  Stops = ZeroMask (BlockStops<Fold> (LoadBlock (First), LoadBlock (Second)));

    if (Stops != 0) {
      return StopResult<Fold, BYTE> (First, Second, FirstMarked (Stops), Limit);
    }

    Index = kBlockBytes - FirstSkip;
  }

  for ( ; (Index < Limit) && ((UINTN)(First + Index) % kBlockBytes != 0); Index++) {
    if ((First[Index] == '\0') || (FoldByte<Fold> (First[Index]) != FoldByte<Fold> (Second[Index]))) {
      return StopResult<Fold, BYTE> (First, Second, Index, Limit);
    }
  }

  Index = kCompareRounds ? RoundsStop<Fold> (First, Second, Index, Limit) : LastStop<Fold> (First, Second, Index, Limit);
  return StopResult<Fold, BYTE> (First, Second, Index, Limit);
}

//
// The StopResult at the first index below Limit at which First's byte is NUL or differs from
// Second's (each folded); 0 if there is none. The first 16 bytes of both go at once where each
// string's lie in its line; CompareFrom takes the rest.
//
template <BOOLEAN Fold, typename BYTE = INT8>
NO_ADDRESS_CHECK
static BLOCK_INLINE INT32
CompareStrings (
  const UINT8  *First,
  const UINT8  *Second,
  UINTN        Limit
  )
{
  if (kCompareRounds && (Limit >= kBlockBytes) && ((UINTN)First % kLineBytes <= kLineBytes - kBlockBytes) &&
      ((UINTN)Second % kLineBytes <= kLineBytes - kBlockBytes))
  {
    BLOCK_MASK  Stops = ZeroMask (BlockStops<Fold> (LoadBlock (First), LoadBlock (Second)));

    if (Stops != 0) {
      return StopResult<Fold, BYTE> (First, Second, FirstMarked (Stops), Limit);
    }

    return CompareFrom<Fold, BYTE> (First, Second, kBlockBytes - (UINTN)First % kBlockBytes, Limit);
  }

  return CompareFrom<Fold, BYTE> (First, Second, 0, Limit);
}
} // namespace LibC
