/** @file
  Memory and string routines. They know no locale; each fixes whether it takes bytes as signed
  or unsigned, and they differ in this:

    memcmp, strchr              unsigned (strchr: the low 8 bits of the sought value)
    strcmp, strncasecmp         signed 8-bit, so bytes 0x80 to 0xFF order below NUL
    strrchr                     a signed 8-bit byte equals the whole int sought
    strspn, strcspn             membership by unsigned value

  None fails; NULL is never accepted for a string or a range.

  The string routines go 16 bytes at a time through aligned blocks (Vector.h), and test each
  block before they load the next, so a string is read past its terminator only within the
  terminator's block. Every result is the one of the byte loop described with each routine.
  The workers are EFIAPI like the routines, for the reason Bytes.h gives.
**/
#include "Bytes.h"
#include "LibC.h"
#include "Vector.h"

namespace LibC {
//
// The table of strspn and strcspn: one byte per value, 1 where a span goes on over it (a member
// for strspn, a non-member for strcspn) and 0 where it stops, so that a lookup is a single load.
// It lives in the caller's frame, which the stack protector guards.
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
// The first byte of String, from the aligned block that holds it on, whose bit Marks (a
// function of a block) sets; the bytes of that block before String do not count. Each block is
// tested before the next is loaded; the loop is unrolled Unroll times.
//
template <UINTN Unroll, typename MARKS>
NO_ADDRESS_CHECK
static VECTOR_INLINE const UINT8 *
FirstMarked (
  const CHAR8  *String,
  MARKS        Marks
  )
{
  const UINT8  *Block = AlignedBlockOf (String);
  UINTN        Skip   = (UINTN)String - (UINTN)Block;
  UINT32       Found  = (Marks (LoadAlignedBlock (Block)) >> Skip) << Skip;

  #pragma clang loop unroll_count(Unroll)
  while (Found == 0) {
    Block += kBlockBytes;
    Found  = Marks (LoadAlignedBlock (Block));
  }

  return Block + __builtin_ctz (Found);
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

namespace {
struct SET_RUNS {
  UINTN    Singles;
  UINTN    Ranges;
  BLOCK    Single[kMaxSingles];   // a run of one value, in every byte
  BLOCK    First[kMaxRanges];     // a wider run's first value, in every byte
  BLOCK    Width[kMaxRanges];     // its last value minus its first, in every byte
};
} // namespace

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
    UINT64  Sixteen = EqualMask (LoadAlignedBlock (Table + Index * kBlockBytes), _mm_setzero_si128 ()) ^ 0xFFFF;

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

// Bit k set where byte k of Block is a member.
static VECTOR_INLINE UINT32
MemberMask (
  BLOCK           Block,
  const SET_RUNS  *Runs
  )
{
  BLOCK  Members = _mm_setzero_si128 ();

  // Four at a time: FindRuns pads the single values to a multiple of four.
  for (UINTN Index = 0; Index < Runs->Singles; Index += 4) {
    Members = _mm_or_si128 (
                Members,
                _mm_or_si128 (
                  _mm_or_si128 (_mm_cmpeq_epi8 (Block, Runs->Single[Index]), _mm_cmpeq_epi8 (Block, Runs->Single[Index + 1])),
                  _mm_or_si128 (_mm_cmpeq_epi8 (Block, Runs->Single[Index + 2]), _mm_cmpeq_epi8 (Block, Runs->Single[Index + 3]))
                  )
                );
  }

  for (UINTN Index = 0; Index < Runs->Ranges; Index++) {
    BLOCK  Offset = _mm_sub_epi8 (Block, Runs->First[Index]);

    Members = _mm_or_si128 (Members, _mm_cmpeq_epi8 (_mm_min_epu8 (Offset, Runs->Width[Index]), Offset));
  }

  return (UINT32)_mm_movemask_epi8 (Members);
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
    if ((Round == kWordRounds) && FindRuns (Table, &Runs)) {
      const SET_RUNS  *Found = &Runs;
      auto            Stops  = [Found](BLOCK Block) { return MemberMask (Block, Found) ^ 0xFFFF; };

      return (size_t)(FirstMarked<1>(String + Count, Stops) - Bytes);
    }

    UINT64  Word = *(const UNALIGNED_UINT64 *)(Bytes + Count);
    UINT8   All  = 1;

    #pragma clang loop unroll(full)
    for (UINTN Shift = 0; Shift < 64; Shift += 8) {
      All &= Table[(UINT8)(Word >> Shift)];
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
static VECTOR_INLINE BLOCK
FoldBlock (
  BLOCK  Block
  )
{
  if (!Fold) {
    return Block;
  }

  BLOCK  Offset = _mm_sub_epi8 (Block, SplatByte ('A'));
  BLOCK  Upper  = _mm_cmpeq_epi8 (_mm_min_epu8 (Offset, SplatByte ('Z' - 'A')), Offset);

  return _mm_add_epi8 (Block, _mm_and_si128 (Upper, SplatByte ('a' - 'A')));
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
// FirstStop's rounds while Second's blocks are aligned as First's are: both loaded whole.
//
template <BOOLEAN Fold>
NO_ADDRESS_CHECK VECTOR_INLINE
static UINTN
AlignedStop (
  const UINT8  *First,
  const UINT8  *Second,
  UINTN        Index,
  UINTN        Limit
  )
{
  BLOCK   Zero = _mm_setzero_si128 ();
  UINT32  Same;
  BLOCK   Left;

  // strcmp's loop is unrolled; strncasecmp's, folding as well, stays small.
  #pragma clang loop unroll_count(Fold ? 1 : 4)
  for ( ; Limit - Index >= kBlockBytes; Index += kBlockBytes) {
    Left = LoadAlignedBlock (First + Index);
    Same = (UINT32)_mm_movemask_epi8 (
                     _mm_andnot_si128 (
                       _mm_cmpeq_epi8 (Left, Zero),
                       _mm_cmpeq_epi8 (FoldBlock<Fold> (Left), FoldBlock<Fold> (LoadAlignedBlock (Second + Index)))
                       )
                     );
    if (Same != 0xFFFF) {
      return Index + (UINTN)__builtin_ctz (~Same);
    }
  }

  return ByteStop<Fold> (First, Second, Index, Limit);
}

//
// FirstStop's rounds while Second + Index lies Skew bytes into its block: Second is loaded at
// the same index, across two of its blocks, which is allowed while the rest of the first of
// them holds no terminator. Each round also loads the second one whole, and goes on only if its
// bytes beyond the load hold none either. Near Second's terminator or near Limit, the last bytes
// go singly.
//
template <BOOLEAN Fold>
NO_ADDRESS_CHECK VECTOR_INLINE
static UINTN
SkewedStop (
  const UINT8  *First,
  const UINT8  *Second,
  UINTN        Index,
  UINTN        Limit,
  UINTN        Skew
  )
{
  BLOCK   Zero = _mm_setzero_si128 ();
  UINT32  Same;
  BLOCK   Left;

  // The bytes of a block from offset Skew on: those beyond a load of Second that ends in it.
  BLOCK  Beyond = _mm_cmpgt_epi8 (
                    _mm_set_epi8 (15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
                    SplatByte ((UINT8)(Skew - 1))
                    );

  if ((Limit - Index < 2 * kBlockBytes) ||
      ((EqualMask (LoadAlignedBlock (Second + Index - Skew), Zero) >> Skew) != 0))
  {
    return ByteStop<Fold> (First, Second, Index, Limit);
  }

  #pragma clang loop unroll_count(Fold ? 1 : 2)
  for ( ; Limit - Index >= 2 * kBlockBytes; Index += kBlockBytes) {
    Left = LoadAlignedBlock (First + Index);

    BLOCK  Equal = _mm_andnot_si128 (
                     _mm_cmpeq_epi8 (Left, Zero),
                     _mm_cmpeq_epi8 (FoldBlock<Fold> (Left), FoldBlock<Fold> (LoadBlock (Second + Index)))
                     );
    BLOCK  Later = _mm_and_si128 (_mm_cmpeq_epi8 (LoadAlignedBlock (Second + Index + kBlockBytes - Skew), Zero), Beyond);

    if (_mm_movemask_epi8 (_mm_andnot_si128 (Later, Equal)) != 0xFFFF) {
      Same = (UINT32)_mm_movemask_epi8 (Equal);
      if (Same != 0xFFFF) {
        return Index + (UINTN)__builtin_ctz (~Same);
      }

      Index += kBlockBytes;
      break;
    }
  }

  return ByteStop<Fold> (First, Second, Index, Limit);
}

//
// ByteStop from 0, a block at a time from First's first aligned block on, reading no byte of
// either string at index Limit or beyond: single bytes up to that block, then the rounds that
// suit Second's alignment there.
//
template <BOOLEAN Fold>
NO_ADDRESS_CHECK
static UINTN EFIAPI
FirstStop (
  const UINT8  *First,
  const UINT8  *Second,
  UINTN        Limit
  )
{
  UINTN  Index      = 0;
  UINTN  FirstSkip  = (UINTN)First % kBlockBytes;
  UINTN  SecondSkip = (UINTN)Second % kBlockBytes;
  BLOCK  Zero       = _mm_setzero_si128 ();

  //
  // When either string is unaligned and neither ends in the rest of its first block, the first
  // 16 bytes of both are compared at once: the loads reach only into the blocks after those, where the terminators
  // lie or lie beyond. Then First + Index is aligned.
  //
  if (((FirstSkip | SecondSkip) != 0) && (Limit >= kBlockBytes) &&
      ((EqualMask (LoadAlignedBlock (First - FirstSkip), Zero) >> FirstSkip) == 0) &&
      ((EqualMask (LoadAlignedBlock (Second - SecondSkip), Zero) >> SecondSkip) == 0))
  {
    BLOCK   Left = LoadBlock (First);
    UINT32  Same = (UINT32)_mm_movemask_epi8 (
                             _mm_andnot_si128 (
                               _mm_cmpeq_epi8 (Left, Zero),
                               _mm_cmpeq_epi8 (FoldBlock<Fold> (Left), FoldBlock<Fold> (LoadBlock (Second)))
                               )
                             );

    if (Same != 0xFFFF) {
      return (UINTN)__builtin_ctz (~Same);
    }

    Index = kBlockBytes - FirstSkip;
  }

  for ( ; (Index < Limit) && ((UINTN)(First + Index) % kBlockBytes != 0); Index++) {
    if ((First[Index] == '\0') || (FoldByte<Fold> (First[Index]) != FoldByte<Fold> (Second[Index]))) {
      return Index;
    }
  }

  UINTN  Skew = (UINTN)(Second + Index) % kBlockBytes;

  if (Skew == 0) {
    return AlignedStop<Fold> (First, Second, Index, Limit);
  }

  return SkewedStop<Fold> (First, Second, Index, Limit, Skew);
}

// The first aligned block after Block that holds Sought or NUL.
NO_ADDRESS_CHECK
static const UINT8 *EFIAPI
NextBlockWith (
  const UINT8  *Block,
  BLOCK        Sought
  )
{
  BLOCK  Zero = _mm_setzero_si128 ();
  BLOCK  Bytes;

  #pragma clang loop unroll_count(4)
  do {
    Block += kBlockBytes;
    Bytes  = LoadAlignedBlock (Block);
  } while (_mm_movemask_epi8 (_mm_or_si128 (_mm_cmpeq_epi8 (Bytes, Sought), _mm_cmpeq_epi8 (Bytes, Zero))) == 0);

  return Block;
}
//
// The first byte of String equal to Byte or NUL: where the lower of the byte and its XOR with
// Byte is 0, one comparison for both.
//
NO_ADDRESS_CHECK
static const UINT8 *EFIAPI
FirstByteOrNul (
  const CHAR8  *String,
  UINT8        Byte
  )
{
  BLOCK  Sought = SplatByte (Byte);
  auto   Stops  = [Sought](BLOCK Block) {
                    return EqualMask (_mm_min_epu8 (_mm_xor_si128 (Block, Sought), Block), _mm_setzero_si128 ());
                  };

  return FirstMarked<4>(String, Stops);
}

// The number of leading bytes of String equal to Byte, which is not NUL.
NO_ADDRESS_CHECK
static size_t EFIAPI
LeadingBytes (
  const CHAR8  *String,
  UINT8        Byte
  )
{
  BLOCK  Sought = SplatByte (Byte);
  auto   Others = [Sought](BLOCK Block) { return EqualMask (Block, Sought) ^ 0xFFFF; };

  return (size_t)(FirstMarked<4>(String, Others) - (const UINT8 *)String);
}

//
// Every byte of the count gets the low 8 bits of Value. From 16
// bytes on, the first and the last block are stored unaligned and the aligned blocks between
// them, four at a time (a long count as eight-byte words); below, two words, two half words or
// single bytes, which may overlap each other.
//
VOID *EFIAPI
memset (
  VOID    *Destination,
  INT32   Value,
  size_t  Count
  )
{
  UINT8  *Bytes = (UINT8 *)Destination;
  UINT8  Byte   = (UINT8)Value;

  if (Count < kBlockBytes) {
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

    return Destination;
  }

  BLOCK  Fill  = SplatByte (Byte);
  UINT8  *Last = Bytes + Count - kBlockBytes;

  UINT8  *Block = (UINT8 *)AlignedBlockOf (Bytes + kBlockBytes);

  StoreBlock (Bytes, Fill);
  if (Count >= kStringInstructionBytes) {
    UINTN  Words = (UINTN)(Last + kBlockBytes - Block) / 8;

    __asm__ __volatile__ ("rep stosq" : "+D" (Block), "+c" (Words) : "a" (0x0101010101010101ULL * Byte) : "memory");
  } else {

    for ( ; Block + 4 * kBlockBytes <= Last; Block += 4 * kBlockBytes) {
      StoreAlignedBlock (Block, Fill);
      StoreAlignedBlock (Block + kBlockBytes, Fill);
      StoreAlignedBlock (Block + 2 * kBlockBytes, Fill);
      StoreAlignedBlock (Block + 3 * kBlockBytes, Fill);
    }

    for ( ; Block < Last; Block += kBlockBytes) {
      StoreAlignedBlock (Block, Fill);
    }
  }

  StoreBlock (Last, Fill);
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

// At the first index where First ends or the two differ.
INT32 EFIAPI
strcmp (
  const CHAR8  *First,
  const CHAR8  *Second
  )
{
  UINTN  Index = FirstStop<FALSE> ((const UINT8 *)First, (const UINT8 *)Second, ~(UINTN)0);

  return (INT32)(INT8)First[Index] - (INT32)(INT8)Second[Index];
}

//
// The first byte of String, terminator included, equal to the low 8 bits of Value, in one pass
// that stops at the match or the terminator.
//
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
// Only a value from -128 to 127 can equal a signed byte; any other finds nothing, not even the
// terminator.
//
NO_ADDRESS_CHECK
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
  UINTN        Skip    = (UINTN)String - (UINTN)Block;
  BLOCK        Sought  = SplatByte ((UINT8)Value);
  BLOCK        Bytes   = LoadAlignedBlock (Block);
  UINT32       Matches = (EqualMask (Bytes, Sought) >> Skip) << Skip;
  UINT32       Nul     = (EqualMask (Bytes, _mm_setzero_si128 ()) >> Skip) << Skip;

  while (Nul == 0) {
    if (Matches != 0) {
      Last = Block + 31 - __builtin_clz (Matches);
    }

    Block   = NextBlockWith (Block, Sought);
    Bytes   = LoadAlignedBlock (Block);
    Matches = EqualMask (Bytes, Sought);
    Nul     = EqualMask (Bytes, _mm_setzero_si128 ());
  }

  // The matches up to the terminator, itself included.
  Matches &= Nul ^ (Nul - 1);
  return (CHAR8 *)(Matches != 0 ? Block + 31 - __builtin_clz (Matches) : Last);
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

  __attribute__ ((aligned (16))) UINT8  Table[kSetTableBytes] = { 0 };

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

  for (UINTN Index = 0; Index < kSetTableBytes; Index += kBlockBytes) {
    StoreAlignedBlock (Table + Index, SplatByte (1));
  }

  MarkSet (Table, Set, 0);
  Table[0] = 0;
  return Span (String, Table);
}

//
// At the first index below Count where First ends or the two differ once folded, the bytes
// taken as signed and lowered with tolower give the result; none such gives 0.
//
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

  // What tolower gives for each byte taken as signed: only 'A' to 'Z' change.
  return (INT32)(INT8)FoldByte<TRUE> ((UINT8)First[Index]) - (INT32)(INT8)FoldByte<TRUE> ((UINT8)Second[Index]);
}
} // namespace LibC
