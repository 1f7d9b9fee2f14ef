/** @file
  Strings a line at a time, for String.cpp: scans that stop at the first marked byte of an
  aligned line, and the fills of memset. Each line is tested whole before the next is loaded, so
  a string is read past its terminator only within the terminator's line (Vector.h).
**/
#pragma once

#include "Bytes.h"
#include "Vector.h"

namespace LibC {
//
// A scan of a string stops at the first byte where its Stops (a function of a block) gives a zero
// byte; its Result turns that stop into what the routine returns. A scan is made from one UINTN of
// context (the byte sought, or the address of what a span needs).
//

// Bit k set where byte k of the aligned line at Line stops Scan.
template <typename SCAN>
NO_ADDRESS_CHECK
static VECTOR_INLINE UINT64
LineStops (
  const UINT8  *Line,
  const SCAN   &Scan
  )
{
  UINT64  Stops = 0;

  // A block at a time, which keeps few registers busy.
  for (UINTN Block = kLineBytes; Block > 0; Block -= kBlockBytes) {
    Stops = (Stops << kBlockBytes) | EqualMask (Scan.Stops (LoadAlignedBlock (Line + Block - kBlockBytes)), _mm_setzero_si128 ());
  }

  return Stops;
}

template <typename SCAN>
NO_ADDRESS_CHECK
static VECTOR_INLINE BLOCK
LineLowest (
  const UINT8  *Line,
  const SCAN   &Scan
  )
{
  BLOCK  Lowest = Scan.Stops (LoadAlignedBlock (Line));

  Lowest = _mm_min_epu8 (Lowest, Scan.Stops (LoadAlignedBlock (Line + kBlockBytes)));
  Lowest = _mm_min_epu8 (Lowest, Scan.Stops (LoadAlignedBlock (Line + 2 * kBlockBytes)));
  return _mm_min_epu8 (Lowest, Scan.Stops (LoadAlignedBlock (Line + 3 * kBlockBytes)));
}

//
// The first stop in the aligned line at Line, which has one at or after Line + Offset (a
// multiple of 16): a block at a time.
//
template <typename SCAN>
NO_ADDRESS_CHECK
static VECTOR_INLINE const UINT8 *
StopInLine (
  const UINT8  *Line,
  UINTN        Offset,
  const SCAN   &Scan
  )
{
  UINT32  Found;

  while ((Found = EqualMask (Scan.Stops (LoadAlignedBlock (Line + Offset)), _mm_setzero_si128 ())) == 0) {
    Offset += kBlockBytes;
  }

  return Line + Offset + __builtin_ctz (Found);
}

//
// The Result of a scan of String whose line holds no stop: one line after another, each tested
// by its LineLowest alone until one stops. LineScan is this out of line, so that the strings
// StringScan settles in their first line pay for neither its registers nor its frame.
//
template <typename SCAN>
NO_ADDRESS_CHECK
static VECTOR_INLINE UINTN EFIAPI
LinesAfter (
  const CHAR8  *String,
  UINTN        Context
  )
{
  SCAN         Scan (Context);
  const UINT8  *Line = AlignedLineOf (String);

  for ( ; ; ) {
    Line += kLineBytes;
    if (EqualMask (LineLowest (Line, Scan), _mm_setzero_si128 ()) != 0) {
      // Loaded again: the loop then keeps no block alive, and needs no copies of them.
      __asm__ ("" : "+r" (Line));
      return Scan.Result (String, StopInLine (Line, 0, Scan));
    }
  }
}

template <typename SCAN>
NO_ADDRESS_CHECK __attribute__ ((noinline))
static UINTN EFIAPI
LineScan (
  const CHAR8  *String,
  UINTN        Context
  )
{
  return LinesAfter<SCAN>(String, Context);
}

//
// The Result of a scan of String. Its first 16 bytes go at once, loaded from String when they
// lie in its line; then the rest of that line, and Lines (LineScan, or LinesAfter where the
// caller is out of line itself) the lines after it.
//
template <typename SCAN, UINTN (EFIAPI *Lines)(const CHAR8 *, UINTN) = LineScan<SCAN> >
NO_ADDRESS_CHECK
static VECTOR_INLINE UINTN
StringScan (
  const CHAR8  *String,
  UINTN        Context
  )
{
  SCAN    Scan (Context);
  UINTN   Offset = (UINTN)String % kLineBytes;
  UINT64  Found;

  if (Offset <= kLineBytes - kBlockBytes) {
    UINT32  Head = EqualMask (Scan.Stops (LoadBlock (String)), _mm_setzero_si128 ());

    if (Head != 0) {
      return Scan.Result (String, (const UINT8 *)String + __builtin_ctz (Head));
    }

    Offset += kBlockBytes;
  }

  Found = Offset < kLineBytes ? (LineStops (AlignedLineOf (String), Scan) >> Offset) << Offset : 0;
  if (Found != 0) {
    return Scan.Result (String, AlignedLineOf (String) + __builtin_ctzll (Found));
  }

  return Lines (String, Context);
}

namespace {
// The number of bytes before the stop.
struct SPAN_RESULT {
  static UINTN
  Result (
    const CHAR8  *String,
    const UINT8  *Stop
    )
  {
    return (UINTN)(Stop - (const UINT8 *)String);
  }
};

// A scan for one byte, made from it.
struct ONE_BYTE : SPAN_RESULT {
  BLOCK    Sought;

