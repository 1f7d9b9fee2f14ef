/** @file
  Bytes and strings, on the driver's blocks and lines (Blocks.h, StringBlocks.h), its string
  comparison (StringCompare.h) and its span tables (SpanSet.h), built into the import library
  as its copy is. memcpy and memmove are the driver's own copy (CopyBytes): SSE2 blocks, and
  safe for every overlap, so memcpy of overlapping ranges does what memmove does. strlen,
  strnlen and memchr test a line at a time, memchr only blocks inside its range; strstr tries
  the first place that holds the sought string's first byte directly, then goes on by the
  two-way search, linear in both lengths, which measures the string only as far as the search
  gets and passes over the places where the sought string's first byte after its cut cannot
  match a line at a time; strpbrk and strtok take the spans of the driver's strspn and strcspn,
  in the variant DllImportConstructor chooses by CPUID as the driver's entry does (SSE2 until
  then).
**/
#include "Companion.h"

//
// The table span starts a 64-byte block here, as the SSE4.2 variant's span functions do: on AMD
// Zen, strpbrk and strtok with a set of 48 bytes ran a third slower at 16 B (31 to 41 ns) once
// the variant's code had moved it off the boundary.
//
#define TABLE_SPAN_ENTRY  __attribute__ ((noinline, aligned (64)))
#include <SpanVariant.h>
#include <StringBlocks.h>
#include <StringCompare.h>

namespace Companion {
using LibC::BLOCK;
using LibC::kBlockBytes;
using LibC::kLineBytes;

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
// A line's worth of blocks at a time from the start, tested by their lowest; then the line that
// holds the match, or the rest, a block at a time, the last block ending with the range and
// overlapping the one before, whose bytes are known not to match. Below one block, single
// bytes. Every block loaded lies inside the range.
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

  if (Count >= kBlockBytes) {
    BLOCK  Sought = LibC::SplatByte (Byte);

    for ( ; Index + kLineBytes <= Count; Index += kLineBytes) {
      BLOCK  Lowest = LibC::LoadBlock (Bytes + Index) ^ Sought;

      for (UINTN Block = kBlockBytes; Block < kLineBytes; Block += kBlockBytes) {
        Lowest = LibC::LowerBytes (Lowest, LibC::LoadBlock (Bytes + Index + Block) ^ Sought);
      }

      if (LibC::ZeroMask (Lowest) != 0) {
        break;
      }
    }

    for ( ; Index < Count; Index += kBlockBytes) {
      if (Index + kBlockBytes > Count) {
        Index = Count - kBlockBytes;
      }

      LibC::BLOCK_MASK  Found = LibC::EqualMask (LibC::LoadBlock (Bytes + Index), Sought);

      if (Found != 0) {
        return (VOID *)(Bytes + Index + LibC::FirstMarked (Found));
      }
    }

    return NULL;
  }

  for ( ; Index < Count; Index++) {
    if (Bytes[Index] == Byte) {
      return (VOID *)(Bytes + Index);
    }
  }

  return NULL;
}

//
// The offset of String's first byte that stops Scan (made from Context), when that lies below
// Limit; Limit when none does. Aligned lines from the one holding String's first byte, each
// loaded only while the bytes before it are fewer than Limit and tested by its lowest first:
// String need not be terminated within Limit, nor readable beyond the line that holds its byte
// at Limit - 1, and it is read past its terminator only within the terminator's line.
//
template <typename SCAN>
NO_ADDRESS_CHECK
static size_t
BoundedScan (
  const CHAR8  *String,
  UINTN        Context,
  size_t       Limit
  )
{
  SCAN             Scan (Context);
  const UINT8      *Line = LibC::AlignedLineOf (String);
  UINTN            Skip  = (UINTN)String - (UINTN)Line;
  LibC::LINE_MASK  Found = LibC::MarksFrom (LibC::LineStops (Line, Scan), Skip);
  size_t           Seen  = kLineBytes - Skip;

  if (Found == 0) {
    do {
      if (Seen >= Limit) {
        return Limit;
      }

      Line += kLineBytes;
      Seen += kLineBytes;
    } while (LibC::ZeroMask (LibC::LineLowest (Line, Scan)) == 0);

    // Loaded again, as in LinesAfter: the loop then keeps no block alive.
    __asm__ ("" : "+r" (Line));
    Found = LibC::LineStops (Line, Scan);
  }

  size_t  Length = (size_t)(Line + LibC::FirstMarked (Found) - (const UINT8 *)String);

  return (Length < Limit) ? Length : Limit;
}

