/** @file
  The sets of strspn and strcspn, for String.cpp: a table of 256 bytes that a span looks each
  byte up in, and, for a span that runs long, the set as runs of consecutive values tested 16
  bytes at once. Where the processor has a variant of its own for a set (SpanVariant.h), it
  starts from this table.
**/
#pragma once

#include "StringBlocks.h"

namespace LibC {
//
// The table of strspn and strcspn: one byte per value, 1 where a span goes on over it (a member
// for strspn, a non-member for strcspn) and 0 where it stops, so that a lookup is a single load.
// It lives in the frame of the worker that builds it, which the stack protector guards.
//
static constexpr UINTN  kSetTableBytes = 256;

// Table with Mark at every byte of Set, up to its terminating NUL.
static VOID
MarkSet (
  UINT8        *Table,
  const CHAR8  *Set,
  UINT8        Mark
  )
{
  for ( ; *Set != '\0'; Set++) {
    Table[(UINT8)*Set] = Mark;
  }
}

//
// The table of strspn (Members) or strcspn: for strcspn the terminator counts as a member, so
// that the span stops at it at the latest; for strspn it is never one.
//
static BLOCK_INLINE VOID
MakeTable (
  UINT8        *Table,
  const CHAR8  *Set,
  BOOLEAN      Members
  )
{
  for (UINTN Index = 0; Index < kSetTableBytes; Index += kBlockBytes) {
    StoreAlignedBlock (Table + Index, SplatByte (Members ? 0 : 1));
  }

  MarkSet (Table, Set, Members ? 1 : 0);
  Table[0] = 0;
}

//
// A set as runs of consecutive member values, to test 16 bytes at once: byte b is in a run when
// b - First, wrapping, is at most Width; a run of one value is a plain comparison. A block costs
// about two operations per single value and four per wider run; a set that would cost more
// than kMaxRunCost is left to the table.
//
static constexpr UINTN  kMaxSingles = 16;
static constexpr UINTN  kMaxRanges  = 8;
static constexpr UINTN  kMaxRunCost = 40;

// In LibC itself, as the scans of StringBlocks.h are: the import library builds the spans too.
struct SET_RUNS {
  UINTN    Singles;
  UINTN    Ranges;
  BLOCK    Single[kMaxSingles];   // a run of one value, in every byte
  BLOCK    First[kMaxRanges];     // a wider run's first value, in every byte
  BLOCK    Width[kMaxRanges];     // its last value minus its first, in every byte
};

// The first value from From on whose bit in Bits (value v at bit v mod 64 of word v / 64) is clear, or 256.
static UINTN
NextNonMember (
  const UINT64  *Bits,
  UINTN         From
  )
{
  for ( ; From < 256; From = (From | 63) + 1) {
    UINT64  Word = ~Bits[From / 64] >> (From % 64);

    if (Word != 0) {
      return From + (UINTN)__builtin_ctzll (Word);
    }
  }

  return 256;
}

// The runs of the values marked 1 in Table; FALSE when they would cost more than the table.
__attribute__ ((noinline))
static BOOLEAN EFIAPI
FindRuns (
  const UINT8  *Table,
  SET_RUNS     *Runs
  )
{
  UINT64  Bits[4] = { 0 };
  UINT64  Starts[4];
  UINT64  Ones[4];
  UINTN   Singles = 0;
  UINTN   Ranges  = 0;

  // A bit per value: 16 table bytes at a time are 16 bits.
  #pragma clang loop unroll(disable)
  for (UINTN Index = 0; Index < kSetTableBytes / kBlockBytes; Index++) {
    UINT64  Sixteen = ByteBits (EqualBytes (LoadAlignedBlock (Table + Index * kBlockBytes), SplatByte (0))) ^ 0xFFFF;

    Bits[Index / 4] |= Sixteen << (Index % 4 * 16);
  }

  // A run starts at a member after a non-member, and is one value long when a non-member follows.
  #pragma clang loop unroll(disable)
  for (UINTN Word = 0; Word < 4; Word++) {
    UINT64  Before = (Bits[Word] << 1) | (Word > 0 ? Bits[Word - 1] >> 63 : 0);
    UINT64  After  = (Bits[Word] >> 1) | (Word < 3 ? Bits[Word + 1] << 63 : 0);

    Starts[Word] = Bits[Word] & ~Before;
    Ones[Word]   = Starts[Word] & ~After;
    Singles     += (UINTN)__builtin_popcountll (Ones[Word]);
    Ranges      += (UINTN)__builtin_popcountll (Starts[Word] & After);
  }

  if ((Singles > kMaxSingles) || (Ranges > kMaxRanges) || (2 * Singles + 4 * Ranges > kMaxRunCost)) {
    return FALSE;
  }

  Runs->Singles = 0;
  Runs->Ranges  = 0;
  #pragma clang loop unroll(disable)
  for (UINTN Word = 0; Word < 4; Word++) {
    for (UINT64 Left = Starts[Word]; Left != 0; Left &= Left - 1) {
      UINTN  First = Word * 64 + (UINTN)__builtin_ctzll (Left);

      if (((Ones[Word] >> (First % 64)) & 1) != 0) {
        Runs->Single[Runs->Singles++] = SplatByte ((UINT8)First);
      } else {
        Runs->First[Runs->Ranges]   = SplatByte ((UINT8)First);
        Runs->Width[Runs->Ranges++] = SplatByte ((UINT8)(NextNonMember (Bits, First) - 1 - First));
      }
    }
  }

  // Repeating a value changes no membership.
  for ( ; Runs->Singles % 4 != 0; Runs->Singles++) {
    Runs->Single[Runs->Singles] = Runs->Single[Runs->Singles - 1];
  }

  return TRUE;
}

// 0xFF where a byte of Block is a member, 0 where not.
static BLOCK_INLINE BLOCK
Members (
  BLOCK           Block,
  const SET_RUNS  *Runs
  )
{
  BLOCK  Found = SplatByte (0);

  // Four at a time: FindRuns pads the single values to a multiple of four.
  for (UINTN Index = 0; Index < Runs->Singles; Index += 4) {
    Found |= (EqualBytes (Block, Runs->Single[Index]) | EqualBytes (Block, Runs->Single[Index + 1])) |
             (EqualBytes (Block, Runs->Single[Index + 2]) | EqualBytes (Block, Runs->Single[Index + 3]));
  }

  for (UINTN Index = 0; Index < Runs->Ranges; Index++) {
    BLOCK  Offset = SubBytes (Block, Runs->First[Index]);

    Found |= EqualBytes (LowerBytes (Offset, Runs->Width[Index]), Offset);
  }

  return Found;
}

//
// The span of the string at Bytes from Count on by Runs: aligned blocks, the first without its
// bytes before Bytes + Count. Each block is tested before the next is loaded.
//
NO_ADDRESS_CHECK
static BLOCK_INLINE size_t
RunSpan (
  const UINT8     *Bytes,
  size_t          Count,
  const SET_RUNS  *Runs
  )
{
  const UINT8  *Block = AlignedBlockOf (Bytes + Count);
  UINTN        Skip   = (UINTN)(Bytes + Count - Block);
  BLOCK_MASK   Found  = MarksFrom (ZeroMask (Members (LoadAlignedBlock (Block), Runs)), Skip);

  while (Found == 0) {
    Block += kBlockBytes;
    Found  = ZeroMask (Members (LoadAlignedBlock (Block), Runs));
  }

  return (size_t)(Block + FirstMarked (Found) - Bytes);
}

//
// Span from Count on, Count at least 32: aligned eight-byte words, eight lookups a word, whose
// results are combined before one test, and the word that stops the span a byte at a time. A
// span still going after kWordRounds words is long enough to pay for finding the set's runs: a
// set of few runs tests aligned blocks from there on. Out of line, so that the short spans Span
// settles itself do not pay for this part's registers.
//
NO_ADDRESS_CHECK
__attribute__ ((noinline))
static size_t EFIAPI
LongSpan (
  const CHAR8  *String,
  const UINT8  *Table,
  size_t       Count
  )
{
  constexpr UINTN  kWordRounds = 28;
  const UINT8      *Bytes      = (const UINT8 *)String;
  SET_RUNS         Runs;

  for ( ; (UINTN)(Bytes + Count) % 8 != 0; Count++) {
    if (Table[Bytes[Count]] == 0) {
      return Count;
    }
  }

  for (UINTN Round = 0; ; Round++, Count += 8) {
    if (kSetRuns && (Round == kWordRounds) && FindRuns (Table, &Runs)) {
      return RunSpan (Bytes, Count, &Runs);
    }

    UINT8  All = 1;

    // Two bytes a load, each taken out in one operation: cheaper here than a load per byte
    // or shifting eight out of one word.
    #pragma clang loop unroll(full)
    for (UINTN Index = 0; Index < 8; Index += 2) {
      UINT16  Pair = *(const UNALIGNED_UINT16 *)(Bytes + Count + Index);

      All &= Table[(UINT8)Pair] & Table[Pair >> 8];
    }

    if (All == 0) {
      break;
    }
  }

  while (Table[Bytes[Count]] != 0) {
    Count++;
  }

  return Count;
}

//
// The number of leading bytes of String over which the span goes on, by Table; the terminator
// must stop it. Short spans are common, and settled by the table alone.
//
static size_t EFIAPI
Span (
  const CHAR8  *String,
  const UINT8  *Table
  )
{
  const UINT8  *Bytes = (const UINT8 *)String;

  for (size_t Count = 0; Count < 2 * kBlockBytes; Count++) {
    if (Table[Bytes[Count]] == 0) {
      return Count;
    }
  }

  return LongSpan (String, Table, 2 * kBlockBytes);
}
//
// TableSpan's attributes: a unit that wants it placed otherwise (the companion's, String.cpp)
// defines them before it includes this header.
//
#ifndef TABLE_SPAN_ENTRY
#define TABLE_SPAN_ENTRY  __attribute__ ((noinline))
#endif

//
// strspn (Members) and strcspn for a set of two bytes or more, where the processor's variant
// has no span of its own for it.
//
TABLE_SPAN_ENTRY
static size_t EFIAPI
TableSpan (
  const CHAR8  *String,
  const CHAR8  *Set,
  BOOLEAN      Members
  )
{
  __attribute__ ((aligned (16))) UINT8  Table[kSetTableBytes];

  MakeTable (Table, Set, Members);
  return Span (String, Table);
}
} // namespace LibC
