/** @file
  qsort: the comparison sequence on a small input, the trivial inputs, elements wider than a
  word, and 10^6 ints on the firmware's own stack.
**/
#include "SelfTest.h"
#include <stdlib.h>

//
// A comparator that records what it was asked.
//
namespace {
struct COMPARISON {
  int    Left;
  int    Right;
};
} // namespace

static COMPARISON  mComparisons[16];
static UINTN       mComparisonCount;

static int
CompareInts (
  const void  *Left,
  const void  *Right
  )
{
  int  A = *(const int *)Left;
  int  B = *(const int *)Right;

  return (A > B) - (A < B);
}

static int
CompareAndRecord (
  const void  *Left,
  const void  *Right
  )
{
  if (mComparisonCount < sizeof (mComparisons) / sizeof (mComparisons[0])) {
    mComparisons[mComparisonCount] = { *(const int *)Left, *(const int *)Right };
  }

  mComparisonCount++;
  return CompareInts (Left, Right);
}

static BOOLEAN
SameInts (
  const int  *Left,
  const int  *Right,
  UINTN      Count
  )
{
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Left[Index] != Right[Index]) {
      return FALSE;
    }
  }

  return TRUE;
}

static VOID
CheckSmall (
  VOID
  )
{
  static constexpr struct {
    UINTN    Count;
    size_t   Size;
    int      Input[4];
    int      Sorted[4];
    UINTN    Comparisons;     // how many the scheme makes; ~0: not fixed here
  } Cases[] = {
    { 3, sizeof (int), { 3, 1, 2 },    { 1, 2, 3 },    2      },
    { 4, sizeof (int), { 4, 3, 2, 1 }, { 1, 2, 3, 4 }, ~0ULL  },
    { 4, sizeof (int), { 1, 2, 3, 4 }, { 1, 2, 3, 4 }, ~0ULL  },
    { 3, sizeof (int), { 2, 2, 1 },    { 1, 2, 2 },    ~0ULL  },
    { 0, sizeof (int), { 9, 8 },       { 9, 8 },       0      },
    { 1, sizeof (int), { 9, 8 },       { 9, 8 },       0      },
    { 2, 0,            { 9, 8 },       { 9, 8 },       0      },   // element size 0: nothing moves
  };

  for (const auto &Case : Cases) {
    int  Array[4];

    for (UINTN Index = 0; Index < 4; Index++) {
      Array[Index] = Case.Input[Index];
    }

    mComparisonCount = 0;
    qsort (Array, Case.Count, Case.Size, CompareAndRecord);
    Check (SameInts (Array, Case.Sorted, 4), "qsort of %lu ints (size %lu) starting %d, %d: got %d, %d, %d, %d", Case.Count, Case.Size, Case.Input[0], Case.Input[1], Array[0], Array[1], Array[2], Array[3]);
    if (Case.Comparisons != ~0ULL) {
      CheckEqual (mComparisonCount, Case.Comparisons, "comparisons qsort made");
    }
  }

  // [3, 1, 2]: the element under test first, the last element (the pivot) second.
  int  Three[] = { 3, 1, 2 };

  mComparisonCount = 0;
  qsort (Three, 3, sizeof (int), CompareAndRecord);
  Check (
    mComparisonCount == 2 && mComparisons[0].Left == 3 && mComparisons[0].Right == 2 && mComparisons[1].Left == 1 && mComparisons[1].Right == 2,
    "qsort of 3, 1, 2 compared (%d, %d) then (%d, %d), %lu calls; expected (3, 2) then (1, 2)",
    mComparisons[0].Left, mComparisons[0].Right, mComparisons[1].Left, mComparisons[1].Right, mComparisonCount
    );
}

//
// Counts 0, 1 and 2 of sizes no object can have: nothing compared, nothing moved, no fault (the
// scratch element is refused, and no array of two such elements can exist).
//
static VOID
CheckUnservableSizes (
  VOID
  )
{
  for (UINTN Count = 0; Count <= 2; Count++) {
    UINT64  Size  = 0;
    UINTN   Index = 0;
    int     Array[2] = { 9, 8 };

    mComparisonCount = 0;
    for ( ; Index < kUnservableSizeCount && mComparisonCount == 0 && Array[0] == 9 && Array[1] == 8; Index++) {
      Size = UnservableSize (Index);
      qsort (Array, Count, Size, CompareAndRecord);
    }

    Check (Index == kUnservableSizeCount && mComparisonCount == 0 && Array[0] == 9 && Array[1] == 8, "qsort of %lu elements of %lu bytes compared or moved something", Count, Size);
  }
}

// 24-byte records sorted by their key: each moves whole, with its payload.
namespace {
struct RECORD {
  UINT64    Key;
  UINT64    Payload;
  UINT64    Check;
};
} // namespace

static int
CompareRecords (
  const void  *Left,
  const void  *Right
  )
{
  UINT64  A = ((const RECORD *)Left)->Key;
  UINT64  B = ((const RECORD *)Right)->Key;

  return (A > B) - (A < B);
}

static VOID
CheckRecords (
  VOID
  )
{
  RECORD   Records[64];
  BOOLEAN  Whole = TRUE;

  for (UINTN Index = 0; Index < 64; Index++) {
    UINT64  Key = (Index * 37) % 64;     // a permutation of 0..63

    Records[Index] = { Key, ~Key, Key * 3 };
  }

  qsort (Records, 64, sizeof (RECORD), CompareRecords);
  for (UINTN Index = 0; Index < 64; Index++) {
    Whole = Whole && Records[Index].Key == Index && Records[Index].Payload == ~Index && Records[Index].Check == Index * 3;
  }

  Check (Whole, "qsort of 64 24-byte records: not in key order, or a record came apart");
}

//
// 10^6 ints, ordered, reversed and all equal: the inputs that nest a plain quicksort deepest.
//
static VOID
CheckLarge (
  VOID
  )
{
  constexpr UINTN  Count = 1000000;
  int              *Array = (int *)malloc (Count * sizeof (int));

  if (!Check (Array != NULL, "malloc for 10^6 ints failed")) {
    return;
  }

  static constexpr struct {
    const CHAR8    *Name;
    int            First;
    int            Step;
  } Inputs[] = {
    { "already sorted", 0,              1  },
    { "reversed",       (int)Count - 1, -1 },
    { "all equal",      5,              0  },
  };

  for (const auto &Input : Inputs) {
    BOOLEAN  Sorted = TRUE;

    for (UINTN Index = 0; Index < Count; Index++) {
      Array[Index] = Input.First + Input.Step * (int)Index;
    }

    qsort (Array, Count, sizeof (int), CompareInts);
    for (UINTN Index = 0; Index < Count; Index++) {
      Sorted = Sorted && Array[Index] == ((Input.Step == 0) ? Input.First : (int)Index);
    }

    Check (Sorted, "qsort of 10^6 ints, %s: the result is not sorted", Input.Name);
  }

  free (Array);
}

VOID
CheckSort (
  VOID
  )
{
  CheckSmall ();
  CheckUnservableSizes ();
  CheckRecords ();
  CheckLarge ();
}
