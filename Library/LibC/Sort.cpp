/** @file
  qsort: a quicksort with the last element of each range as the pivot and one scratch element,
  taken from the heap once per call, for the swaps.

  The recursion goes into the smaller part and loops on the larger, so at most log2(n) frames
  are ever live; a range still being split after about 2 * log2(n) splits is heapsorted instead,
  which keeps ordered, reversed and all-equal input O(n log n). Until then every range is
  partitioned the same way, whatever its depth.
**/
#include <Bytes.h>
#include <LibC.h>

namespace LibC {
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

//
// Exchange two elements: through the scratch when there is one, so that each move is a single
// CopyBytes (and the middle move copies nothing when both are the same element), else byte by
// byte in place.
//
static VOID
SwapElements (
  UINT8   *First,
  UINT8   *Second,
  size_t  Size,
  VOID    *Scratch
  )
{
  UINT8  Byte;

  if (Scratch != NULL) {
    CopyBytes (Scratch, First, Size);
    CopyBytes (First, Second, Size);
    CopyBytes (Second, Scratch, Size);
    return;
  }

  for (size_t Index = 0; Index < Size; Index++) {
    Byte          = First[Index];
    First[Index]  = Second[Index];
    Second[Index] = Byte;
  }
}

// Move element Root of the Count-element heap at Base down until neither child is larger.
static VOID
SiftDown (
  UINT8             *Base,
  size_t            Root,
  size_t            Count,
  size_t            Size,
  COMPARE_FUNCTION  Compare,
  VOID              *Scratch
  )
{
  size_t  Child;

  for (Child = 2 * Root + 1; Child < Count; Child = 2 * Root + 1) {
    if ((Child + 1 < Count) &&
        (Compare (Element (Base, Child + 1, Size), Element (Base, Child, Size)) > 0))
    {
      Child++;
    }

    if (Compare (Element (Base, Child, Size), Element (Base, Root, Size)) <= 0) {
      return;
    }

    SwapElements (Element (Base, Root, Size), Element (Base, Child, Size), Size, Scratch);
    Root = Child;
  }
}

// In place and O(n log n) on any input: the fallback for a range split too often.
static VOID
HeapSortRange (
  UINT8             *Base,
  size_t            Count,
  size_t            Size,
  COMPARE_FUNCTION  Compare,
  VOID              *Scratch
  )
{
  size_t  Last;

  for (size_t Root = Count / 2; Root > 0; Root--) {
    SiftDown (Base, Root - 1, Count, Size, Compare, Scratch);
  }

  for (Last = Count - 1; Last > 0; Last--) {
    SwapElements (Base, Element (Base, Last, Size), Size, Scratch);
    SiftDown (Base, 0, Last, Size, Compare, Scratch);
  }
}

//
// Sort the Count elements at Base. Splits is how often the range has already been split off a
// larger one; from SplitLimit on it is heapsorted.
//
static VOID
SortRange (
  UINT8             *Base,
  size_t            Count,
  size_t            Size,
  COMPARE_FUNCTION  Compare,
  VOID              *Scratch,
  UINTN             Splits,
  UINTN             SplitLimit
  )
{
  UINT8   *Pivot;
  size_t  Left;
  size_t  Right;

  while ((Size != 0) && (Count >= 2)) {
    if (Splits >= SplitLimit) {
      HeapSortRange (Base, Count, Size, Compare, Scratch);
      return;
    }

    //
    // The pivot stays last during the pass. Elements comparing <= 0 to it, each passed as the
    // first argument, go to its left, in the order met.
    //
    Pivot = Element (Base, Count - 1, Size);
    Left  = 0;
    for (size_t Index = 0; Index < Count - 1; Index++) {
      if (Compare (Element (Base, Index, Size), Pivot) <= 0) {
        SwapElements (Element (Base, Left, Size), Element (Base, Index, Size), Size, Scratch);
        Left++;
      }
    }

    SwapElements (Element (Base, Left, Size), Pivot, Size, Scratch);

    // The parts are disjoint, so sorting the smaller first changes no result.
    Right = Count - 1 - Left;
    Splits++;
    if (Left <= Right) {
      SortRange (Base, Left, Size, Compare, Scratch, Splits, SplitLimit);
      Base  = Element (Base, Left + 1, Size);
      Count = Right;
    } else {
      SortRange (Element (Base, Left + 1, Size), Right, Size, Compare, Scratch, Splits, SplitLimit);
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
  VOID   *Scratch;
  UINTN  SplitLimit;

  // Twice the bit width of the count: about 2 * log2 (Count).
  SplitLimit = Count == 0 ? 0 : 2 * (64 - (UINTN)__builtin_clzll (Count));

  // Taken even when there is nothing to sort. Without it the swaps go byte by byte in place.
  Scratch = malloc (Size);
  SortRange ((UINT8 *)Base, Count, Size, Compare, Scratch, 0, SplitLimit);
  free (Scratch);
}
} // namespace LibC