  explicit ONE_BYTE (
    UINTN  Byte
    ) : Sought (SplatByte ((UINT8)Byte))
  {
  }
};

//
// The first byte equal to Byte or NUL: where the lower of the byte and its XOR with Byte is 0,
// one comparison for both.
//
struct BYTE_OR_NUL : ONE_BYTE {
  using ONE_BYTE::ONE_BYTE;

  BLOCK
  Stops (
    BLOCK  Block
    ) const
  {
    return _mm_min_epu8 (_mm_xor_si128 (Block, Sought), Block);
  }
};

// strchr: the sought byte's address, or NULL where the scan stopped at the terminator.
struct SOUGHT_BYTE : BYTE_OR_NUL {
  UINT8    Byte;

  explicit SOUGHT_BYTE (
    UINTN  Byte
    ) : BYTE_OR_NUL (Byte), Byte ((UINT8)Byte)
  {
  }

  UINTN
  Result (
    const CHAR8  *String,
    const UINT8  *Stop
    ) const
  {
    return *Stop == Byte ? (UINTN)Stop : 0;
  }
};

// The bytes other than Byte, which is not NUL.
struct OTHER_BYTE : ONE_BYTE {
  using ONE_BYTE::ONE_BYTE;

  BLOCK
  Stops (
    BLOCK  Block
    ) const
  {
    return _mm_cmpeq_epi8 (Block, Sought);
  }
};
} // namespace

namespace {
// The bytes equal to a byte, and NUL bytes, for LineStops.
struct EQUAL_BYTES {
  BLOCK    Sought;

