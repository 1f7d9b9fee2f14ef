/** @file
  Byte primitives for AArch64: copy, clear and compare, in 16-byte NEON blocks (Block.h), words
  and single bytes. AArch64 has no string instructions; two blocks a load or store pair the
  compiler forms (ldp, stp) move the bulk of a long range instead. Every result is the one a loop
  over single bytes gives, and no byte outside a range is read or written.

  The build is freestanding: nothing here may become a call of memcpy, memmove or memset, which
  the image does not have.
**/
#include "Block.h"

namespace LibC {
static constexpr UINTN  kPairBytes = 2 * kVectorBytes;
static constexpr UINTN  kStepBytes = 4 * kVectorBytes;

static UINT64
LoadWord (
  const UINT8  *Address
  )
{
  return *(const UNALIGNED_UINT64 *)Address;
}

//
// At most 32 bytes, in either direction: everything is loaded before the first store, so any
// overlap is safe. Two loads that may overlap each other cover the range.
//
static VOID
CopyShort (
  UINT8        *Destination,
  const UINT8  *Source,
  UINTN        Length
  )
{
  if (Length >= kVectorBytes) {
    VECTOR  Head = LoadVector (Source);
    VECTOR  Tail = LoadVector (Source + Length - kVectorBytes);

    StoreVector (Destination, Head);
    StoreVector (Destination + Length - kVectorBytes, Tail);
  } else if (Length >= 8) {
    UINT64  Head = LoadWord (Source);
    UINT64  Tail = LoadWord (Source + Length - 8);

    *(UNALIGNED_UINT64 *)Destination                  = Head;
    *(UNALIGNED_UINT64 *)(Destination + Length - 8) = Tail;
  } else if (Length >= 4) {
    UINT32  Head = *(const UNALIGNED_UINT32 *)Source;
    UINT32  Tail = *(const UNALIGNED_UINT32 *)(Source + Length - 4);

    *(UNALIGNED_UINT32 *)Destination                  = Head;
    *(UNALIGNED_UINT32 *)(Destination + Length - 4) = Tail;
  } else {
    UINT8  Head   = Source[0];
    UINT8  Middle = Source[Length / 2];
    UINT8  Tail   = Source[Length - 1];

    Destination[0]          = Head;
    Destination[Length / 2] = Middle;
    Destination[Length - 1] = Tail;
  }
}

//
// More than 32 bytes upward, for a source at or above the destination, or apart from it: each
// step loads all it moves before it stores, and stores only below the source bytes still to be
// read. The last 32 bytes, loaded before anything is stored, end it.
//
static VOID
CopyUp (
  UINT8        *Destination,
  const UINT8  *Source,
  UINTN        Length
  )
{
  UINT8   *End  = Destination + Length - kPairBytes;
  VECTOR  Tail0 = LoadVector (Source + Length - kPairBytes);
  VECTOR  Tail1 = LoadVector (Source + Length - kVectorBytes);

  for ( ; Length > kStepBytes; Length -= kStepBytes) {
    VECTOR  Block0 = LoadVector (Source);
    VECTOR  Block1 = LoadVector (Source + kVectorBytes);
    VECTOR  Block2 = LoadVector (Source + 2 * kVectorBytes);
    VECTOR  Block3 = LoadVector (Source + 3 * kVectorBytes);

    StoreVector (Destination, Block0);
    StoreVector (Destination + kVectorBytes, Block1);
    StoreVector (Destination + 2 * kVectorBytes, Block2);
    StoreVector (Destination + 3 * kVectorBytes, Block3);
    Destination += kStepBytes;
    Source      += kStepBytes;
  }

  if (Length > kPairBytes) {
    VECTOR  Block0 = LoadVector (Source);
    VECTOR  Block1 = LoadVector (Source + kVectorBytes);

    StoreVector (Destination, Block0);
    StoreVector (Destination + kVectorBytes, Block1);
  }

  StoreVector (End, Tail0);
  StoreVector (End + kVectorBytes, Tail1);
}

//
// More than 32 bytes downward, for a source below an overlapping destination: from the end,
// each step loads all it moves before it stores, and stores only above the source bytes still
// to be read. The first 32 bytes, loaded before anything is stored, end it.
//
static VOID
CopyDown (
  UINT8        *Destination,
  const UINT8  *Source,
  UINTN        Length
  )
{
  VECTOR  Head0 = LoadVector (Source);
  VECTOR  Head1 = LoadVector (Source + kVectorBytes);

  for ( ; Length > kStepBytes; Length -= kStepBytes) {
    VECTOR  Block3 = LoadVector (Source + Length - kVectorBytes);
    VECTOR  Block2 = LoadVector (Source + Length - 2 * kVectorBytes);
    VECTOR  Block1 = LoadVector (Source + Length - 3 * kVectorBytes);
    VECTOR  Block0 = LoadVector (Source + Length - kStepBytes);

    StoreVector (Destination + Length - kVectorBytes, Block3);
    StoreVector (Destination + Length - 2 * kVectorBytes, Block2);
    StoreVector (Destination + Length - 3 * kVectorBytes, Block1);
    StoreVector (Destination + Length - kStepBytes, Block0);
  }

  if (Length > kPairBytes) {
    VECTOR  Block1 = LoadVector (Source + Length - kVectorBytes);
    VECTOR  Block0 = LoadVector (Source + Length - kPairBytes);

    StoreVector (Destination + Length - kVectorBytes, Block1);
    StoreVector (Destination + Length - kPairBytes, Block0);
  }

  StoreVector (Destination, Head0);
  StoreVector (Destination + kVectorBytes, Head1);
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

  if (Length <= kPairBytes) {
    CopyShort ((UINT8 *)Destination, (const UINT8 *)Source, Length);
  } else if ((SourceAddress >= DestinationAddress) || (SourceAddress + Length - 1 < DestinationAddress)) {
    CopyUp ((UINT8 *)Destination, (const UINT8 *)Source, Length);
  } else {
    CopyDown ((UINT8 *)Destination, (const UINT8 *)Source, Length);
  }

  return Destination;
}

VOID *EFIAPI
ZeroBytes (
  VOID   *Buffer,
  UINTN  Length
  )
{
  FillRange ((UINT8 *)Buffer, Length, 0);
  return Buffer;
}

//
// The offset of the first unequal pair of the 16 at First and Second, or 16.
//
static UINTN
FirstDifferenceInBlock (
  const UINT8  *First,
  const UINT8  *Second
  )
{
  UINT64  Same = MarkedNibbles (EqualBytes (LoadVector (First), LoadVector (Second)));

  return Same == ~0ULL ? kVectorBytes : (UINTN)__builtin_ctzll (~Same) / 4;
}

// The same for 8 bytes, or 8. Words are little-endian: the lowest differing bit is in the first
// such byte.
static UINTN
FirstDifferenceInWord (
  const UINT8  *First,
  const UINT8  *Second
  )
{
  UINT64  Difference = LoadWord (First) ^ LoadWord (Second);

  return Difference == 0 ? 8 : (UINTN)__builtin_ctzll (Difference) / 8;
}

//
// Pairs in ascending order: four blocks at a time while all are equal, then single blocks, the
// last of which ends with the range (the pairs it shares with the block before are equal); for
// fewer than 16 pairs, the two words that cover them, or single bytes.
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
  UINTN        Offset;

  if (Length >= kVectorBytes) {
    for ( ; Index + kStepBytes <= Length; Index += kStepBytes) {
      VECTOR  Apart = (LoadVector (Left + Index) ^ LoadVector (Right + Index)) |
                      (LoadVector (Left + Index + kVectorBytes) ^ LoadVector (Right + Index + kVectorBytes)) |
                      (LoadVector (Left + Index + 2 * kVectorBytes) ^ LoadVector (Right + Index + 2 * kVectorBytes)) |
                      (LoadVector (Left + Index + 3 * kVectorBytes) ^ LoadVector (Right + Index + 3 * kVectorBytes));

      if (MarkedNibbles (EqualBytes (Apart, SplatVector (0))) != ~0ULL) {
        break;
      }
    }

    for ( ; ; Index += kVectorBytes) {
      if (Index + kVectorBytes > Length) {
        Index = Length - kVectorBytes;
      }

      Offset = FirstDifferenceInBlock (Left + Index, Right + Index);
      if (Offset < kVectorBytes) {
        Index += Offset;
        return (INTN)Left[Index] - (INTN)Right[Index];
      }

      if (Index + kVectorBytes == Length) {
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
