/** @file
  x86-64's own span of strspn and strcspn for sets of two bytes or more, in the SSE4.2 variant
  (Variant.h): VariantSpan, for String.cpp. A set that ends in its first 16 bytes is one block
  that pcmpistri tests 16 bytes of the string against at once; a longer set goes by its 256-byte
  table (SpanSet.h) folded into two blocks that pshufb looks 16 bytes up in at once, a line at a
  time.
**/
#pragma once

#include <SpanSet.h>
#include "Variant.h"

//
// The long set's span functions each start a 64-byte block: on AMD Zen their loops ran a third
// to a half slower (a 16-byte span over a long set, a 4 KiB span) when code linked before them
// moved them off the boundary, though their own code had not changed.
//
#define SPAN_ENTRY  __attribute__ ((noinline, aligned (64)))

namespace LibC {
//
// Where a line ends within a block at offset k: bytes 0 to 15 - k are taken from k on, the rest
// are zero (pshufb zeroes a byte whose index has its top bit set).
//
static constexpr UINT8  kShiftMasks[2 * kBlockBytes] = {
  0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
  0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80
};

//
// The 16 bytes of String from String on; where String's line ends within them and holds its
// terminator, the bytes of the line only, and zeros after them.
//
NO_ADDRESS_CHECK SSE42_TARGET
static BLOCK_INLINE BLOCK
StringBlock (
  const CHAR8  *String
  )
{
  UINTN  Offset = (UINTN)String % kBlockBytes;

  if ((UINTN)String % kLineBytes > kLineBytes - kBlockBytes) {
    BLOCK  Last = LoadAlignedBlock (AlignedBlockOf (String));

    if (MarksFrom (ZeroMask (Last), Offset) != 0) {
      return LookUpBytes (Last, LoadBlock (kShiftMasks + Offset));
    }
  }

  return LoadBlock (String);
}

//
// pcmpistri's comparison for strspn (Members: the first byte that is no member of the set, or
// the end) and strcspn (the first member; the end does not count, and is found apart).
//
static constexpr INT32  kSpanMode       = _SIDD_UBYTE_OPS | _SIDD_CMP_EQUAL_ANY | _SIDD_NEGATIVE_POLARITY;
static constexpr INT32  kComplementMode = _SIDD_UBYTE_OPS | _SIDD_CMP_EQUAL_ANY;

//
// The span of String over the set in SetBlock (a set that ends in it): the first 16 bytes, then
// aligned blocks, each loaded once the one before has shown no terminator, so that no load
// leaves the terminator's block.
//
template <BOOLEAN Members>
NO_ADDRESS_CHECK SSE42_TARGET
static BLOCK_INLINE size_t
PcmpSpan (
  const CHAR8  *String,
  BLOCK        SetBlock
  )
{
  constexpr INT32  kMode  = Members ? kSpanMode : kComplementMode;
  const UINT8      *Block = (const UINT8 *)String;
  BLOCK            Bytes  = StringBlock (String);

  if (_mm_cmpistra (SetBlock, Bytes, kMode)) {
    for (Block = AlignedBlockOf (String + kBlockBytes); ; Block += kBlockBytes) {
      Bytes = LoadAlignedBlock (Block);
      if (!_mm_cmpistra (SetBlock, Bytes, kMode)) {
        break;
      }
    }
  }

  UINTN  Index = (UINTN)_mm_cmpistri (SetBlock, Bytes, kMode);

  if (!Members && (Index == kBlockBytes)) {
    Index = FirstMarked (ZeroMask (Bytes));
  }

  return (size_t)(Block + Index - (const UINT8 *)String);
}

//
// A set table folded into two blocks: bit v / 16 % 8 of byte v % 16 of Rows[v / 128] is the
// table's entry for v. pshufb looks a byte's row up by its low nibble (Rows[0] where the top bit
// is clear, Rows[1] where it is set), and its bit by its high nibble. In LibC itself, as the
// scans of StringBlocks.h are: the import library builds the spans too.
//
struct NIBBLE_ROWS {
  BLOCK    Rows[2];
};

// The bytes over which a span goes on, by NIBBLE_ROWS, for StringScan; made from their address.
struct NIBBLE_SPAN : SPAN_RESULT {
  BLOCK    Low;
  BLOCK    High;