  BLOCK
  Stops (
    BLOCK  Block
    ) const
  {
    return _mm_xor_si128 (Block, Sought);
  }
};

struct NUL_BYTES {
  BLOCK
  Stops (
    BLOCK  Block
    ) const
  {
    return Block;
  }
};
} // namespace

//
// LastByte for a string that goes on past its first 16 bytes, a line at a time from the line
// that holds it. A line with matches is only noted, and lines with neither a match nor a NUL
// are passed by their lowest and their matches alone; the last match is found in the
// terminator's line, or in the line noted last.
//
NO_ADDRESS_CHECK __attribute__ ((noinline))
static const UINT8 *EFIAPI
LastByteInLines (
  const CHAR8  *String,
  UINT8        Byte
  )
{
  const UINT8  *Line  = AlignedLineOf (String);
  const UINT8  *Noted = NULL;
  UINTN        Skip   = (UINTN)String - (UINTN)Line;
  EQUAL_BYTES  Equal  = { SplatByte (Byte) };
  NUL_BYTES    Nuls;
  UINT64       Nul;
  UINT64       Match;

  for ( ; ; ) {
    Nul   = (LineStops (Line, Nuls) >> Skip) << Skip;
    Match = (LineStops (Line, Equal) >> Skip) << Skip;
    if (Nul != 0) {
      break;
    }

    if (Match != 0) {
      Noted = Line;
    }

    Skip = 0;
    for ( ; ; ) {
      Line += kLineBytes;

      BLOCK  First  = LoadAlignedBlock (Line);
      BLOCK  Second = LoadAlignedBlock (Line + kBlockBytes);
      BLOCK  Third  = LoadAlignedBlock (Line + 2 * kBlockBytes);
      BLOCK  Fourth = LoadAlignedBlock (Line + 3 * kBlockBytes);
      BLOCK  Lowest = _mm_min_epu8 (_mm_min_epu8 (First, Second), _mm_min_epu8 (Third, Fourth));
      BLOCK  Same   = _mm_or_si128 (
                        _mm_or_si128 (_mm_cmpeq_epi8 (First, Equal.Sought), _mm_cmpeq_epi8 (Second, Equal.Sought)),
                        _mm_or_si128 (_mm_cmpeq_epi8 (Third, Equal.Sought), _mm_cmpeq_epi8 (Fourth, Equal.Sought))
                        );

      if (_mm_movemask_epi8 (_mm_or_si128 (_mm_cmpeq_epi8 (Lowest, _mm_setzero_si128 ()), Same)) != 0) {
        __asm__ ("" : "+r" (Line));   // loaded again above: the loop keeps no block alive
        break;
      }
    }
  }

  // The matches up to the terminator, itself included; else the last of the noted line.
  Match &= Nul ^ (Nul - 1);
  if (Match != 0) {
    return Line + 63 - __builtin_clzll (Match);
  }

  return Noted == NULL ? NULL : Noted + 63 - __builtin_clzll (LineStops (Noted, Equal));
}

//
// The last byte of String, terminator included, equal to Byte; NULL if there is none. A string
// that ends in the 16 bytes from String on, where they lie in its line, is settled here.
//
NO_ADDRESS_CHECK
static VECTOR_INLINE const UINT8 *
LastByte (
  const CHAR8  *String,
  UINT8        Byte
  )
{
  if ((UINTN)String % kLineBytes <= kLineBytes - kBlockBytes) {
    BLOCK   Bytes = LoadBlock (String);
    UINT32  Nul   = EqualMask (Bytes, _mm_setzero_si128 ());

    if (Nul != 0) {
      UINT32  Match = EqualMask (Bytes, SplatByte (Byte)) & (Nul ^ (Nul - 1));

      return Match != 0 ? (const UINT8 *)String + 31 - __builtin_clz (Match) : NULL;
    }
  }

  return LastByteInLines (String, Byte);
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
// 16 bytes or more: up to a line, blocks from either end, which may overlap. Beyond, the first
// and the last line go unaligned, and aligned lines fill what is between, so that the stores of
// a line all fall in one cache line; a long count goes by the string instruction.
//
static VECTOR_INLINE VOID
FillBlocks (
  UINT8   *Bytes,
  size_t  Count,
  UINT8   Byte
  )
{
  BLOCK  Fill = SplatByte (Byte);
  UINT8  *End = Bytes + Count;

  if (Count <= 2 * kBlockBytes) {
    StoreBlock (Bytes, Fill);
    StoreBlock (End - kBlockBytes, Fill);
    return;
  }

  if (Count <= kLineBytes) {
    StoreBlock (Bytes, Fill);
    StoreBlock (Bytes + kBlockBytes, Fill);
    StoreBlock (End - 2 * kBlockBytes, Fill);
    StoreBlock (End - kBlockBytes, Fill);
    return;
  }

  UINT8  *Line = (UINT8 *)AlignedLineOf (Bytes + kLineBytes);

  for (UINTN Offset = 0; Offset < kLineBytes; Offset += kBlockBytes) {
    StoreBlock (Bytes + Offset, Fill);
  }

  if (Count >= kStringInstructionBytes) {
    // Up to the last line exactly: a store into what the string instruction just wrote waits for it.
    UINTN  Middle = (UINTN)(End - kLineBytes - Line);

    __asm__ __volatile__ ("rep stosb" : "+D" (Line), "+c" (Middle) : "a" (Byte) : "memory");
  } else {
    for ( ; Line < End - kLineBytes; Line += kLineBytes) {
      StoreAlignedBlock (Line, Fill);
      StoreAlignedBlock (Line + kBlockBytes, Fill);
      StoreAlignedBlock (Line + 2 * kBlockBytes, Fill);
      StoreAlignedBlock (Line + 3 * kBlockBytes, Fill);
    }
  }

  for (UINTN Offset = 0; Offset < kLineBytes; Offset += kBlockBytes) {
    StoreBlock (End - kLineBytes + Offset, Fill);
  }
}
} // namespace LibC