// A scan for the terminator alone, for StringScan and BoundedScan.
struct TERMINATOR : LibC::SPAN_RESULT, LibC::NUL_BYTES {
  explicit TERMINATOR (
    UINTN
    )
  {
  }
};

// The NUL's offset, when below Limit.
static size_t
BoundedLength (
  const CHAR8  *String,
  size_t       Limit
  )
{
  return BoundedScan<TERMINATOR>(String, 0, Limit);
}

NO_ADDRESS_CHECK
size_t EFIAPI
strlen (
  const CHAR8  *String
  )
{
  return LibC::StringScan<TERMINATOR>(String, 0);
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

//
// Block, 16 bytes of Source, at Destination up to its first terminator (marked in Nul) and
// cleared after it; then the Rest bytes after it cleared.
//
static BLOCK_INLINE VOID
StoreUpToNul (
  CHAR8             *Destination,
  BLOCK             Block,
  LibC::BLOCK_MASK  Nul,
  size_t            Rest
  )
{
  BLOCK  Kept = LibC::SignedLessBytes (LibC::LoadBlock (LibC::kByteOffsets), LibC::SplatByte ((UINT8)(LibC::FirstMarked (Nul) + 1)));

  LibC::StoreBlock ((UINT8 *)Destination, Block & Kept);
  if (Rest != 0) {
    LibC::ZeroBytes (Destination + kBlockBytes, Rest);
  }
}

//
// strncpy's aligned block at Source + Index, stored at Destination + Index: TRUE when it held
// the terminator, and then the rest of the Count bytes is cleared.
//
NO_ADDRESS_CHECK
static BLOCK_INLINE BOOLEAN
CopyBlock (
  CHAR8        *Destination,
  const CHAR8  *Source,
  size_t       Index,
  size_t       Count
  )
{
  BLOCK             Block = LibC::LoadAlignedBlock ((const UINT8 *)Source + Index);
  LibC::BLOCK_MASK  Nul   = LibC::ZeroMask (Block);

  if (Nul != 0) {
    StoreUpToNul (Destination + Index, Block, Nul, Count - Index - kBlockBytes);
    return TRUE;
  }

  LibC::StoreBlock ((UINT8 *)Destination + Index, Block);
  return FALSE;
}

//
// Source's bytes up to Count, then NULs up to Count: no terminator when Source is that long.
// One pass, a block at a time, for a count of 16 or more: Source's first 16 bytes, read where
// the rest of its first aligned block holds no terminator or they lie in its first line; then
// its aligned blocks and lines, stored whole while the count holds them; the block that holds
// the terminator goes with the bytes after it cleared, and the rest of the count is cleared
// after it. The last bytes of the count go as the 16 that end it, over bytes already stored:
// all of them lie in the aligned block reached or before it. A shorter count, or a Source that
// ends in the last block of its first line, goes by its length.
//
NO_ADDRESS_CHECK
CHAR8 *EFIAPI
strncpy (
  CHAR8        *Destination,
  const CHAR8  *Source,
  size_t       Count
  )
{
  size_t  Index = 0;
  UINTN   Skip  = (UINTN)Source % kBlockBytes;

  if (Count >= kBlockBytes) {
    LibC::BLOCK_MASK  Nul = LibC::MarksFrom (LibC::ZeroMask (LibC::LoadAlignedBlock ((const UINT8 *)Source - Skip)), Skip);

    if ((Nul == 0) || ((UINTN)Source % kLineBytes <= kLineBytes - kBlockBytes)) {
      BLOCK  First = LibC::LoadBlock ((const UINT8 *)Source);

      if (Nul != 0) {
        StoreUpToNul (Destination, First, LibC::ZeroMask (First), Count - kBlockBytes);
        return Destination;
      }

      LibC::StoreBlock ((UINT8 *)Destination, First);
      Index = kBlockBytes - Skip;

      if (Count - Index >= kBlockBytes) {
        //
        // Blocks up to Source's next line, lines while the count holds one and the line no
        // terminator (its loads ahead of its stores), then blocks.
        //
        for ( ; ((UINTN)(Source + Index) % kLineBytes != 0) && (Count - Index >= kBlockBytes); Index += kBlockBytes) {
          if (CopyBlock (Destination, Source, Index, Count)) {
            return Destination;
          }
        }

        for ( ; Count - Index >= kLineBytes; Index += kLineBytes) {
          const UINT8  *From = (const UINT8 *)Source + Index;

          if (LibC::ZeroMask (LibC::LineLowest (From, LibC::NUL_BYTES ())) != 0) {
            break;
          }

          for (UINTN Block = 0; Block < kLineBytes; Block += kBlockBytes) {
            LibC::StoreBlock ((UINT8 *)Destination + Index + Block, LibC::LoadAlignedBlock (From + Block));
          }
        }

        for ( ; Count - Index >= kBlockBytes; Index += kBlockBytes) {
          if (CopyBlock (Destination, Source, Index, Count)) {
            return Destination;
          }
        }
      }

      if (Index < Count) {
        BLOCK  Last = LibC::LoadBlock ((const UINT8 *)Source + Count - kBlockBytes);

        Nul = LibC::ZeroMask (Last);
        if (Nul != 0) {
          StoreUpToNul (Destination + Count - kBlockBytes, Last, Nul, 0);
        } else {
          LibC::StoreBlock ((UINT8 *)Destination + Count - kBlockBytes, Last);
        }
      }

      return Destination;
    }
  }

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

NO_ADDRESS_CHECK
INT32 EFIAPI
strncmp (
  const CHAR8  *First,
  const CHAR8  *Second,
  size_t       Count
  )
{
  return LibC::CompareStrings<FALSE, UINT8>((const UINT8 *)First, (const UINT8 *)Second, Count);
}

NO_ADDRESS_CHECK
INT32 EFIAPI
strcasecmp (
  const CHAR8  *First,
  const CHAR8  *Second
  )
{
  return LibC::CompareStrings<TRUE, UINT8>((const UINT8 *)First, (const UINT8 *)Second, ~(UINTN)0);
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

//
// How far past the bytes a search needs next strstr looks for String's end at once: one call
// of BoundedLength for every so many bytes searched, and never more read beyond them.
//
constexpr INTN  kLookAhead = 64;

NO_ADDRESS_CHECK
CHAR8 *EFIAPI
strstr (
  const CHAR8  *String,
  const CHAR8  *Sought
  )
{
  const UINT8  *Text    = (const UINT8 *)String;
  const UINT8  *Pattern = (const UINT8 *)Sought;
  INTN         Length   = (INTN)strlen (Sought);
  INTN         Known;   // Text's first Known bytes hold no NUL
  INTN         Period;
  INTN         ReversePeriod;

  if (Length == 0) {
    return (CHAR8 *)String;
  }

  //
  // The first place where Sought's first byte occurs is found a line at a time and tried byte by
  // byte before any factorization: a match near the start costs none. The search goes on from
  // there, as no place before it matches.
  //
  INTN  First = (INTN)LibC::StringScan<LibC::BYTE_OR_NUL>(String, Pattern[0]);

  if (Text[First] == '\0') {
    return NULL;
  }

  for (INTN Index = 1; Text[First + Index - 1] == Pattern[Index - 1]; Index++) {
    if (Index == Length) {
      return (CHAR8 *)(Text + First);
    }
  }

  Known = First + 1;

  // The cut: after the later of the two maximal suffixes' starts.
  INTN  Forward = MaximalSuffix (Pattern, Length, false, &Period);
  INTN  Reverse = MaximalSuffix (Pattern, Length, true, &ReversePeriod);
  INTN  Cut     = (Forward > Reverse) ? Forward : Reverse;

  Period = (Forward > Reverse) ? Period : ReversePeriod;

  //
  // A periodic Sought remembers how much of its left part the last shift already matched. Its
  // left part is compared a byte at a time: it is short, and a call costs more.
  //
  INTN  Same = 0;

  while ((Same <= Cut) && (Pattern[Same] == Pattern[Same + Period])) {
    Same++;
  }

  bool  Periodic = Same > Cut;
  INTN  Matched  = -1;

  if (!Periodic) {
    Period = ((Cut + 1 > Length - Cut - 1) ? Cut + 1 : Length - Cut - 1) + 1;
  }

  for (INTN At = First; ; ) {
    // String is measured only as far as the search gets: a window past its end holds no match.
    if (At + Length > Known) {
      INTN  Wanted = At + Length - Known + kLookAhead;

      Known += (INTN)BoundedLength ((const CHAR8 *)Text + Known, (size_t)Wanted);
      if (At + Length > Known) {
        return NULL;
      }
    }

    INTN  Index = ((Cut > Matched) ? Cut : Matched) + 1;

    //
    // Every window that differs from Sought at the right part's first byte moves on by one, so
    // the windows up to the next place that byte occurs, or String ends, are passed over at
    // once, a line at a time.
    //
    if ((Index == Cut + 1) && (Pattern[Index] != Text[At + Index])) {
      INTN  Next = At + Index + 1;

      Next += (INTN)LibC::StringScan<LibC::BYTE_OR_NUL>((const CHAR8 *)Text + Next, Pattern[Index]);
      if (Text[Next] == '\0') {
        return NULL;
      }

      Known   = (Known > Next + 1) ? Known : Next + 1;
      At      = Next - Index;
      Matched = -1;
      continue;
    }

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
}

//
// The number of String's leading bytes in Set (Members) or not in it, as the driver's strspn and
// strcspn count them: a set of one byte by a scan, a longer one by the variant's span or the
// table.
//
NO_ADDRESS_CHECK
static size_t
SetSpan (
  const CHAR8  *String,
  const CHAR8  *Set,
  bool         Members
  )
{
  size_t  Count;

  // The first line by its marks: testing it by its lowest makes this frame larger.
  if ((Set[0] == '\0') || (Set[1] == '\0')) {
    if (Members) {
      return Set[0] == '\0' ? 0 : LibC::StringScan<LibC::OTHER_BYTE, LibC::LineScan<LibC::OTHER_BYTE>, FALSE>(String, (UINT8)Set[0]);
    }

    return LibC::StringScan<LibC::BYTE_OR_NUL, LibC::LineScan<LibC::BYTE_OR_NUL>, FALSE>(String, (UINT8)Set[0]);
  }

  return LibC::VariantSpan (String, Set, Members, &Count) ? Count : LibC::TableSpan (String, Set, Members);
}

CHAR8 *EFIAPI
strpbrk (
  const CHAR8  *String,
  const CHAR8  *Set
  )
{
  const CHAR8  *Found = String + SetSpan (String, Set, false);

  return (*Found == '\0') ? NULL : (CHAR8 *)Found;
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
  if (String == NULL) {
    String = *Next;
  }

  String += SetSpan (String, Separators, true);
  if (*String == '\0') {
    *Next = String;
    return NULL;
  }

  CHAR8  *End = String + SetSpan (String, Separators, false);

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