  explicit NIBBLE_SPAN (
    UINTN  Context
    ) : Low (((const NIBBLE_ROWS *)Context)->Rows[0]), High (((const NIBBLE_ROWS *)Context)->Rows[1])
  {
  }

  SSE42_TARGET BLOCK
  Stops (
    BLOCK  Block
    ) const
  {
    BLOCK  Row = LookUpBytes (Low, Block) | LookUpBytes (High, Block ^ SplatByte (0x80));
    BLOCK  Bit = LookUpBytes (
                   _mm_setr_epi8 (1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128),
                   _mm_srli_epi16 (Block, 4) & SplatByte (0x0F)
                   );

    return Row & Bit;
  }
};

// Table (entries 0 or 1) folded: row v / 16 of it shifted into bit v / 16 % 8.
static BLOCK_INLINE NIBBLE_ROWS
FoldTable (
  const UINT8  *Table
  )
{
  NIBBLE_ROWS  Folded = { { SplatByte (0), SplatByte (0) } };

  #pragma clang loop unroll(disable)
  for (UINTN Row = 0; Row < kSetTableBytes / kBlockBytes; Row++) {
    BLOCK  Shifted = _mm_sll_epi16 (LoadAlignedBlock (Table + Row * kBlockBytes), _mm_cvtsi32_si128 ((INT32)(Row % 8)));

    Folded.Rows[Row / 8] |= Shifted;
  }

  return Folded;
}

// The whole scan of String by SCAN, a scan of this variant, in one function.
template <typename SCAN>
NO_ADDRESS_CHECK SSE42_TARGET SPAN_ENTRY
static UINTN EFIAPI
StringScanSse42 (
  const CHAR8  *String,
  UINTN        Context
  )
{
  return StringScan<SCAN, LinesAfter<SCAN>, FALSE>(String, Context);
}

//
// SetSpanSse42 for a set that does not end in its first 16 bytes: the set's table, in this
// frame; the first 16 bytes are looked up one at a time, the rest in the table folded.
//
NO_ADDRESS_CHECK SSE42_TARGET SPAN_ENTRY
static size_t EFIAPI
TableSpanSse42 (
  const CHAR8  *String,
  const CHAR8  *Set,
  BOOLEAN      Members
  )
{
  __attribute__ ((aligned (16))) UINT8  Table[kSetTableBytes];
  NIBBLE_ROWS                           Rows;
  size_t                                Count;

  MakeTable (Table, Set, Members);
  for (Count = 0; Count < kBlockBytes; Count++) {
    if (Table[(UINT8)String[Count]] == 0) {
      return Count;
    }
  }

  Rows = FoldTable (Table);
  return Count + StringScanSse42<NIBBLE_SPAN>(String + Count, (UINTN)&Rows);
}

//
// The SSE4.2 variant of strspn (Members) and strcspn for a set of two bytes or more: pcmpistri
// for a set that ends in its first 16 bytes, else the table.
//
NO_ADDRESS_CHECK SSE42_TARGET __attribute__ ((noinline))
static size_t EFIAPI
SetSpanSse42 (
  const CHAR8  *String,
  const CHAR8  *Set,
  BOOLEAN      Members
  )
{
  BLOCK  SetBlock = StringBlock (Set);

  if (ZeroMask (SetBlock) == 0) {
    return TableSpanSse42 (String, Set, Members);
  }

  return Members ? PcmpSpan<TRUE>(String, SetBlock) : PcmpSpan<FALSE>(String, SetBlock);
}

//
// The span of String over Set, a set of two bytes or more, in Span when this variant has one of
// its own (SSE4.2's); FALSE where the table of SpanSet.h does it.
//
NO_ADDRESS_CHECK
static BLOCK_INLINE BOOLEAN
VariantSpan (
  const CHAR8  *String,
  const CHAR8  *Set,
  BOOLEAN      Members,
  size_t       *Span
  )
{
  if (gVariant != LibcVariantSse42) {
    return FALSE;
  }

  *Span = SetSpanSse42 (String, Set, Members);
  return TRUE;
}
} // namespace LibC
