/** @file
  qsort: a quicksort with the last element of each range as the pivot, and a scratch element
  taken from the heap and returned once per call.

  The recursion goes into the smaller part and loops on the larger, so at most log2(n) frames
  are ever live, in the partitions as in the merges; a range still being split after
  2 * floor(log2(n)) splits is heapsorted instead, which keeps every input O(n log n). Until then every range is partitioned the same way,
  whatever its depth, with the same comparisons in the same order.

  A range of more than kOrderCheckCount elements is first checked for order in one pass: split
  into ordered runs (each non-decreasing or non-increasing), it is sorted by reversing the
  non-increasing runs and merging neighbours in place, when it has no more runs than allowed:
  kRunLimit for the whole array, one for the ranges split off it. A single run stays or is
  reversed: that is the arrangement the partitions would give a non-decreasing or strictly
  decreasing range, and where equal keys decrease, or where there are several runs, the
  partitions would go past the split limit anyway (SettleOrderedRange). It takes n - 1
  comparisons for one run instead of about n^2 / 2 (or the heapsort's n log n), and about 2n
  more per round of merges: an organ pipe, an input rising then falling, or a sorted one with a
  few elements appended takes O(n log r) comparisons for its r runs. Sorted input, reversed
  input with or without repeats, all-equal input, and the equal-key runs of input of few
  distinct keys take linear time. The pass stops at the first element that would start one run
  too many, so a random array pays about 2 * kRunLimit comparisons, a random range split off it
  about two; the ranges split off one another with little taken off each time, as those of few
  distinct keys are, would pay the longer pass over and over. An input ordered for long
  stretches would pay a long pass at every split: the passes of one call together make at most
  2n comparisons (n would not leave the last of the equal-key runs of a few keys their pass),
  and a pass that could overrun that is not started. Smaller ranges skip the
  pass and keep the partitions' comparisons exactly. The merges need no buffer, so the scratch
  element stays the only memory taken.

  Elements are exchanged in place, a word at a time; that leaves every element where an exchange
  through the scratch element would, so the scratch is only taken and returned. Elements of one
  4- or 8-byte word are exchanged whatever the comparison said (an element that stays is written
  back as it was), so that no branch waits on the comparison.
**/
#include "Bytes.h"
#include "LibC.h"

