/** @file
  qsort: a quicksort with the last element of each range as the pivot, and a scratch element
  taken from the heap and returned once per call.

  The recursion goes into the smaller part and loops on the larger, so at most log2(n) frames
  are ever live; a range still being split after 2 * floor(log2(n)) splits is heapsorted instead,
  which keeps every input O(n log n). Until then every range is partitioned the same way,
  whatever its depth, with the same comparisons in the same order.

  A range of more than kOrderCheckCount elements is first checked for order in one pass:
  non-decreasing, it stays as it is; non-increasing, it is reversed. That is the arrangement the
  partitions would give a non-decreasing or strictly decreasing range, and where equal keys
  decrease, the partitions would go past the split limit anyway (SettleOrderedRange); it takes
  n - 1 comparisons instead of about n^2 / 2 (or the heapsort's n log n). Sorted input, reversed
  input with or without repeats, all-equal input, and the equal-key runs of input of few distinct
  keys take linear time. The pass stops at the first pair that fits neither order, so a random
  range pays about two comparisons. An input ordered for long stretches, such as an organ pipe,
  would pay a long pass at every split: the passes of one call together make at most n
  comparisons, and a pass that could overrun that is not started. Smaller ranges skip the pass
  and keep the partitions' comparisons exactly.

  Elements are exchanged in place, a word at a time; that leaves every element where an exchange
  through the scratch element would, so the scratch is only taken and returned. Elements of one
  4- or 8-byte word are exchanged whatever the comparison said (an element that stays is written
  back as it was), so that no branch waits on the comparison.
**/
#include "Bytes.h"
#include "LibC.h"

