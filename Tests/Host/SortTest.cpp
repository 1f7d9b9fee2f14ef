// qsort through the table: the comparisons it makes, the scratch element it takes and returns,
// results against std::sort and against the plain last-pivot scheme, and large ordered inputs on
// a small stack.
#include <pthread.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <random>

#include "DriverFixture.h"

namespace {
// What the comparison functions below were called with.
struct ComparisonLog {
  static inline size_t Count = 0;
  static inline std::vector<std::pair<INT32, INT32>> Pairs;  // recorded only while Record is set
  static inline bool Record = false;
  static void Reset(bool RecordPairs) {
    Count = 0;
    Pairs.clear();
    Record = RecordPairs;
  }
};

INT32 EFIAPI CompareInts(const VOID *Left, const VOID *Right) {
  INT32 A = *static_cast<const INT32 *>(Left), B = *static_cast<const INT32 *>(Right);
  ComparisonLog::Count++;
  if (ComparisonLog::Record) ComparisonLog::Pairs.emplace_back(A, B);
  return A < B ? -1 : A > B;
}

// An element whose Tag tells apart elements that compare equal.
struct KeyedElement {
  INT32 Key;
  INT32 Tag;
  bool operator==(const KeyedElement &) const = default;
};

INT32 EFIAPI CompareKeys(const VOID *Left, const VOID *Right) {
  return CompareInts(&static_cast<const KeyedElement *>(Left)->Key, &static_cast<const KeyedElement *>(Right)->Key);
}

template <size_t Size>
INT32 EFIAPI CompareBytesOf(const VOID *Left, const VOID *Right) {
  ComparisonLog::Count++;
  return std::memcmp(Left, Right, Size);
}

class SortTest : public DriverTest {
 protected:
  decltype(&LibC::qsort) Qsort = nullptr;

