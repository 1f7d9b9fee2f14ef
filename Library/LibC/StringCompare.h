/** @file
  String comparison a block at a time, for strcmp and strncasecmp (String.cpp): the first index
  at which the strings differ or the first ends, the bytes folded to lower case or not.
**/
#pragma once

#include "Vector.h"

namespace LibC {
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
} // namespace LibC