namespace LibC {
static constexpr size_t  kOrderCheckCount = 512;

// Element Index of the array at Base.
static UINT8 *
Element (
  UINT8   *Base,
  size_t  Index,
  size_t  Size
  )
{
  return Base + Index * Size;
}

// Exchange two elements of Size bytes: 8-byte words, a 4-byte word, then bytes. Nothing when
// they are the same element.
static VOID
SwapElements (
  UINT8   *First,
  UINT8   *Second,
  size_t  Size
  )
{
  size_t  Index = 0;

  if (First == Second) {
    return;
  }

  #pragma clang loop vectorize(disable) unroll(disable)
  for ( ; Index + 8 <= Size; Index += 8) {
    UINT64  Word = *(UNALIGNED_UINT64 *)(First + Index);

    *(UNALIGNED_UINT64 *)(First + Index)  = *(UNALIGNED_UINT64 *)(Second + Index);
    *(UNALIGNED_UINT64 *)(Second + Index) = Word;
  }

  if (Index + 4 <= Size) {
    UINT32  Word = *(UNALIGNED_UINT32 *)(First + Index);

    *(UNALIGNED_UINT32 *)(First + Index)  = *(UNALIGNED_UINT32 *)(Second + Index);
    *(UNALIGNED_UINT32 *)(Second + Index) = Word;
    Index                                += 4;
  }

  #pragma clang loop vectorize(disable) unroll(disable)
  for ( ; Index < Size; Index++) {
    UINT8  Byte = First[Index];

    First[Index]  = Second[Index];
    Second[Index] = Byte;
  }
}

//
// One pass over the Count elements at Base: the pivot, the last one, stays in place while every
// other is compared to it in ascending order, each passed as the first argument; those comparing
// <= 0 go to its left in the order met. Then the pivot moves between the parts. Returns the
// number of elements left of it.
//
static size_t
Partition (
  UINT8             *Base,
  size_t            Count,
  size_t            Size,
  COMPARE_FUNCTION  Compare
  )
{
  UINT8   *Pivot = Element (Base, Count - 1, Size);
  UINT8   *Low   = Base;
  size_t  Left   = 0;

  for (UINT8 *Next = Base; Next != Pivot; Next += Size) {
    if (Compare (Next, Pivot) <= 0) {
      SwapElements (Low, Next, Size);
      Low += Size;
      Left++;
    }
  }

  SwapElements (Low, Pivot, Size);
  return Left;
}

// Partition, for elements that are one WORD.
template <typename WORD>
static size_t
PartitionWords (
  UINT8             *Base,
  size_t            Count,
  COMPARE_FUNCTION  Compare
  )
{
  typedef WORD __attribute__ ((may_alias, aligned (1)))  UNALIGNED_WORD;

  UNALIGNED_WORD  *Words = (UNALIGNED_WORD *)Base;
  size_t          Last   = Count - 1;
  size_t          Left   = 0;

  for (size_t Index = 0; Index < Last; Index++) {
    WORD  Take = (WORD)0 - (WORD)(Compare (&Words[Index], &Words[Last]) <= 0);
    WORD  Low  = Words[Left];
    WORD  Here = Words[Index];

    Words[Left]  = Low ^ ((Low ^ Here) & Take);
    Words[Index] = Here ^ ((Low ^ Here) & Take);
    Left        += Take & 1;
  }

  WORD  Pivot = Words[Last];

  Words[Last] = Words[Left];
  Words[Left] = Pivot;
  return Left;
}

//
// Sift the element at Root into the heap of Count elements at Base below it (element k's
// children are 2k + 1 and 2k + 2, and none is larger than it): down the path of larger children
// to a leaf, then back up that path to the first element not smaller than the sifted one, which
// is where it belongs. It came from the bottom, so that is usually near the leaf: about one
// comparison a level. The path above moves up one level, by exchanges down it.
//
static VOID
SiftDown (
  UINT8             *Base,
  size_t            Root,
  size_t            Count,
  size_t            Size,
  COMPARE_FUNCTION  Compare
  )
{
  size_t  Node = Root;
  size_t  Child;

  // Which child is larger is a coin toss on most inputs: taken without a branch.
  while ((Child = 2 * Node + 1) < Count) {
    if (Child + 1 < Count) {
      Child += Compare (Element (Base, Child + 1, Size), Element (Base, Child, Size)) > 0;
    }

    Node = Child;
  }

  while ((Node != Root) && (Compare (Element (Base, Node, Size), Element (Base, Root, Size)) < 0)) {
    Node = (Node - 1) / 2;
  }

  // Counted from 1, the ancestor Levels - Level steps above a node is its number shifted right.
  UINTN  Levels = (UINTN)(__builtin_clzll (Root + 1) - __builtin_clzll (Node + 1));

  for (UINTN Level = Levels; Level > 0; Level--) {
    SwapElements (
      Element (Base, ((Node + 1) >> Level) - 1, Size),
      Element (Base, ((Node + 1) >> (Level - 1)) - 1, Size),
      Size
      );
  }
}

// In place and O(n log n) on any input: the fallback for a range split too often.
static VOID
HeapSortRange (
  UINT8             *Base,
  size_t            Count,
  size_t            Size,
  COMPARE_FUNCTION  Compare
  )
{
  for (size_t Root = Count / 2; Root > 0; Root--) {
    SiftDown (Base, Root - 1, Count, Size, Compare);
  }

  for (size_t Last = Count - 1; Last > 0; Last--) {
    SwapElements (Base, Element (Base, Last, Size), Size);
    SiftDown (Base, 0, Last, Size, Compare);
  }
}

//
// TRUE when the Count (at least 2) elements at Base are in order, and then in their sorted
// arrangement: every element compares <= 0 with the next, and they stay; or every one compares
// >= 0 with the next, and they are reversed. FALSE, with nothing moved, at the first pair that
// breaks both orders, or at once when *Budget, the comparisons the passes may still make, could
// not pay a whole pass.
//
// Staying is what the partitions would do. A strictly decreasing range has one sorted
// arrangement only. A non-increasing one with equal neighbours has more, and the partitions
// would give another than the reversal; but on it they split off little at a time (the pivot
// is its least element), so that they go past the split limit on any range this pass sees and
// the heapsort would decide the arrangement anyway.
//
static BOOLEAN
SettleOrderedRange (
  UINT8             *Base,
  size_t            Count,
  size_t            Size,
  COMPARE_FUNCTION  Compare,
  size_t            *Budget
  )
{
  UINT8    *Last      = Element (Base, Count - 1, Size);
  BOOLEAN  Ascending  = TRUE;
  BOOLEAN  Descending = TRUE;

  if (*Budget < Count - 1) {
    return FALSE;
  }

  for (UINT8 *Next = Base; Next != Last; Next += Size) {
    INT32  Order = Compare (Next, Next + Size);

    *Budget   -= 1;
    Ascending  = Ascending && (Order <= 0);
    Descending = Descending && (Order >= 0);
    if (!Ascending && !Descending) {
      return FALSE;
    }
  }

  if (!Ascending) {
    for (UINT8 *Low = Base, *High = Last; Low < High; Low += Size, High -= Size) {
      SwapElements (Low, High, Size);
    }
  }

  return TRUE;
}

//
// Sort the Count elements at Base. Splits is how often the range has already been split off a
// larger one; from SplitLimit on it is heapsorted. *Budget is the comparisons order checks may
// still make.
//
static VOID
SortRange (
  UINT8             *Base,
  size_t            Count,
  size_t            Size,
  COMPARE_FUNCTION  Compare,
  UINTN             Splits,
  UINTN             SplitLimit,
  size_t            *Budget
  )
{
  size_t  Left;
  size_t  Right;

  while ((Size != 0) && (Count >= 2)) {
    if ((Count > kOrderCheckCount) && SettleOrderedRange (Base, Count, Size, Compare, Budget)) {
      return;
    }

    if (Splits >= SplitLimit) {
      HeapSortRange (Base, Count, Size, Compare);
      return;
    }

    if (Size == sizeof (UINT32)) {
      Left = PartitionWords<UINT32> (Base, Count, Compare);
    } else if (Size == sizeof (UINT64)) {
      Left = PartitionWords<UINT64> (Base, Count, Compare);
    } else {
      Left = Partition (Base, Count, Size, Compare);
    }

    // The parts are disjoint, so sorting the smaller first changes no result.
    Right = Count - 1 - Left;
    Splits++;
    if (Left <= Right) {
      SortRange (Base, Left, Size, Compare, Splits, SplitLimit, Budget);
      Base  = Element (Base, Left + 1, Size);
      Count = Right;
    } else {
      SortRange (Element (Base, Left + 1, Size), Right, Size, Compare, Splits, SplitLimit, Budget);
      Count = Left;
    }
  }
}

VOID EFIAPI
qsort (
  VOID              *Base,
  size_t            Count,
  size_t            Size,
  COMPARE_FUNCTION  Compare
  )
{
  VOID    *Scratch;
  UINTN   SplitLimit;
  UINTN   Span;
  size_t  Budget = Count;

  // No array spans more than kLargestObject bytes: such a count and size describe none to sort.
  if (__builtin_mul_overflow (Count, Size, &Span) || (Span > kLargestObject)) {
    return;
  }

  // Twice floor (log2 (Count)).
  SplitLimit = Count == 0 ? 0 : 2 * (63 - (UINTN)__builtin_clzll (Count));

  // Taken and returned even when there is nothing to sort; the exchanges do not need it.
  Scratch = malloc (Size);
  SortRange ((UINT8 *)Base, Count, Size, Compare, 0, SplitLimit, &Budget);
  free (Scratch);
}
} // namespace LibC
