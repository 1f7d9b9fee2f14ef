// qsort of ours against the host's on ints in nine orders and on 24-byte records. Each run sorts
// a fresh copy of its input and only the sort is timed; every comparison is counted, through
// the same counter on both sides. Random inputs, and those of few distinct values (10 keys),
// come from several seeds, one case each ("/seed<N>"), whose median the table shows.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "Bench.h"

namespace {
// The comparison functions get no context argument from qsort, so the count has to live outside
// them. SortCase sets it to zero before each sort and adds it to a running sum afterwards.
size_t gComparisons = 0;

struct WideRecord {
  INT64 Key;
  INT64 Payload[2];
};
static_assert(sizeof(WideRecord) == 24);

template <typename T>
int Order(const T &Left, const T &Right) {
  // Compares instead of subtracting, because the difference of two far-apart keys can overflow.
  // The right operand is a bool, so greater gives 1 and equal gives 0.
  return Left < Right ? -1 : Left > Right;
}

INT32 Key(INT32 Value) { return Value; }
INT64 Key(const WideRecord &Record) { return Record.Key; }

// Differs from HostCompare in the EFIAPI calling convention and the platform's type names alone,
// so both sides pay the same for counting.
template <typename T>
INT32 EFIAPI OurCompare(const VOID *Left, const VOID *Right) {
  gComparisons++;
  return Order(Key(*static_cast<const T *>(Left)), Key(*static_cast<const T *>(Right)));
}

template <typename T>
int HostCompare(const void *Left, const void *Right) {
  gComparisons++;
  return Order(Key(*static_cast<const T *>(Left)), Key(*static_cast<const T *>(Right)));
}

template <typename T>
void SortCase(benchmark::State &State, const std::vector<T> &Input, bool Ours) {
  static const auto Qsort = EXPORTED(qsort, qsort);
  std::vector<T> Work(Input.size());
  size_t Comparisons = 0, Sorts = 0;
  for (auto _ : State) {
    // The previous iteration left Work sorted. Without a new copy, each run after the first would
    // measure sorted input, whatever the case is called.
    std::copy(Input.begin(), Input.end(), Work.begin());
    gComparisons = 0;
    auto Start = std::chrono::steady_clock::now();
    if (Ours) {
      Qsort(Work.data(), Work.size(), sizeof(T), OurCompare<T>);
    } else {
      ::qsort(Work.data(), Work.size(), sizeof(T), HostCompare<T>);
    }
    auto End = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    State.SetIterationTime(std::chrono::duration<double>(End - Start).count());
    Comparisons += gComparisons;
    Sorts++;
  }
  // Looks at the result of the last sort, outside the timed span, and compares keys alone.
  if (!std::is_sorted(Work.begin(), Work.end(), [](const T &A, const T &B) { return Key(A) < Key(B); })) {
    State.SkipWithError("not sorted");
  }
  double Count = (double)Input.size();
  // The loop may not have run at all, and then the average would divide by zero.
  State.counters["compares"] = Sorts == 0 ? 0 : (double)Comparisons / (double)Sorts;
  // A yardstick for the comparison count: for 100000 elements it is about 1.66 million.
  State.counters["nlog2n"] = Count * std::log2(Count);
}

template <typename T>
void RegisterSort(const std::string &Case, std::vector<T> Input) {
  // Both lambdas run after this function has returned and sort the same values, so they share one
  // heap vector that SortCase reads but does not change.
  auto *Shared = new std::vector<T>(std::move(Input));  // lives as long as the program
  RegisterPair(
      Case, [Shared](benchmark::State &State) { SortCase(State, *Shared, true); },
      [Shared](benchmark::State &State) { SortCase(State, *Shared, false); }, benchmark::kMillisecond, true);
}
}  // namespace

constexpr unsigned kSeeds = 5;

void RegisterSortCases() {
  for (size_t Count : {100000u, 1000000u}) {
    std::string Size = Count == 100000 ? "1e5" : "1e6";
    std::vector<INT32> Ints(Count);
    for (unsigned Seed = 1; Seed <= kSeeds; Seed++) {
      std::mt19937 Random(2026 + Seed);
      for (INT32 &Value : Ints) Value = (INT32)Random();
      RegisterSort("qsort/int/" + Size + "/random/seed" + std::to_string(Seed), Ints);
    }
    for (unsigned Seed = 1; Seed <= kSeeds; Seed++) {
      std::mt19937 Random(2026 + Seed);
      for (INT32 &Value : Ints) Value = (INT32)(Random() % 10);
      RegisterSort("qsort/int/" + Size + "/10-keys/seed" + std::to_string(Seed), Ints);
    }
    for (size_t Index = 0; Index < Count; Index++) Ints[Index] = (INT32)Index;
    RegisterSort("qsort/int/" + Size + "/sorted", Ints);
    for (size_t Index = 0; Index < Count; Index++) Ints[Index] = (INT32)(Count - 1 - Index);
    RegisterSort("qsort/int/" + Size + "/reversed", Ints);
    for (size_t Index = 0; Index < Count; Index++) Ints[Index] = (INT32)((Count - 1 - Index) / 4);
    RegisterSort("qsort/int/" + Size + "/reversed-repeats", Ints);
    std::fill(Ints.begin(), Ints.end(), 7);
    RegisterSort("qsort/int/" + Size + "/equal", Ints);
    for (size_t Index = 0; Index < Count; Index++) Ints[Index] = (INT32)std::min(Index, Count - 1 - Index);
    RegisterSort("qsort/int/" + Size + "/organ-pipe", Ints);
    // Even values rising over the first half, odd ones falling over the second: every element of
    // one run lands between two of the other's.
    for (size_t Index = 0; Index < Count; Index++) {
      Ints[Index] = (INT32)(Index < Count / 2 ? 2 * Index : 2 * (Count - Index) - 1);
    }
    RegisterSort("qsort/int/" + Size + "/up-down", Ints);
    std::mt19937 Appended(2026);
    for (size_t Index = 0; Index < Count; Index++) {
      Ints[Index] = Index + 8 < Count ? (INT32)Index : (INT32)(Appended() % Count);
    }
    RegisterSort("qsort/int/" + Size + "/sorted+8", Ints);
  }

  std::vector<WideRecord> Records(100000);
  for (unsigned Seed = 1; Seed <= kSeeds; Seed++) {
    std::mt19937 Random(2026 + Seed);
    for (WideRecord &Record : Records) Record = {(INT64)(((UINT64)Random() << 32) | Random()), {1, 2}};
    RegisterSort("qsort/record24/1e5/random/seed" + std::to_string(Seed), Records);
  }
}