  void SetUp() override {
    DriverTest::SetUp();
    Qsort = EXPORTED(qsort, qsort);
    ComparisonLog::Reset(false);
  }
};

TEST_F(SortTest, SmallArraysAndTheComparisonsMade) {
  struct Case {
    std::vector<INT32> Input;
    std::vector<std::pair<INT32, INT32>> Comparisons;  // (element under test, pivot); empty: not checked
  };
  const Case Cases[] = {
      {{3, 1, 2}, {{3, 2}, {1, 2}}},
      {{4, 3, 2, 1}, {}},
      {{1, 2, 3, 4}, {}},
      {{2, 2, 1}, {}},
      {{2, 1}, {{2, 1}}},
  };
  for (const Case &C : Cases) {
    std::vector<INT32> Array = C.Input, Expected = C.Input;
    std::sort(Expected.begin(), Expected.end());
    ComparisonLog::Reset(true);
    Qsort(Array.data(), Array.size(), sizeof(INT32), CompareInts);
    EXPECT_EQ(Array, Expected);
    if (!C.Comparisons.empty()) EXPECT_EQ(ComparisonLog::Pairs, C.Comparisons);
  }
}

TEST_F(SortTest, NothingToSortStillTakesAndReturnsTheScratch) {
  struct Case {
    size_t Count, Size;
  };
  for (const Case &C : {Case{0, 4}, Case{1, 4}, Case{5, 0}}) {
    Firmware.AllocationSizes.clear();
    Firmware.FreeCalls = 0;
    INT32 Array[5] = {5, 4, 3, 2, 1};
    Qsort(Array, C.Count, C.Size, CompareInts);
    EXPECT_EQ(ComparisonLog::Count, 0u) << C.Count << " x " << C.Size;
    EXPECT_EQ(std::vector<INT32>(Array, Array + 5), (std::vector<INT32>{5, 4, 3, 2, 1}));
    EXPECT_EQ(Firmware.AllocationSizes, std::vector<size_t>{C.Size + 16}) << C.Count << " x " << C.Size;
    EXPECT_EQ(Firmware.FreeCalls, 1u);
    EXPECT_EQ(Firmware.OutstandingBlocks(), 0u);
  }
}

// A count and size no array can have (over 2^63 - 1 bytes, the product wrapped or not) sort
// nothing: no comparison, no byte touched, and no scratch the pool could not give.
TEST_F(SortTest, CountsAndSizesNoArrayCanHaveReturnAtOnce) {
  constexpr size_t kLargest = (1ULL << 63) - 1;
  struct Case {
    size_t Count, Size;
  };
  const Case Cases[] = {
      {0, kLargest - 15}, {1, kLargest - 15}, {2, kLargest - 15}, {0, ~0ULL}, {1, ~0ULL}, {2, ~0ULL},
      {5, ~0ULL - 4151},  {2, 1ULL << 62},    {1ULL << 33, 1ULL << 31},  // 2^64: wraps to 0
      {~0ULL, 2},         {kLargest + 1, 1},
  };
  for (const Case &C : Cases) {
    Firmware.AllocateCalls = 0;
    INT32 Array[5] = {5, 4, 3, 2, 1};
    Qsort(Array, C.Count, C.Size, CompareInts);
    EXPECT_EQ(ComparisonLog::Count, 0u) << C.Count << " x " << C.Size;
    EXPECT_EQ(std::vector<INT32>(Array, Array + 5), (std::vector<INT32>{5, 4, 3, 2, 1}));
    EXPECT_EQ(Firmware.AllocateCalls, 0u) << C.Count << " x " << C.Size;
  }
}

//
// The last-pivot scheme as first written: recurse on both parts, left first, swapping through a
// scratch element. MaxSplits is how often the deepest range that still got partitioned had been
// split off a larger one.
//
void PlainSort(KeyedElement *Base, size_t Count, size_t Splits, size_t *MaxSplits) {
  if (Count < 2) return;
  *MaxSplits = std::max(*MaxSplits, Splits);
  KeyedElement Scratch;
  size_t Left = 0;
  for (size_t Index = 0; Index + 1 < Count; Index++) {
    ComparisonLog::Count++;
    if (Base[Index].Key <= Base[Count - 1].Key) {
      Scratch = Base[Left];
      Base[Left] = Base[Index];
      Base[Index] = Scratch;
      Left++;
    }
  }
  Scratch = Base[Count - 1];
  Base[Count - 1] = Base[Left];
  Base[Left] = Scratch;
  PlainSort(Base, Left, Splits + 1, MaxSplits);
  PlainSort(Base + Left + 1, Count - 1 - Left, Splits + 1, MaxSplits);
}

// Whether the plain scheme, on a copy of Array, partitions a range split off 2 floor(log2 n) times.
bool GoesPastThePlainSplitLimit(std::vector<KeyedElement> Array) {
  size_t MaxSplits = 0;
  PlainSort(Array.data(), Array.size(), 0, &MaxSplits);
  return MaxSplits >= 2 * (size_t)(std::bit_width(Array.size()) - 1);
}

// Sorts Array with the comparisons counted: in order of keys, and each element there once.
void SortAndExpectTheSameElementsInOrder(decltype(&LibC::qsort) Qsort, std::vector<KeyedElement> &Array) {
  std::vector<KeyedElement> Before = Array;
  ComparisonLog::Reset(false);
  Qsort(Array.data(), Array.size(), sizeof(KeyedElement), CompareKeys);
  EXPECT_TRUE(std::is_sorted(Array.begin(), Array.end(), [](auto &A, auto &B) { return A.Key < B.Key; }));
  std::vector<KeyedElement> After = Array;
  auto ByTag = [](auto &A, auto &B) { return A.Tag < B.Tag; };
  std::sort(Before.begin(), Before.end(), ByTag);
  std::sort(After.begin(), After.end(), ByTag);
  EXPECT_EQ(After, Before);
}

// Where equal keys end up, and how many comparisons it takes, is the plain scheme's for every
// input that stays well within about 2 log2(n) splits; beyond, the result is still sorted.
TEST_F(SortTest, ShallowInputsComeOutAsInThePlainScheme) {
  std::mt19937 Random(4);
  size_t Compared = 0, Cases = 0;
  for (size_t Count = 2; Count <= 300; Count++) {
    for (INT32 Keys : {2, 10, 1000}) {
      std::vector<KeyedElement> Array(Count);
      for (size_t Index = 0; Index < Count; Index++) Array[Index] = {(INT32)(Random() % Keys), (INT32)Index};
      std::vector<KeyedElement> Expected = Array;
      size_t MaxSplits = 0;
      ComparisonLog::Reset(false);
      PlainSort(Expected.data(), Count, 0, &MaxSplits);
      size_t PlainComparisons = ComparisonLog::Count;

      ComparisonLog::Reset(false);
      Qsort(Array.data(), Count, sizeof(KeyedElement), CompareKeys);
      Cases++;
      if (MaxSplits < 2 * (size_t)(std::bit_width(Count) - 1)) {
        Compared++;
        ASSERT_EQ(Array, Expected) << Count << " elements, " << Keys << " keys";
        ASSERT_EQ(ComparisonLog::Count, PlainComparisons) << Count << " elements, " << Keys << " keys";
      } else {
        ASSERT_TRUE(std::is_sorted(Array.begin(), Array.end(), [](auto &A, auto &B) { return A.Key < B.Key; }));
      }
    }
  }
  EXPECT_GT(Compared, Cases / 4) << "too few inputs stayed shallow to show anything";
}

// A large ordered range takes one pass of n - 1 comparisons and comes out as the plain scheme
// leaves it; a decrease with equal keys, where the plain scheme goes past its split limit, takes
// the same pass and comes out sorted; an order broken at one end leaves two runs, merged with
// few comparisons more; an order broken into more than eight runs is sorted the long way.
TEST_F(SortTest, OrderedInputsTakeOnePassAndComeOutAsInThePlainScheme) {
  enum Outcome { kAsPlain, kOnePassPlainDeep, kTwoRuns, kLongWay };
  struct Case {
    const char *What;
    INT32 (*Key)(size_t Index, size_t Count);
    Outcome Expected;
  };
  const Case Cases[] = {
      {"increasing", [](size_t Index, size_t) { return (INT32)Index; }, kAsPlain},
      {"non-decreasing, runs of equal keys", [](size_t Index, size_t) { return (INT32)(Index / 7); }, kAsPlain},
      {"all equal", [](size_t, size_t) { return 3; }, kAsPlain},
      {"strictly decreasing", [](size_t Index, size_t Count) { return (INT32)(Count - Index); }, kAsPlain},
      {"decreasing with equal keys", [](size_t Index, size_t Count) { return (INT32)((Count - Index) / 2); },
       kOnePassPlainDeep},
      {"decreasing, runs of 100 equal keys", [](size_t Index, size_t Count) { return (INT32)((Count - Index) / 100); },
       kOnePassPlainDeep},
      {"decreasing with one pair of equal keys",
       [](size_t Index, size_t Count) { return (INT32)(Count - Index + (Index > Count / 2)); }, kOnePassPlainDeep},
      {"increasing but the last", [](size_t Index, size_t Count) { return Index + 1 == Count ? -1 : (INT32)Index; },
       kTwoRuns},
      {"decreasing but the first", [](size_t Index, size_t Count) { return Index == 0 ? 0 : (INT32)(Count - Index); },
       kTwoRuns},
      {"nine increasing runs", [](size_t Index, size_t Count) { return (INT32)(Index % (Count / 9 + 1)); }, kLongWay},
  };
  for (const Case &C : Cases) {
    for (size_t Count : {513, 4000}) {
      std::vector<KeyedElement> Array(Count);
      for (size_t Index = 0; Index < Count; Index++) Array[Index] = {C.Key(Index, Count), (INT32)Index};
      std::vector<KeyedElement> Expected = Array;
      size_t MaxSplits = 0;
      PlainSort(Expected.data(), Count, 0, &MaxSplits);

      ComparisonLog::Reset(false);
      Qsort(Array.data(), Count, sizeof(KeyedElement), CompareKeys);
      EXPECT_TRUE(std::is_sorted(Array.begin(), Array.end(), [](auto &A, auto &B) { return A.Key < B.Key; }))
          << C.What << ", " << Count;
      if (C.Expected == kAsPlain) {
        EXPECT_EQ(Array, Expected) << C.What << ", " << Count;
      } else if (C.Expected == kOnePassPlainDeep) {
        EXPECT_GE(MaxSplits, 2 * (size_t)(std::bit_width(Count) - 1)) << C.What << ", " << Count << ": the plain scheme stays shallow";
      }
      if (C.Expected == kLongWay) {
        EXPECT_GT(ComparisonLog::Count, 2 * (Count - 1)) << C.What << ", " << Count;
      } else if (C.Expected == kTwoRuns) {
        EXPECT_LE(ComparisonLog::Count, Count - 1 + 3 * (size_t)std::bit_width(Count)) << C.What << ", " << Count;
      } else {
        EXPECT_EQ(ComparisonLog::Count, Count - 1) << C.What << ", " << Count;
      }
    }
  }
}

//
// Non-increasing ranges with equal neighbours of every shape the pass sees: the plain scheme
// goes past its split limit on each (so the arrangement of equal keys is the heapsort's to
// decide, and the one pass may settle it), and ours sorts each in n - 1 comparisons.
//
TEST_F(SortTest, NonIncreasingInputsWithEqualKeysGoDeepInThePlainScheme) {
  std::mt19937 Random(9);
  for (size_t Trial = 0; Trial < 200; Trial++) {
    size_t Count = 513 + Random() % 3000;
    // Steps down of 0 (equal neighbours) with a probability that varies from trial to trial.
    unsigned EqualIn = 1 + Trial % 50, Of = 1 + EqualIn + Random() % 300;
    std::vector<KeyedElement> Array(Count);
    INT32 Key = 1 << 30;
    for (size_t Index = 0; Index < Count; Index++) {
      Array[Index] = {Key, (INT32)Index};
      Key -= Random() % Of < EqualIn ? 0 : 1 + (INT32)(Random() % 3);
    }
    Array[Count / 2 + 1].Key = Array[Count / 2].Key;  // at least one pair
    ASSERT_TRUE(GoesPastThePlainSplitLimit(Array)) << Count << " elements, trial " << Trial;

    SortAndExpectTheSameElementsInOrder(Qsort, Array);
    ASSERT_EQ(ComparisonLog::Count, Count - 1) << Count << " elements, trial " << Trial;
  }
}

//
// Ranges of two to eight ordered runs, each rising or falling, of any lengths and with or without
// equal keys: the plain scheme goes past its split limit on each (so the arrangement of equal
// keys is not its to decide), and ours merges the runs in place: a pass of n - 1 comparisons,
// then about 2n for each round of pairwise merges at most, where the partitions would make
// several n log2 n.
//
TEST_F(SortTest, RangesOfAFewRunsAreMergedInPlace) {
  std::mt19937 Random(28);
  for (size_t Trial = 0; Trial < 300; Trial++) {
    size_t Count = 513 + Random() % 4000, Runs = 2 + Trial % 7;
    INT32 Keys = Trial % 3 == 0 ? 20 : 1 << 30;  // some with many equal keys
    std::vector<size_t> Starts{0};
    for (size_t Run = 1; Run < Runs; Run++) Starts.push_back(Random() % Count);
    std::sort(Starts.begin(), Starts.end());
    Starts.push_back(Count);
    std::vector<KeyedElement> Array(Count);
    for (size_t Run = 0; Run < Runs; Run++) {
      std::vector<INT32> Values;
      for (size_t Index = Starts[Run]; Index < Starts[Run + 1]; Index++) Values.push_back((INT32)(Random() % Keys));
      std::sort(Values.begin(), Values.end());
      if (Random() % 2) std::reverse(Values.begin(), Values.end());
      for (size_t Index = Starts[Run]; Index < Starts[Run + 1]; Index++) {
        Array[Index] = {Values[Index - Starts[Run]], (INT32)Index};
      }
    }
    ASSERT_TRUE(GoesPastThePlainSplitLimit(Array)) << Count << " elements, trial " << Trial;

    SortAndExpectTheSameElementsInOrder(Qsort, Array);
    size_t Rounds = (size_t)std::bit_width(Runs - 1);
    ASSERT_LE(ComparisonLog::Count, Count - 1 + 2 * Count * Rounds) << Count << " elements, " << Runs << " runs, trial " << Trial;
  }
}

// Random keys of ten values: the partitions soon leave ranges of one key, each settled by its
// pass in linear time, as long as the passes' allowance lasts for all of them (then, over five
// seeds, about 0.36 n log2 n comparisons each; 0.51 with an allowance of n).
TEST_F(SortTest, EqualKeyRangesOfFewKeysAreSettledByTheirPasses) {
  constexpr size_t kCount = 100000;
  size_t Comparisons = 0;
  for (unsigned Seed = 1; Seed <= 5; Seed++) {
    std::mt19937 Random(2026 + Seed);
    std::vector<INT32> Array(kCount);
    for (INT32 &Value : Array) Value = (INT32)(Random() % 10);
    ComparisonLog::Reset(false);
    Qsort(Array.data(), Array.size(), sizeof(INT32), CompareInts);
    ASSERT_TRUE(std::is_sorted(Array.begin(), Array.end())) << "seed " << Seed;
    Comparisons += ComparisonLog::Count;
  }
  EXPECT_LT((double)Comparisons / 5, 0.4 * kCount * std::log2((double)kCount));
}

template <size_t Size>
void ExpectSortedLikeStdSort(decltype(&LibC::qsort) Qsort, FakeFirmware &Firmware, bool FailScratch) {
  using ElementBytes = std::array<UINT8, Size>;
  std::mt19937 Random(Size);
  for (size_t Count : {2, 3, 17, 100, 1000, 5000}) {
    std::vector<ElementBytes> Array(Count);
    for (ElementBytes &Element : Array) {
      for (UINT8 &Byte : Element) Byte = (UINT8)(Random() % 3 * 0x7F);  // 0x00, 0x7F, 0xFE: many equal
    }
    std::vector<ElementBytes> Expected = Array;
    std::sort(Expected.begin(), Expected.end());
    size_t Allocations = Firmware.AllocateCalls, Frees = Firmware.FreeCalls;
    if (FailScratch) Firmware.FailAllocationNumber = 1;
    LibC::gErrno = 4321;
    Qsort(Array.data(), Count, Size, CompareBytesOf<Size>);
    EXPECT_EQ(LibC::gErrno, 4321) << "errno touched";
    EXPECT_TRUE(Array == Expected) << Size << "-byte elements, " << Count << (FailScratch ? ", no scratch" : "");
    EXPECT_EQ(Firmware.AllocateCalls, Allocations + 1);
    EXPECT_EQ(Firmware.FreeCalls, Frees + (FailScratch ? 0 : 1)) << "free of the missing scratch reached the pool";
  }
}

TEST_F(SortTest, ElementsOfEverySizeSortAsStdSortDoes) {
  for (bool FailScratch : {false, true}) {
    ExpectSortedLikeStdSort<1>(Qsort, Firmware, FailScratch);
    ExpectSortedLikeStdSort<3>(Qsort, Firmware, FailScratch);
    ExpectSortedLikeStdSort<8>(Qsort, Firmware, FailScratch);
    ExpectSortedLikeStdSort<24>(Qsort, Firmware, FailScratch);
  }
}

// Elements of 4 and 8 bytes at every base off their alignment: the exchanges move them as whole
// words, which must work at any address.
template <size_t Size>
void ExpectSortedAtEveryMisalignment(decltype(&LibC::qsort) Qsort) {
  using ElementBytes = std::array<UINT8, Size>;
  std::mt19937 Random(Size);
  for (size_t Shift = 1; Shift < Size; Shift++) {
    for (size_t Count : {2, 3, 17, 100, 1000}) {
      std::vector<ElementBytes> Expected(Count);
      for (ElementBytes &Element : Expected) {
        for (UINT8 &Byte : Element) Byte = (UINT8)(Random() % 5 * 0x3F);  // many equal elements
      }
      std::vector<UINT8> Buffer(Shift + Count * Size + 1, 0xA5);
      std::memcpy(Buffer.data() + Shift, Expected.data(), Count * Size);
      std::sort(Expected.begin(), Expected.end());
      Qsort(Buffer.data() + Shift, Count, Size, CompareBytesOf<Size>);
      EXPECT_EQ(std::memcmp(Buffer.data() + Shift, Expected.data(), Count * Size), 0)
          << Size << "-byte elements, " << Count << " at base + " << Shift;
      EXPECT_EQ(Buffer.front(), 0xA5) << "a byte before the base changed";
      EXPECT_EQ(Buffer.back(), 0xA5) << "a byte after the array changed";
    }
  }
}

TEST_F(SortTest, WordElementsAtAnUnalignedBase) {
  ExpectSortedAtEveryMisalignment<4>(Qsort);
  ExpectSortedAtEveryMisalignment<8>(Qsort);
}

// A firmware-sized stack: the plain scheme would nest a million levels deep on these inputs.
TEST_F(SortTest, MillionOrderedElementsSortOnA64KiBStack) {
  constexpr size_t kCount = 1000000;
  struct Job {
    decltype(&LibC::qsort) Qsort;
    std::vector<INT32> Array;
  };
  struct Input {
    const char *What;
    INT32 (*Value)(size_t Index);
  };
  const Input Inputs[] = {
      {"sorted", [](size_t Index) { return (INT32)Index; }},
      {"reversed", [](size_t Index) { return (INT32)(kCount - Index); }},
      {"reversed with repeats", [](size_t Index) { return (INT32)((kCount - Index) / 4); }},
      {"equal", [](size_t) { return 7; }},
      {"organ-pipe", [](size_t Index) { return (INT32)std::min(Index, kCount - 1 - Index); }},  // two runs merged
      {"sorted, then 5 more", [](size_t Index) { return (INT32)(Index < kCount - 5 ? Index : Index * 7919 % kCount); }},
  };
  for (const Input &In : Inputs) {
    Job Work{Qsort, std::vector<INT32>(kCount)};
    for (size_t Index = 0; Index < kCount; Index++) Work.Array[Index] = In.Value(Index);
    std::vector<INT32> Expected = Work.Array;
    std::sort(Expected.begin(), Expected.end());

    pthread_attr_t Attributes;
    pthread_attr_init(&Attributes);
    ASSERT_EQ(pthread_attr_setstacksize(&Attributes, 64 * 1024), 0);
    pthread_t Thread;
    ComparisonLog::Reset(false);
    ASSERT_EQ(pthread_create(
                  &Thread, &Attributes,
                  [](void *Argument) -> void * {
                    Job *Work = static_cast<Job *>(Argument);
                    Work->Qsort(Work->Array.data(), Work->Array.size(), sizeof(INT32), CompareInts);
                    return nullptr;
                  },
                  &Work),
              0);
    pthread_join(Thread, nullptr);
    pthread_attr_destroy(&Attributes);

    EXPECT_TRUE(Work.Array == Expected) << In.What;
    // O(n log n): a small multiple of n log2 n, where the plain scheme makes n^2 / 2.
    EXPECT_LT(ComparisonLog::Count, 8 * kCount * 20) << In.What;
  }
}
}  // namespace