namespace LibC {
static constexpr size_t  kOrderCheckCount = 512;
static constexpr size_t  kRunLimit        = 8;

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
// Move the Second elements after the First at Base in front of them, each part in its order:
// the shorter part is exchanged, as one block of bytes, with the end of the longer one that it
// does not overlap, which leaves the same job on what remains of the longer part. Every
// element moves about once.
//
__attribute__ ((noinline))
static VOID
RotateElements (
  UINT8   *Base,
  size_t  First,
  size_t  Second,
  size_t  Size
  )
{
  while ((First != 0) && (Second != 0)) {
    // [A][B1 B2] with |B2| = |A| becomes [B2 B1][A]; [A1 A2][B] with |A1| = |B|, [B][A2 A1].
    size_t  Shorter = (First <= Second) ? First : Second;

    SwapElements (Base, Element (Base, (First <= Second) ? Second : First, Size), Shorter * Size);
    if (First <= Second) {
      Second -= First;
    } else {
      Base   = Element (Base, Second, Size);
      First -= Second;
    }
  }
}

//
// How many of the Count ordered elements at Base come before Key: those smaller than it, and
// with OrEqual those equal to it too. A binary search.
//
__attribute__ ((noinline))
static size_t
CountBefore (
  UINT8             *Base,
  size_t            Count,
  size_t            Size,
  const UINT8       *Key,
  COMPARE_FUNCTION  Compare,
  BOOLEAN           OrEqual
  )
{
  size_t  Low  = 0;
  size_t  High = Count;

  while (Low < High) {
    size_t  Probe = Low + (High - Low) / 2;
    INT32   Order = Compare (Element (Base, Probe, Size), Key);

    if ((Order < 0) || (OrEqual && (Order == 0))) {
      Low = Probe + 1;
    } else {
      High = Probe;
    }
  }

  return Low;
}

//
// Merge the two ordered parts at Base, First elements then Second, into one ordered range with
// no room beyond the scratch element: the middle element of the longer part is placed by a
// binary search in the other, a rotation brings the parts before and after it together, and
// the two smaller merges that leave are done the same way, the smaller by recursion, so that at
// most log2(n) frames are live. A merge of n elements with m in its shorter part takes about
// m log2(n / m) + m comparisons, never more than about 2n.
//
static VOID
MergeRuns (
  UINT8             *Base,
  size_t            First,
  size_t            Second,
  size_t            Size,
  COMPARE_FUNCTION  Compare
  )
{
  while ((First != 0) && (Second != 0)) {
    UINT8   *Middle = Element (Base, First, Size);
    size_t  Cut1;
    size_t  Cut2;

    if ((First == 1) && (Second == 1)) {
      if (Compare (Middle, Base) < 0) {
        RotateElements (Base, 1, 1, Size);
      }

      return;
    }

    if (First >= Second) {
      Cut1 = First / 2;
      Cut2 = CountBefore (Middle, Second, Size, Element (Base, Cut1, Size), Compare, FALSE);
    } else {
      Cut2 = Second / 2;
      Cut1 = CountBefore (Base, First, Size, Element (Middle, Cut2, Size), Compare, TRUE);
    }

    // [First: ..Cut1 | rest][Second: ..Cut2 | rest] -> [..Cut1 ..Cut2][rest rest]
    RotateElements (Element (Base, Cut1, Size), First - Cut1, Cut2, Size);

    UINT8   *Upper       = Element (Base, Cut1 + Cut2, Size);
    size_t  UpperFirst   = First - Cut1;
    size_t  UpperSecond  = Second - Cut2;

    if (Cut1 + Cut2 <= UpperFirst + UpperSecond) {
      MergeRuns (Base, Cut1, Cut2, Size, Compare);
      Base   = Upper;
      First  = UpperFirst;
      Second = UpperSecond;
    } else {
      MergeRuns (Upper, UpperFirst, UpperSecond, Size, Compare);
      First  = Cut1;
      Second = Cut2;
    }
  }
}

//
// TRUE when the Count (at least 2) elements at Base are at most RunLimit (at most kRunLimit)
// ordered runs, and then sorted: a run is a stretch in which every element compares <= 0 with
// the next, which stays, or >= 0 with the next, which is reversed; then neighbouring runs are
// merged, pairwise, until one is left. FALSE, with nothing moved, at the first element that would start one run too
// many, or at once when *Budget, the comparisons the passes may still make, could not pay a
// whole pass.
//
// A single run ends as the partitions would leave it where they stay within the split limit:
// a non-decreasing range stays, a strictly decreasing one has one sorted arrangement only. A
// non-increasing one with equal neighbours has more, and the partitions would give another
// than the reversal; but on it they split off little at a time (the pivot is its least
// element), so that they go past the split limit on any range this pass sees and the heapsort
// would decide the arrangement anyway. The same holds for a range of a few runs: one of them
// holds at least Count / RunLimit elements in order, which the partitions take apart about
// one at a time, far past the split limit.
//
static BOOLEAN
SettleOrderedRange (
  UINT8             *Base,
  size_t            Count,
  size_t            Size,
  COMPARE_FUNCTION  Compare,
  size_t            *Budget,
  size_t            RunLimit
  )
{
  size_t   Starts[kRunLimit + 1];   // where each run starts; the last entry is Count
  UINT32   Reversed   = 0;          // bit k: run k is reversed
  size_t   Runs       = 0;
  BOOLEAN  Ascending  = TRUE;
  BOOLEAN  Descending = TRUE;

  if (*Budget < Count - 1) {
    return FALSE;
  }

  Starts[0] = 0;
  for (size_t Index = 0; Index + 1 < Count; Index++) {
    INT32  Order = Compare (Element (Base, Index, Size), Element (Base, Index + 1, Size));

    *Budget   -= 1;
    Ascending  = Ascending && (Order <= 0);
    Descending = Descending && (Order >= 0);
    if (!Ascending && !Descending) {
      // The run ends at Index; the next starts after it.
      Reversed |= (UINT32)(Order < 0) << Runs;
      Runs++;
      if (Runs == RunLimit) {
        return FALSE;
      }

      Starts[Runs] = Index + 1;
      Ascending    = TRUE;
      Descending   = TRUE;
    }
  }

  Reversed     |= (UINT32)!Ascending << Runs;
  Runs++;
  Starts[Runs]  = Count;

  for (size_t Run = 0; Run < Runs; Run++) {
    if ((Reversed >> Run) & 1) {
      UINT8  *Low  = Element (Base, Starts[Run], Size);
      UINT8  *High = Element (Base, Starts[Run + 1] - 1, Size);

      for ( ; Low < High; Low += Size, High -= Size) {
        SwapElements (Low, High, Size);
      }
    }
  }

  // Pairwise, neighbours of about the same length at each round.
  while (Runs > 1) {
    size_t  Kept = 0;

    for (size_t Run = 0; Run < Runs; Run += 2) {
      if (Run + 1 < Runs) {
        MergeRuns (
          Element (Base, Starts[Run], Size),
          Starts[Run + 1] - Starts[Run],
          Starts[Run + 2] - Starts[Run + 1],
          Size,
          Compare
          );
      }

      Starts[Kept++] = Starts[Run];
    }

    Starts[Kept] = Count;
    Runs         = Kept;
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
    if (  (Count > kOrderCheckCount)
       && SettleOrderedRange (Base, Count, Size, Compare, Budget, Splits == 0 ? kRunLimit : 1))
    {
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
  size_t  Budget;

  // No array spans more than kLargestObject bytes: such a count and size describe none to sort.
  if (__builtin_mul_overflow (Count, Size, &Span) || (Span > kLargestObject)) {
    return;
  }

  // Elements of no bytes pass the test above at any count, and are never sorted.
  if (__builtin_mul_overflow (Count, 2, &Budget)) {
    Budget = ~(size_t)0;
  }

  // Twice floor (log2 (Count)).
  SplitLimit = Count == 0 ? 0 : 2 * (63 - (UINTN)__builtin_clzll (Count));

  // Taken and returned even when there is nothing to sort; the exchanges do not need it.
  Scratch = malloc (Size);
  SortRange ((UINT8 *)Base, Count, Size, Compare, 0, SplitLimit, &Budget);
  free (Scratch);
}
} // namespace LibC
