/** @file
  Byte primitives: copy, clear and compare.

  The build is freestanding, and these loops must stay loops: nothing here may be turned into a
  call of memcpy or memset, which the image does not have. The bulk of a range goes 16 bytes at a
  time through the processor's vector registers (Blocks.h), the rest as blocks or words that overlap the bulk,
  through unaligned, may-alias types, and single bytes. Every result is the one a loop over
  single bytes gives, and no byte outside a range is read or written.
**/
#include "Blocks.h"

namespace LibC {
static constexpr UINTN  kStepBytes = 4 * kBlockBytes;

static UINT64
LoadWord (
  const UINT8  *Address
  )
{
  return *(const UNALIGNED_UINT64 *)Address;
}

//
// A range of at most two blocks, in either direction: every byte is loaded before the first is
// stored, so any overlap is safe. Two loads that may overlap each other cover the range: the
// first and the last block, word or half word, or for 1 to 3 bytes the first, middle and last.
//
static VOID
CopySmall (
  UINT8        *Destination,
  const UINT8  *Source,
  UINTN        Length
  )
{
  if (Length >= kBlockBytes) {
    BLOCK  First = LoadBlock (Source);
    BLOCK  Last  = LoadBlock (Source + Length - kBlockBytes);

    StoreBlock (Destination, First);
    StoreBlock (Destination + Length - kBlockBytes, Last);
  } else if (Length >= 8) {
    UINT64  First = LoadWord (Source);
    UINT64  Last  = LoadWord (Source + Length - 8);

    *(UNALIGNED_UINT64 *)Destination                  = First;
    *(UNALIGNED_UINT64 *)(Destination + Length - 8) = Last;
  } else if (Length >= 4) {
    UINT32  First = *(const UNALIGNED_UINT32 *)Source;
    UINT32  Last  = *(const UNALIGNED_UINT32 *)(Source + Length - 4);

    *(UNALIGNED_UINT32 *)Destination                  = First;
    *(UNALIGNED_UINT32 *)(Destination + Length - 4) = Last;
  } else {
    UINT8  First  = Source[0];
    UINT8  Middle = Source[Length / 2];
    UINT8  Last   = Source[Length - 1];

    Destination[0]          = First;
    Destination[Length / 2] = Middle;
    Destination[Length - 1] = Last;
  }
}

//
// Three to four blocks, in either direction, as CopySmall does two: the first two and the last
// two blocks, all loaded before any is stored.
//
static VOID
CopyFourBlocks (
  UINT8        *Destination,
  const UINT8  *Source,
  UINTN        Length
  )
{
  BLOCK  First      = LoadBlock (Source);
  BLOCK  Second     = LoadBlock (Source + kBlockBytes);
  BLOCK  BeforeLast = LoadBlock (Source + Length - 2 * kBlockBytes);
  BLOCK  Last       = LoadBlock (Source + Length - kBlockBytes);

  StoreBlock (Destination, First);
  StoreBlock (Destination + kBlockBytes, Second);
  StoreBlock (Destination + Length - 2 * kBlockBytes, BeforeLast);
  StoreBlock (Destination + Length - kBlockBytes, Last);
}

//
// Ascending order, for more than four blocks: a long range by the string instruction up to its
// last block where the processor has one (byte by byte as it sees it, so an overlap with the
// source above is safe too); else the destination from its first aligned block on, four
// blocks at a time, then up to three, and the source's first and last blocks, loaded before
// anything is stored, stored last over what the aligned blocks leave at either end. The stores
// are the aligned side, as in CopyBackward: a store that crosses a page takes several times as
// long here as a load that crosses it. Each step reads all it moves before it writes, so a
// source above an overlapping destination is read before it is overwritten: safe when
// Source >= Destination.
//
static VOID
CopyForward (
  UINT8        *Destination,
  const UINT8  *Source,
  UINTN        Length
  )
{
  BLOCK  First = LoadBlock (Source);
  BLOCK  Last  = LoadBlock (Source + Length - kBlockBytes);
  UINT8  *End  = Destination + Length;
  UINT8  *Next = Destination;

  if (!StringCopy (Next, Source, Length, (UINTN)(Source - Destination) >= Length)) {
    // Where the source lies from the destination: below it, a negative distance.
    INTN  Offset = (INTN)((UINTN)Source - (UINTN)Destination);

    Next = (UINT8 *)(((UINTN)Destination + kBlockBytes) & ~(kBlockBytes - 1));
    #pragma clang loop unroll(disable)
    for ( ; (UINTN)(End - Next) >= kStepBytes; Next += kStepBytes) {
      BLOCK  Lowest = LoadBlock (Next + Offset);
      BLOCK  Second = LoadBlock (Next + Offset + kBlockBytes);
      BLOCK  Third  = LoadBlock (Next + Offset + 2 * kBlockBytes);
      BLOCK  Fourth = LoadBlock (Next + Offset + 3 * kBlockBytes);

      StoreAlignedBlock (Next, Lowest);
      StoreAlignedBlock (Next + kBlockBytes, Second);
      StoreAlignedBlock (Next + 2 * kBlockBytes, Third);
      StoreAlignedBlock (Next + 3 * kBlockBytes, Fourth);
    }

    // The aligned blocks left before the last one, up to three: a test each, not a loop.
    UINTN  Rest = (UINTN)(End - Next);
    if (Rest > kBlockBytes) {
      StoreAlignedBlock (Next, LoadBlock (Next + Offset));
      if (Rest > 2 * kBlockBytes) {
        StoreAlignedBlock (Next + kBlockBytes, LoadBlock (Next + Offset + kBlockBytes));
        if (Rest > 3 * kBlockBytes) {
          StoreAlignedBlock (Next + 2 * kBlockBytes, LoadBlock (Next + Offset + 2 * kBlockBytes));
        }
      }
    }

    StoreBlock (Destination, First);
  }

  StoreBlock (End - kBlockBytes, Last);
}

//
// Descending order, for more than two blocks, when the source lies below an overlapping
// destination: the destination is written down from its end in aligned blocks, four at a time,
// each step loading all it moves before it stores, so that what is written lies above every
// source byte still to be read. The stores are the aligned side: descending stores that cross
// cache lines take about three times as long here as the loads that would cross them instead.
// The source's first and last blocks, loaded before anything is stored, are stored last and
// cover what the aligned blocks leave at either end.
//
static VOID
CopyBackward (
  UINT8        *Destination,
  const UINT8  *Source,
  UINTN        Length
  )
{
  BLOCK  First = LoadBlock (Source);
  BLOCK  Last  = LoadBlock (Source + Length - kBlockBytes);
  UINTN  Index = (((UINTN)Destination + Length) & ~(kBlockBytes - 1)) - (UINTN)Destination;

  for ( ; Index > kStepBytes; Index -= kStepBytes) {
    BLOCK  Fourth = LoadBlock (Source + Index - kBlockBytes);
    BLOCK  Third  = LoadBlock (Source + Index - 2 * kBlockBytes);
    BLOCK  Second = LoadBlock (Source + Index - 3 * kBlockBytes);
    BLOCK  Lowest = LoadBlock (Source + Index - kStepBytes);

    StoreAlignedBlock (Destination + Index - kBlockBytes, Fourth);
    StoreAlignedBlock (Destination + Index - 2 * kBlockBytes, Third);
    StoreAlignedBlock (Destination + Index - 3 * kBlockBytes, Second);
    StoreAlignedBlock (Destination + Index - kStepBytes, Lowest);
  }

  for ( ; Index > kBlockBytes; Index -= kBlockBytes) {
    StoreAlignedBlock (Destination + Index - kBlockBytes, LoadBlock (Source + Index - kBlockBytes));
  }

  StoreBlock (Destination + Length - kBlockBytes, Last);
  StoreBlock (Destination, First);
}

//
// The offset of the first byte of the eight at First that differs from its counterpart at
// Second, or 8. Words are little-endian: the lowest differing bit is in the first such byte.
//
static UINTN
FirstDifferenceInWord (
  const UINT8  *First,
  const UINT8  *Second
  )
{
  UINT64  Difference = LoadWord (First) ^ LoadWord (Second);

  return Difference == 0 ? 8 : (UINTN)__builtin_ctzll (Difference) / 8;
}


VOID *EFIAPI
CopyBytes (
  VOID        *Destination,
  const VOID  *Source,
  UINTN       Length
  )
{
  if ((Length == 0) || (Destination == Source)) {
    return Destination;
  }

  UINTN  DestinationAddress = (UINTN)Destination;
  UINTN  SourceAddress      = (UINTN)Source;
  UINTN  LastSourceAddress  = SourceAddress + Length - 1;

  if (Length <= 2 * kBlockBytes) {
    CopySmall ((UINT8 *)Destination, (const UINT8 *)Source, Length);
  } else if (Length <= kStepBytes) {
    CopyFourBlocks ((UINT8 *)Destination, (const UINT8 *)Source, Length);
  } else if ((SourceAddress >= DestinationAddress) || (LastSourceAddress < DestinationAddress)) {
    CopyForward ((UINT8 *)Destination, (const UINT8 *)Source, Length);
  } else {
    CopyBackward ((UINT8 *)Destination, (const UINT8 *)Source, Length);
  }

  return Destination;
}

VOID *EFIAPI
ZeroBytes (
  VOID   *Buffer,
  UINTN  Length
  )
{
  if (Length == 0) {
    return Buffer;
  }

  UINT8  *Bytes = (UINT8 *)Buffer;
  BLOCK  Zero   = SplatByte (0);

  // Blocks, then one word and bytes: its one user clears a 56-byte record.
  for ( ; Length >= kBlockBytes; Length -= kBlockBytes) {
    StoreBlock (Bytes, Zero);
    Bytes += kBlockBytes;
  }

  if (Length >= 8) {
    *(UNALIGNED_UINT64 *)Bytes = 0;
    Bytes  += 8;
    Length -= 8;
  }

  #pragma clang loop vectorize(disable) unroll(disable)
  for ( ; Length > 0; Length--) {
    *Bytes++ = 0;
  }

  return Buffer;
}

//
// Whether the four blocks at First equal those at Second; First is 16-byte aligned if Aligned.
//
template<bool Aligned>
static BLOCK_INLINE bool
StepEqual (
  const UINT8  *First,
  const UINT8  *Second
  )
{
  BLOCK  Same[4];

  for (UINTN Block = 0; Block < 4; Block++) {
    BLOCK  Left = Aligned ? LoadAlignedBlock (First + Block * kBlockBytes) : LoadBlock (First + Block * kBlockBytes);

    Same[Block] = EqualBytes (Left, LoadBlock (Second + Block * kBlockBytes));
  }

  return Marks ((Same[0] & Same[1]) & (Same[2] & Same[3])) == kFullMask;
}

//
// Pairs are examined in ascending order, four blocks, then one block, at a time; the first block
// that holds an unequal pair gives its offset. The last up to 15 pairs are taken as the block
// (or for fewer than 16 pairs, the words and bytes) that ends with the range: the pairs in it
// before them are already known to be equal. A range of up to two blocks is its first and its
// last block, both at once.
//
INTN EFIAPI
CompareBytes (
  const VOID  *First,
  const VOID  *Second,
  UINTN       Length
  )
{
  if ((Length == 0) || (First == Second)) {
    return 0;
  }

  const UINT8  *Left  = (const UINT8 *)First;
  const UINT8  *Right = (const UINT8 *)Second;
  UINTN        Index  = 0;
  BLOCK_MASK   Equal;

  // Up to two blocks: the first and the last one, which may overlap, tested at once.
  if ((Length >= kBlockBytes) && (Length <= 2 * kBlockBytes)) {
    BLOCK_MASK  Head = EqualMask (LoadBlock (Left), LoadBlock (Right)) ^ kFullMask;
    BLOCK_MASK  Tail = EqualMask (LoadBlock (Left + Length - kBlockBytes), LoadBlock (Right + Length - kBlockBytes)) ^ kFullMask;

    if ((Head | Tail) == 0) {
      return 0;
    }

    Index = Head != 0 ? FirstMarked (Head) : Length - kBlockBytes + FirstMarked (Tail);
    return (INTN)Left[Index] - (INTN)Right[Index];
  }

  //
  // The four-block steps go where First is aligned (its loads then never cross a cache line and
  // go straight into the comparisons); the pairs before that are one block, the pairs after the
  // last whole step one more step, both overlapping the steps.
  //
  if (Length >= kStepBytes) {
    Index = (0 - (UINTN)Left) & (kBlockBytes - 1);
    if ((Index == 0) || (EqualMask (LoadBlock (Left), LoadBlock (Right)) == kFullMask)) {
      for ( ; Index + kStepBytes <= Length; Index += kStepBytes) {
        if (!StepEqual<true> (Left + Index, Right + Index)) {
          break;    // the loop below finds the block
        }
      }

      if (Index == Length) {
        return 0;
      }

      if (Index + kStepBytes > Length) {
        Index = Length - kStepBytes;
        if (StepEqual<false> (Left + Index, Right + Index)) {
          return 0;
        }
      }
    } else {
      Index = 0;
    }
  }

  if (Length >= kBlockBytes) {
    for ( ; ; Index += kBlockBytes) {
      if (Index + kBlockBytes > Length) {
        Index = Length - kBlockBytes;
      }

      Equal = EqualMask (LoadBlock (Left + Index), LoadBlock (Right + Index));
      if (Equal != kFullMask) {
        Index += FirstMarked (Equal ^ kFullMask);
        return (INTN)Left[Index] - (INTN)Right[Index];
      }

      if (Index + kBlockBytes == Length) {
        return 0;
      }
    }
  }

  if (Length >= 8) {
    Index = FirstDifferenceInWord (Left, Right);
    if (Index == 8) {
      Index = Length - 8 + FirstDifferenceInWord (Left + Length - 8, Right + Length - 8);
    }
  } else {
    #pragma clang loop vectorize(disable) unroll(disable)
    while ((Index < Length) && (Left[Index] == Right[Index])) {
      Index++;
    }
  }

  return Index >= Length ? 0 : (INTN)Left[Index] - (INTN)Right[Index];
}

} // namespace LibC
