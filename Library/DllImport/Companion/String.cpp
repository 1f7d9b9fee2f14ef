/** @file
  Bytes and strings. memcpy and memmove are the driver's own copy (CopyBytes, built into the
  import library as well): SSE2 blocks, and safe for every overlap, so memcpy of overlapping
  ranges does what memmove does. strlen and strnlen go through aligned blocks, memchr through
  blocks inside its range (the driver's Blocks.h); strstr is the two-way search,
  linear in both lengths; the rest are short loops over those and single bytes.
**/
#include "Companion.h"
#include <Blocks.h>

namespace Companion {

VOID *EFIAPI
memcpy (
  VOID        *Destination,
  const VOID  *Source,
  size_t      Count
  )
{
  return LibC::CopyBytes (Destination, Source, Count);
}

VOID *EFIAPI
memmove (
  VOID        *Destination,
  const VOID  *Source,
  size_t      Count
  )
{
  return LibC::CopyBytes (Destination, Source, Count);
}

//
// A block at a time from the start; the last block ends with the range and may overlap the one
// before, whose bytes are known not to match. Below one block, single bytes.
//
VOID *EFIAPI
memchr (
  const VOID  *Buffer,
  INT32       Value,
  size_t      Count
  )
{
  const UINT8  *Bytes = (const UINT8 *)Buffer;
  UINT8        Byte   = (UINT8)Value;
  size_t       Index  = 0;

  if (Count >= LibC::kBlockBytes) {
    for ( ; ; Index += LibC::kBlockBytes) {
      if (Index + LibC::kBlockBytes > Count) {
        Index = Count - LibC::kBlockBytes;
      }

      LibC::BLOCK_MASK  Found = LibC::EqualMask (LibC::LoadBlock (Bytes + Index), LibC::SplatByte (Byte));

      if (Found != 0) {
        return (VOID *)(Bytes + Index + LibC::FirstMarked (Found));
      }

      if (Index + LibC::kBlockBytes == Count) {
        return NULL;
      }
    }
  }

  for ( ; Index < Count; Index++) {
    if (Bytes[Index] == Byte) {
      return (VOID *)(Bytes + Index);
    }
  }

  return NULL;
}

//
// Aligned blocks from the one holding String's first byte, each loaded only while the bytes
// before it are fewer than Limit: String need not be terminated within Limit, nor readable
// beyond the block that holds its byte at Limit - 1, and it is read past its terminator only
// within the terminator's block.
//
NO_ADDRESS_CHECK
static size_t
BoundedLength (
  const CHAR8  *String,
  size_t       Limit
  )
{
  const UINT8       *Block = LibC::AlignedBlockOf (String);
  UINTN             Skip   = (UINTN)String - (UINTN)Block;
  LibC::BLOCK_MASK  Found  = LibC::MarksFrom (LibC::ZeroMask (LibC::LoadAlignedBlock (Block)), Skip);
  size_t            Seen   = LibC::kBlockBytes - Skip;

  while ((Found == 0) && (Seen < Limit)) {
    Block += LibC::kBlockBytes;
    Seen  += LibC::kBlockBytes;
    Found  = LibC::ZeroMask (LibC::LoadAlignedBlock (Block));
  }

  if (Found == 0) {
    return Limit;
  }

  size_t  Length = (size_t)(Block + LibC::FirstMarked (Found) - (const UINT8 *)String);

  return (Length < Limit) ? Length : Limit;
}

size_t EFIAPI
strlen (
  const CHAR8  *String
  )
{
  return BoundedLength (String, ~(size_t)0);
}

size_t EFIAPI
strnlen (
  const CHAR8  *String,
  size_t       Limit
  )
{
  return (Limit == 0) ? 0 : BoundedLength (String, Limit);
}

CHAR8 *EFIAPI
strcpy (
  CHAR8        *Destination,
  const CHAR8  *Source
  )
{
  return (CHAR8 *)LibC::CopyBytes (Destination, Source, strlen (Source) + 1);
}

// Source's bytes up to Count, then NULs up to Count: no terminator when Source is that long.
CHAR8 *EFIAPI
strncpy (
  CHAR8        *Destination,
  const CHAR8  *Source,
  size_t       Count
  )
{
  size_t  Length = strnlen (Source, Count);

  LibC::CopyBytes (Destination, Source, Length);
  LibC::ZeroBytes (Destination + Length, Count - Length);
  return Destination;
}

CHAR8 *EFIAPI
strcat (
  CHAR8        *Destination,
  const CHAR8  *Source
  )
{
  strcpy (Destination + strlen (Destination), Source);
  return Destination;
}

// At most Count bytes of Source, and always a terminator.
CHAR8 *EFIAPI
strncat (
  CHAR8        *Destination,
  const CHAR8  *Source,
  size_t       Count
  )
{
  CHAR8   *End   = Destination + strlen (Destination);
  size_t  Length = strnlen (Source, Count);

  LibC::CopyBytes (End, Source, Length);
  End[Length] = '\0';
  return Destination;
}

// ASCII upper case to lower case.
static UINT8
Fold (
  UINT8  Byte
  )
{
  return ((UINT8)(Byte - 'A') <= 'Z' - 'A') ? (UINT8)(Byte + ('a' - 'A')) : Byte;
}

//
// The difference of the first pair of bytes (unsigned, folded when FoldCase) that differ, or
// where the first string ends, within Count pairs.
//
template<bool FoldCase>
static INT32
CompareStrings (
  const CHAR8  *First,
  const CHAR8  *Second,
  size_t       Count
  )
{
  const UINT8  *Left  = (const UINT8 *)First;
  const UINT8  *Right = (const UINT8 *)Second;

  for ( ; Count > 0; Count--, Left++, Right++) {
    UINT8  A = FoldCase ? Fold (*Left) : *Left;
    UINT8  B = FoldCase ? Fold (*Right) : *Right;

    if ((A != B) || (A == '\0')) {
      return (INT32)A - (INT32)B;
    }
  }

  return 0;
}

INT32 EFIAPI
strncmp (
  const CHAR8  *First,
  const CHAR8  *Second,
  size_t       Count
  )
{
  return CompareStrings<false>(First, Second, Count);
}

INT32 EFIAPI
strcasecmp (
  const CHAR8  *First,
  const CHAR8  *Second
  )
{
  return CompareStrings<true>(First, Second, ~(size_t)0);
}

//
// The two-way search (Crochemore and Perrin): Sought is cut at a critical factorization into a
// left and a right part; each position of String is tried on the right part first, then on the
// left, and a mismatch moves on by as much as the cut and Sought's period allow. Time linear in
// the lengths of both strings, space constant.
//

//
// The start of the maximal suffix of Pattern (Length bytes) in the byte order, or in the
// reverse order when Reverse, minus one; its period in *Period.
//
static INTN
MaximalSuffix (
  const UINT8  *Pattern,
  INTN         Length,
  bool         Reverse,
  INTN         *Period
  )
{
  INTN  Suffix = -1;
  INTN  Next   = 0;
  INTN  Offset = 1;

  *Period = 1;
  while (Next + Offset < Length) {
    UINT8  A = Pattern[Next + Offset];
    UINT8  B = Pattern[Suffix + Offset];

    if (Reverse ? (A > B) : (A < B)) {
      Next   += Offset;
      Offset  = 1;
      *Period = Next - Suffix;
    } else if (A == B) {
      if (Offset != *Period) {
        Offset++;
      } else {
        Next  += *Period;
        Offset = 1;
      }
    } else {
      Suffix  = Next;
      Next    = Suffix + 1;
      Offset  = 1;
      *Period = 1;
    }
  }

  return Suffix;
}

CHAR8 *EFIAPI
strstr (
  const CHAR8  *String,
  const CHAR8  *Sought
  )
{
  const UINT8  *Text    = (const UINT8 *)String;
  const UINT8  *Pattern = (const UINT8 *)Sought;
  INTN         Length   = (INTN)strlen (Sought);
  INTN         TextEnd  = (INTN)strlen (String);
  INTN         Period;
  INTN         ReversePeriod;

  if (Length == 0) {
    return (CHAR8 *)String;
  }

  // The cut: after the later of the two maximal suffixes' starts.
  INTN  Forward = MaximalSuffix (Pattern, Length, false, &Period);
  INTN  Reverse = MaximalSuffix (Pattern, Length, true, &ReversePeriod);
  INTN  Cut     = (Forward > Reverse) ? Forward : Reverse;

  Period = (Forward > Reverse) ? Period : ReversePeriod;

  // A periodic Sought remembers how much of its left part the last shift already matched.
  bool  Periodic = CompareStrings<false>(Sought, Sought + Period, (size_t)(Cut + 1)) == 0;
  INTN  Matched  = -1;

  if (!Periodic) {
    Period = ((Cut + 1 > Length - Cut - 1) ? Cut + 1 : Length - Cut - 1) + 1;
  }

  for (INTN At = 0; At <= TextEnd - Length; ) {
    INTN  Index = ((Cut > Matched) ? Cut : Matched) + 1;

    while ((Index < Length) && (Pattern[Index] == Text[At + Index])) {
      Index++;
    }

    if (Index < Length) {
      At     += Index - Cut;
      Matched = -1;
      continue;
    }

    for (Index = Cut; (Index > Matched) && (Pattern[Index] == Text[At + Index]); Index--) {
    }

    if (Index <= Matched) {
      return (CHAR8 *)(Text + At);
    }

    At     += Period;
    Matched = Periodic ? Length - Period - 1 : -1;
  }

  return NULL;
}

//
// A byte set as 256 bits; value 0, the terminator, is always in it, so that a scan for members
// stops at the end of the string. In the library's namespace, as Format.cpp's CONVERSION is.
//
struct BYTE_SET {
  UINT64    Bits[4];
};

static BYTE_SET
SetOf (
  const CHAR8  *Set
  )
{
  BYTE_SET  Result = { { 1, 0, 0, 0 } };

  for ( ; *Set != '\0'; Set++) {
    UINT8  Byte = (UINT8)*Set;

    Result.Bits[Byte / 64] |= 1ULL << (Byte % 64);
  }

  return Result;
}

static bool
IsMember (
  const BYTE_SET  &Set,
  CHAR8           Byte
  )
{
  return ((Set.Bits[(UINT8)Byte / 64] >> ((UINT8)Byte % 64)) & 1) != 0;
}

// The first byte of String in Set, or its terminator.
static CHAR8 *
FirstMember (
  const CHAR8     *String,
  const BYTE_SET  &Set
  )
{
  while (!IsMember (Set, *String)) {
    String++;
  }

  return (CHAR8 *)String;
}

CHAR8 *EFIAPI
strpbrk (
  const CHAR8  *String,
  const CHAR8  *Set
  )
{
  CHAR8  *Found = FirstMember (String, SetOf (Set));

  return (*Found == '\0') ? NULL : Found;
}

//
// The next token: separators skipped, the token's end overwritten with a NUL, and Next left
// after it (or at the string's end) for the following call, which passes String as NULL.
//
CHAR8 *EFIAPI
strtok_r (
  CHAR8        *String,
  const CHAR8  *Separators,
  CHAR8        **Next
  )
{
  BYTE_SET  Set = SetOf (Separators);

  if (String == NULL) {
    String = *Next;
  }

  while ((*String != '\0') && IsMember (Set, *String)) {
    String++;
  }

  if (*String == '\0') {
    *Next = String;
    return NULL;
  }

  CHAR8  *End = FirstMember (String, Set);

  if (*End != '\0') {
    *End++ = '\0';
  }

  *Next = End;
  return String;
}

// Where the last token ended: one cell for every caller, as C has it.
static CHAR8  *mTokenNext;

CHAR8 *EFIAPI
strtok (
  CHAR8        *String,
  const CHAR8  *Separators
  )
{
  return strtok_r (String, Separators, &mTokenNext);
}

// A copy of Length bytes and a terminator in a new heap block, or NULL.
static CHAR8 *
HeapCopy (
  const CHAR8  *String,
  size_t       Length
  )
{
  CHAR8  *Copy = (CHAR8 *)LibC::malloc (Length + 1);

  if (Copy != NULL) {
    LibC::CopyBytes (Copy, String, Length);
    Copy[Length] = '\0';
  }

  return Copy;
}

CHAR8 *EFIAPI
strdup (
  const CHAR8  *String
  )
{
  return HeapCopy (String, strlen (String));
}

CHAR8 *EFIAPI
strndup (
  const CHAR8  *String,
  size_t       Limit
  )
{
  return HeapCopy (String, strnlen (String, Limit));
}
} // namespace Companion
