/** @file
  Memory and string routines for AArch64, with the results of the x86-64 ones (Library/LibC/
  String.cpp describes each): bytes taken as unsigned by memcmp, strchr and strspn/strcspn, as
  signed 8-bit values by strcmp, strncasecmp and strrchr.

  Scans go a 16-byte NEON block at a time (Block.h) through aligned blocks, each tested before
  the next is loaded, so a string is read past its terminator only within the terminator's
  block. The sets of strspn and strcspn are a table of 256 bytes, one per value, in the caller's
  stack-protected frame, looked up a byte at a time.
**/
#include "Block.h"
#include "LibC.h"

namespace LibC {
static constexpr UINTN  kSetTableBytes = 256;

VOID *EFIAPI
memset (
  VOID    *Destination,
  INT32   Value,
  size_t  Count
  )
{
  FillRange ((UINT8 *)Destination, Count, (UINT8)Value);
  return Destination;
}

INT32 EFIAPI
memcmp (
  const VOID  *First,
  const VOID  *Second,
  size_t      Count
  )
{
  return (INT32)CompareBytes (First, Second, Count);
}

//
// The first byte of String, from its aligned block on, that Marks (a function of a block
// giving 0xFF in each byte it marks) marks; the bytes of that block before String do not count.
//
template <typename MARKS>
READS_WHOLE_BLOCKS
static inline const UINT8 *
FirstMarked (
  const CHAR8  *String,
  MARKS        Marks
  )
{
  const UINT8  *Block = AlignedBlockOf (String);
  UINTN        Skip   = (UINTN)String - (UINTN)Block;
  UINT64       Found  = (MarkedNibbles (Marks (LoadAlignedVector (Block))) >> (4 * Skip)) << (4 * Skip);

  while (Found == 0) {
    Block += kVectorBytes;
    Found  = MarkedNibbles (Marks (LoadAlignedVector (Block)));
  }

  return Block + __builtin_ctzll (Found) / 4;
}

// The first byte of String equal to Byte or NUL.
READS_WHOLE_BLOCKS
static const UINT8 *
FirstByteOrNul (
  const CHAR8  *String,
  UINT8        Byte
  )
{
  VECTOR  Sought = SplatVector (Byte);

  return FirstMarked (String, [Sought](VECTOR Block) { return EqualBytes (Block, Sought) | EqualBytes (Block, SplatVector (0)); });
}

// The number of leading bytes of String equal to Byte, which is not NUL.
READS_WHOLE_BLOCKS
static size_t
LeadingBytes (
  const CHAR8  *String,
  UINT8        Byte
  )
{
  VECTOR  Sought = SplatVector (Byte);

  return (size_t)(FirstMarked (String, [Sought](VECTOR Block) { return ~EqualBytes (Block, Sought); }) - (const UINT8 *)String);
}

//
// ASCII upper case to lower case, as tolower maps it, in one byte or in every byte of a block;
// the identity when Fold is FALSE.
//
template <BOOLEAN Fold>
static inline UINT8
FoldByte (
  UINT8  Byte
  )
{
  return (Fold && ((UINT8)(Byte - 'A') <= 'Z' - 'A')) ? (UINT8)(Byte + ('a' - 'A')) : Byte;
}

template <BOOLEAN Fold>
static inline VECTOR
FoldBlock (
  VECTOR  Block
  )
{
  if (!Fold) {
    return Block;
  }

  VECTOR  Upper = (VECTOR)((VECTOR)(Block - (UINT8)'A') <= (UINT8)('Z' - 'A'));

  return Block + (Upper & (UINT8)('a' - 'A'));
}

// The first index from Index on, below Limit, at which First's byte is NUL or differs from
// Second's (each folded); Limit if there is none.
template <BOOLEAN Fold>
static UINTN
ByteStop (
  const UINT8  *First,
  const UINT8  *Second,
  UINTN        Index,
  UINTN        Limit
  )
{
  #pragma clang loop vectorize(disable)
  while ((Index < Limit) && (First[Index] != '\0') &&
         (FoldByte<Fold> (First[Index]) == FoldByte<Fold> (Second[Index])))
  {
    Index++;
  }

  return Index;
}

//
// ByteStop from 0, reading no byte of either string at index Limit or beyond: single bytes up
// to First's next aligned block, then a block at a time, First's aligned and Second's at the
// same index. Second's 16 bytes may span two of its aligned blocks; they are loaded only when
// the rest of the first holds no terminator, so that the second is one Second may be read in.
// Otherwise Second ends within those 16 bytes, and they go singly.
//
template <BOOLEAN Fold>
READS_WHOLE_BLOCKS
static UINTN
FirstStop (
  const UINT8  *First,
  const UINT8  *Second,
  UINTN        Limit
  )
{
  UINTN  Index = 0;
  UINTN  Skew;

  for ( ; (Index < Limit) && ((UINTN)(First + Index) % kVectorBytes != 0); Index++) {
    if ((First[Index] == '\0') || (FoldByte<Fold> (First[Index]) != FoldByte<Fold> (Second[Index]))) {
      return Index;
    }
  }

  Skew = (UINTN)(Second + Index) % kVectorBytes;
  for ( ; Limit - Index >= kVectorBytes; Index += kVectorBytes) {
    if ((Skew != 0) &&
        ((MarkedNibbles (EqualBytes (LoadAlignedVector (Second + Index - Skew), SplatVector (0))) >> (4 * Skew)) != 0))
    {
      break;
    }

    VECTOR  Left  = LoadAlignedVector (First + Index);
    VECTOR  Stops = EqualBytes (Left, SplatVector (0)) |
                    ~EqualBytes (FoldBlock<Fold> (Left), FoldBlock<Fold> (LoadVector (Second + Index)));
    UINT64  Found = MarkedNibbles (Stops);

    if (Found != 0) {
      return Index + (UINTN)__builtin_ctzll (Found) / 4;
    }
  }

  return ByteStop<Fold> (First, Second, Index, Limit);
}

INT32 EFIAPI
strcmp (
  const CHAR8  *First,
  const CHAR8  *Second
  )
{
  UINTN  Index = FirstStop<FALSE> ((const UINT8 *)First, (const UINT8 *)Second, ~(UINTN)0);

  return (INT32)(INT8)First[Index] - (INT32)(INT8)Second[Index];
}

CHAR8 *EFIAPI
strchr (
  const CHAR8  *String,
  INT32        Value
  )
{
  const UINT8  *Stop = FirstByteOrNul (String, (UINT8)Value);

  return *Stop == (UINT8)Value ? (CHAR8 *)Stop : NULL;
}

//
// The last match, terminator included: each block's matches are kept until a later block has
// its own, and in the terminator's block only those up to the terminator count.
//
READS_WHOLE_BLOCKS
CHAR8 *EFIAPI
strrchr (
  const CHAR8  *String,
  INT32        Value
  )
{
  if ((Value < -128) || (Value > 127)) {
    return NULL;
  }

  const UINT8  *Block  = AlignedBlockOf (String);
  const UINT8  *Last   = NULL;
  UINT64       Keep    = ~0ULL << (4 * ((UINTN)String - (UINTN)Block));
  VECTOR       Sought  = SplatVector ((UINT8)Value);
  VECTOR       Bytes   = LoadAlignedVector (Block);
  UINT64       Matches = MarkedNibbles (EqualBytes (Bytes, Sought)) & Keep;
  UINT64       Nul     = MarkedNibbles (EqualBytes (Bytes, SplatVector (0))) & Keep;

  while (Nul == 0) {
    if (Matches != 0) {
      Last = Block + (63 - __builtin_clzll (Matches)) / 4;
    }

    Block  += kVectorBytes;
    Bytes   = LoadAlignedVector (Block);
    Matches = MarkedNibbles (EqualBytes (Bytes, Sought));
    Nul     = MarkedNibbles (EqualBytes (Bytes, SplatVector (0)));
  }

  Matches &= Nul ^ (Nul - 1);
  return (CHAR8 *)(Matches != 0 ? Block + (63 - __builtin_clzll (Matches)) / 4 : Last);
}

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
// The number of leading bytes of String whose value Table marks 1; the terminator's is 0. Four
// bytes at a time from an address that is a multiple of 4: they lie in one aligned block.
//
READS_WHOLE_BLOCKS
static size_t
Span (
  const CHAR8  *String,
  const UINT8  *Table
  )
{
  const UINT8  *Bytes = (const UINT8 *)String;
  size_t       Count  = 0;

  for ( ; (UINTN)(Bytes + Count) % 4 != 0; Count++) {
    if (Table[Bytes[Count]] == 0) {
      return Count;
    }
  }

  while ((Table[Bytes[Count]] & Table[Bytes[Count + 1]] & Table[Bytes[Count + 2]] & Table[Bytes[Count + 3]]) != 0) {
    Count += 4;
  }

  while (Table[Bytes[Count]] != 0) {
    Count++;
  }

  return Count;
}

//
// The terminator is never a member, so counting stops at the end of the string at the latest.
// A set of one byte needs no table.
//
size_t EFIAPI
strspn (
  const CHAR8  *String,
  const CHAR8  *Set
  )
{
  if ((Set[0] == '\0') || (Set[1] == '\0')) {
    return Set[0] == '\0' ? 0 : LeadingBytes (String, (UINT8)Set[0]);
  }

  __attribute__ ((aligned (16))) UINT8  Table[kSetTableBytes];

  FillRange (Table, kSetTableBytes, 0);
  MarkSet (Table, Set, 1);
  return Span (String, Table);
}

//
// The terminator counts as a member, so counting stops at it at the latest. A set of at most
// one byte needs no table: the count runs to that byte or the terminator.
//
size_t EFIAPI
strcspn (
  const CHAR8  *String,
  const CHAR8  *Set
  )
{
  if ((Set[0] == '\0') || (Set[1] == '\0')) {
    return (size_t)(FirstByteOrNul (String, (UINT8)Set[0]) - (const UINT8 *)String);
  }

  __attribute__ ((aligned (16))) UINT8  Table[kSetTableBytes];

  FillRange (Table, kSetTableBytes, 1);
  MarkSet (Table, Set, 0);
  Table[0] = 0;
  return Span (String, Table);
}

INT32 EFIAPI
strncasecmp (
  const CHAR8  *First,
  const CHAR8  *Second,
  size_t       Count
  )
{
  UINTN  Index = FirstStop<TRUE> ((const UINT8 *)First, (const UINT8 *)Second, Count);

  if (Index == Count) {
    return 0;
  }

  return (INT32)(INT8)FoldByte<TRUE> ((UINT8)First[Index]) - (INT32)(INT8)FoldByte<TRUE> ((UINT8)Second[Index]);
}
} // namespace LibC
