/** @file
  Strings a line at a time, for String.cpp: scans that stop at the first marked byte of an
  aligned line, and the fills of memset. Each line is tested whole before the next is loaded, so
  a string is read past its terminator only within the terminator's line (Blocks.h).
**/
#pragma once

#include "Blocks.h"

namespace LibC {
//
// A scan of a string stops at the first byte where its Stops (a function of a block) gives a zero
// byte; its Result turns that stop into what the routine returns. A scan is made from one UINTN of
// context (the byte sought, or the address of what a span needs).
//

// Bit k set where byte k of the aligned line at Line stops Scan.
template <typename SCAN>
NO_ADDRESS_CHECK
static BLOCK_INLINE LINE_MASK
LineStops (
  const UINT8  *Line,
  const SCAN   &Scan
  )
{
  LINE_MASK  Stops = 0;

  // A block at a time, which keeps few registers busy. (Shifted in halves: a line may be a block.)
  for (UINTN Block = kLineBytes; Block > 0; Block -= kBlockBytes) {
    Stops = ((Stops << kBlockMaskBits / 2) << kBlockMaskBits / 2) | ZeroMask (Scan.Stops (LoadAlignedBlock (Line + Block - kBlockBytes)));
  }

  return Stops;
}

template <typename SCAN>
NO_ADDRESS_CHECK
static BLOCK_INLINE BLOCK
LineLowest (
  const UINT8  *Line,
  const SCAN   &Scan
  )
{
  BLOCK  Lowest = Scan.Stops (LoadAlignedBlock (Line));

  for (UINTN Block = kBlockBytes; Block < kLineBytes; Block += kBlockBytes) {
    Lowest = LowerBytes (Lowest, Scan.Stops (LoadAlignedBlock (Line + Block)));
  }

  return Lowest;
}

//
// The first stop in the aligned line at Line, which has one at or after Line + Offset (a
// multiple of 16): a block at a time.
//
template <typename SCAN>
NO_ADDRESS_CHECK
static BLOCK_INLINE const UINT8 *
StopInLine (
  const UINT8  *Line,
  UINTN        Offset,
  const SCAN   &Scan
  )
{
  BLOCK_MASK  Found;

  while ((Found = ZeroMask (Scan.Stops (LoadAlignedBlock (Line + Offset)))) == 0) {
    Offset += kBlockBytes;
  }

  return Line + Offset + FirstMarked (Found);
}

//
// The Result of a scan of String whose line holds no stop: one line after another, each tested
// by its LineLowest alone until one stops. LineScan is this out of line, so that the strings
// StringScan settles in their first line pay for neither its registers nor its frame.
//
template <typename SCAN>
NO_ADDRESS_CHECK
static BLOCK_INLINE UINTN EFIAPI
LinesAfter (
  const CHAR8  *String,
  UINTN        Context
  )
{
  SCAN         Scan (Context);
  const UINT8  *Line = AlignedLineOf (String);

  for ( ; ; ) {
    Line += kLineBytes;
    if (ZeroMask (LineLowest (Line, Scan)) != 0) {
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
// lie in its line, and then the rest of that line, by its lowest where ByLowest (for scans whose
// Stops takes few instructions), else by its marks; else that line from String on. Lines
// (LineScan, or LinesAfter where the caller is out of line itself) takes the lines after it.
//
template <typename SCAN, UINTN (EFIAPI *Lines)(const CHAR8 *, UINTN) = LineScan<SCAN>, BOOLEAN ByLowest = TRUE>
NO_ADDRESS_CHECK
static BLOCK_INLINE UINTN
StringScan (
  const CHAR8  *String,
  UINTN        Context
  )
{
  SCAN       Scan (Context);
  UINTN      Offset = (UINTN)String % kLineBytes;
  LINE_MASK  Found;

  if (Offset <= kLineBytes - kBlockBytes) {
    BLOCK_MASK  Head = ZeroMask (Scan.Stops (LoadBlock (String)));

    if (Head != 0) {
      return Scan.Result (String, (const UINT8 *)String + FirstMarked (Head));
    }

    if constexpr (!ByLowest) {
      Offset += kBlockBytes;
    } else if constexpr (kLineBytes == kBlockBytes) {
      return Lines (String, Context);
    } else {
      //
      // The line's blocks from the one after String's (the next line's first where the head
      // took the line's rest): the head tested the bytes before them, so their lowest tells at
      // once.
      //
      const UINT8  *Line  = AlignedLineOf (String);
      const UINT8  *Next  = AlignedBlockOf (String + kBlockBytes);
      BLOCK        Lowest = Scan.Stops (LoadAlignedBlock (Next));

      for (UINTN Block = 2 * kBlockBytes; Block < kLineBytes; Block += kBlockBytes) {
        Lowest = LowerBytes (Lowest, Scan.Stops (LoadAlignedBlock (Line + Block < Next ? Next : Line + Block)));
      }

      if (ZeroMask (Lowest) != 0) {
        return Scan.Result (String, StopInLine (Next, 0, Scan));
      }

      return Lines (String, Context);
    }
  }

  Found = Offset < kLineBytes ? MarksFrom (LineStops (AlignedLineOf (String), Scan), Offset) : 0;
  if (Found != 0) {
    return Scan.Result (String, AlignedLineOf (String) + FirstMarked (Found));
  }

  return Lines (String, Context);
}

//
// The scans, in LibC itself rather than an anonymous namespace: the import library builds them
// too, and its archive keeps their names, which for an anonymous namespace hash the source's
// path.
//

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
    return LowerBytes (Block ^ Sought, Block);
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
    return EqualBytes (Block, Sought);
  }
};

// The bytes equal to a byte, and NUL bytes, for LineStops.
struct EQUAL_BYTES {
  BLOCK    Sought;

  BLOCK
  Stops (
    BLOCK  Block
    ) const
  {
    return Block ^ Sought;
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

//
// LastByte for a string that goes on past its first 16 bytes, a line at a time from the line
// that holds it. A line with matches is only noted, and lines with neither a match nor a NUL
// are passed by their lowest and their matches alone; the last match is found in the
// terminator's line, or in the line noted last. The first line goes the same way where the
// head was tested: the rest of it, which holds only bytes after String, by its lowest and
// matches, and the head by its matches.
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
  LINE_MASK    Nul;
  LINE_MASK    Match;
  BOOLEAN      Marked = TRUE;   // whether Line's marks are still to be taken

  if constexpr (kLineBytes > kBlockBytes) {
    if (Skip <= kLineBytes - kBlockBytes) {
      const UINT8  *Next  = AlignedBlockOf (String + kBlockBytes);
      BLOCK        Lowest = LoadAlignedBlock (Next);
      BLOCK        Same   = EqualBytes (Lowest, Equal.Sought);

      for (UINTN Block = 2 * kBlockBytes; Block < kLineBytes; Block += kBlockBytes) {
        BLOCK  Bytes = LoadAlignedBlock (Line + Block < Next ? Next : Line + Block);

        Lowest = LowerBytes (Lowest, Bytes);
        Same  |= EqualBytes (Bytes, Equal.Sought);
      }

      if (Marks (EqualBytes (Lowest, SplatByte (0)) | Same) == 0) {
        Marked = FALSE;
        if (EqualMask (LoadBlock (String), Equal.Sought) != 0) {
          Noted = Line;
        }
      }
    }
  }

  for ( ; ; ) {
    if (Marked) {
      Nul   = MarksFrom (LineStops (Line, Nuls), Skip);
      Match = MarksFrom (LineStops (Line, Equal), Skip);
      if (Nul != 0) {
        break;
      }

      if (Match != 0) {
        Noted = Line;
      }
    }

    Skip = 0;
    for ( ; ; ) {
      Line += kLineBytes;

      BLOCK  Lowest[kLineBytes / kBlockBytes];
      BLOCK  Same[kLineBytes / kBlockBytes];

      for (UINTN Block = 0; Block < kLineBytes / kBlockBytes; Block++) {
        Same[Block]   = LoadAlignedBlock (Line + Block * kBlockBytes);
        Lowest[Block] = Same[Block];
      }

      // In pairs, then pairs of pairs, which keeps the chains short.
      for (UINTN Width = kLineBytes / kBlockBytes; Width > 1; Width /= 2) {
        for (UINTN Block = 0; Block < Width / 2; Block++) {
          Lowest[Block] = LowerBytes (Lowest[2 * Block], Lowest[2 * Block + 1]);
        }
      }

      for (UINTN Block = 0; Block < kLineBytes / kBlockBytes; Block++) {
        Same[Block] = EqualBytes (Same[Block], Equal.Sought);
      }

      for (UINTN Width = kLineBytes / kBlockBytes; Width > 1; Width /= 2) {
        for (UINTN Block = 0; Block < Width / 2; Block++) {
          Same[Block] = Same[2 * Block] | Same[2 * Block + 1];
        }
      }

      if (Marks (EqualBytes (Lowest[0], SplatByte (0)) | Same[0]) != 0) {
        // A line without matches ends the string: the noted line settles it, without marks.
        if (Marks (Same[0]) == 0) {
          return Noted == NULL ? NULL : Noted + LastMarked (LineStops (Noted, Equal));
        }

        __asm__ ("" : "+r" (Line));   // loaded again above: the loop keeps no block alive
        break;
      }
    }

    Marked = TRUE;
  }

  // The matches up to the terminator, itself included; else the last of the noted line.
  Match &= Nul ^ (Nul - 1);
  if (Match != 0) {
    return Line + LastMarked (Match);
  }

  return Noted == NULL ? NULL : Noted + LastMarked (LineStops (Noted, Equal));
}

//
// The last byte of String, terminator included, equal to Byte; NULL if there is none. A string
// that ends in the 16 bytes from String on, where they lie in its line, is settled here.
//
NO_ADDRESS_CHECK
static BLOCK_INLINE const UINT8 *
LastByte (
  const CHAR8  *String,
  UINT8        Byte
  )
{
  if ((UINTN)String % kLineBytes <= kLineBytes - kBlockBytes) {
    BLOCK       Bytes = LoadBlock (String);
    BLOCK_MASK  Nul   = ZeroMask (Bytes);

    if (Nul != 0) {
      BLOCK_MASK  Match = EqualMask (Bytes, SplatByte (Byte)) & (Nul ^ (Nul - 1));

      return Match != 0 ? (const UINT8 *)String + LastMarked (Match) : NULL;
    }
  }

  return LastByteInLines (String, Byte);
}

//
// Fewer than 16 bytes: two words, two half words or single bytes, which may overlap each other.
//
static BLOCK_INLINE VOID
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
static BLOCK_INLINE VOID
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

  // Up to the last line exactly: a store into what a string instruction just wrote waits for it.
  if (!StringFill (Line, (UINTN)(End - kLineBytes - Line), Count, Byte)) {
    for ( ; Line < End - kLineBytes; Line += kLineBytes) {
      for (UINTN Offset = 0; Offset < kLineBytes; Offset += kBlockBytes) {
        StoreAlignedBlock (Line + Offset, Fill);
      }
    }
  }

  for (UINTN Offset = 0; Offset < kLineBytes; Offset += kBlockBytes) {
    StoreBlock (End - kLineBytes + Offset, Fill);
  }
}
} // namespace LibC
