// qsort through the table on exact-size heap arrays of any element size, with or without its
// scratch element, against std::sort: the result holds the same elements (as a multiset) and,
// for a consistent comparison, is sorted and agrees with std::sort element by element. With an
// inconsistent comparison (random, always less, always greater, non-transitive, by address) it
// must still end and still hold the same elements. The comparison function checks that it is
// only ever handed elements of the array, and that the calls stay within n^2.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzDriver.h"

namespace {
enum class Order {
  // Consistent.
  WholeElement,  // bytes compared unsigned, as memcmp does
  FirstByte,     // many elements equal
  LastByteDown,  // descending
  AllEqual,
  // Inconsistent.
  Random,
  AlwaysLess,
  AlwaysGreater,
  RockPaperScissors,  // on the first byte mod 3: never transitive
  ByAddress,          // changes as the elements move
  kMaxValue = ByAddress
};

bool IsConsistent(Order Kind) { return Kind <= Order::AllEqual; }

// The sort under way, for the comparison function, which gets no context.
struct SortUnderWay {
  const UINT8 *Base;
  size_t Count, Size;
  Order Kind;
  INT32 Magnitude;  // what a "less" or "greater" is scaled to: the sign is all that may count
  uint64_t Random;
  size_t Calls, CallLimit;
} gSort;

// The order of two elements as -1, 0 or 1, for the consistent kinds.
int Consistent(Order Kind, const UINT8 *Left, const UINT8 *Right, size_t Size) {
  int Result = 0;
  switch (Kind) {
    case Order::WholeElement: Result = std::memcmp(Left, Right, Size); break;
    case Order::FirstByte: Result = Left[0] - Right[0]; break;
    case Order::LastByteDown: Result = Right[Size - 1] - Left[Size - 1]; break;
    default: break;
  }
  return (Result > 0) - (Result < 0);
}

void ExpectElement(const VOID *Pointer) {
  auto *Element = static_cast<const UINT8 *>(Pointer);
  size_t Offset = static_cast<size_t>(Element - gSort.Base);
  FUZZ_CHECK(Element >= gSort.Base && Offset < gSort.Count * gSort.Size && Offset % gSort.Size == 0,
             "compared an address that is no element of the array (offset %td, %zu elements of %zu bytes)",
             Element - gSort.Base, gSort.Count, gSort.Size);
}

INT32 EFIAPI Compare(const VOID *Left, const VOID *Right) {
  ExpectElement(Left);
  ExpectElement(Right);
  FUZZ_CHECK(++gSort.Calls <= gSort.CallLimit, "more than %zu comparisons for %zu elements", gSort.CallLimit, gSort.Count);
  auto *L = static_cast<const UINT8 *>(Left), *R = static_cast<const UINT8 *>(Right);
  int Sign;
  switch (gSort.Kind) {
    case Order::Random:
      gSort.Random ^= gSort.Random << 13, gSort.Random ^= gSort.Random >> 7, gSort.Random ^= gSort.Random << 17;
      Sign = static_cast<int>(gSort.Random % 3) - 1;
      break;
    case Order::AlwaysLess: Sign = -1; break;
    case Order::AlwaysGreater: Sign = 1; break;
    case Order::RockPaperScissors: {
      int Difference = (L[0] % 3 - R[0] % 3 + 3) % 3;  // 1: Left beats Right
      Sign = Difference == 0 ? 0 : Difference == 1 ? 1 : -1;
      break;
    }
    case Order::ByAddress: Sign = L < R ? 1 : L > R ? -1 : 0; break;
    default: Sign = Consistent(gSort.Kind, L, R, gSort.Size);
  }
  return Sign == 0 ? 0 : Sign < 0 ? (gSort.Magnitude == INT_MAX ? INT_MIN : -gSort.Magnitude) : gSort.Magnitude;
}

std::vector<std::string> Elements(const UINT8 *Base, size_t Count, size_t Size) {
  std::vector<std::string> All;
  for (size_t Index = 0; Index < Count; Index++) All.emplace_back(reinterpret_cast<const char *>(Base + Index * Size), Size);
  return All;
}

std::vector<std::string> Multiset(std::vector<std::string> All) {
  std::sort(All.begin(), All.end());
  return All;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Input, size_t InputSize) {
  static auto Qsort = EXPORTED(qsort, qsort);
  static GuardedPages Page;
  FakeFirmware &Firmware = FakeFirmware::Get();
  BeginInput();
  FuzzedDataProvider Data(Input, InputSize);

  size_t Size;
  switch (Data.ConsumeIntegralInRange(0, 7)) {
    case 0: Size = 0; break;
    case 1: Size = Data.ConsumeIntegralInRange<size_t>(17, 300); break;
    default: Size = Data.ConsumeIntegralInRange<size_t>(1, 16);
  }
  Order Kind = Data.ConsumeEnum<Order>();
  INT32 Magnitude = Data.ConsumeBool() ? 1 : Data.ConsumeIntegralInRange<INT32>(1, INT_MAX);
  bool FailScratch = Data.ConsumeIntegralInRange(0, 3) == 0;
  int Arrangement = Data.ConsumeIntegralInRange(0, 4);  // as given, sorted, reversed, all equal, few values
  uint64_t Seed = Data.ConsumeIntegral<uint64_t>() | 1;
  // Often a short array, which sorts many times faster; sometimes up to 1024 bytes' worth.
  size_t Count = Data.ConsumeIntegralInRange<size_t>(0, Data.ConsumeBool() ? 40 : 1024 / std::max<size_t>(Size, 1));

  // Exactly the array: no spare capacity behind it that the sanitizer would not watch.
  std::vector<UINT8> Given = Data.ConsumeRemainingBytes<UINT8>(), Bytes(Count * Size);
  std::copy_n(Given.begin(), std::min(Given.size(), Bytes.size()), Bytes.begin());
  for (size_t Index = 0; Index < Bytes.size(); Index++) {
    if (Arrangement == 3) Bytes[Index] = Bytes[Index % Size];
    if (Arrangement == 4) Bytes[Index] %= 3;
  }
  std::vector<std::string> Before = Elements(Bytes.data(), Count, Size);
  if (Size != 0 && (Arrangement == 1 || Arrangement == 2)) {
    std::sort(Before.begin(), Before.end(), [&](const std::string &L, const std::string &R) {
      int Sign = Consistent(IsConsistent(Kind) ? Kind : Order::WholeElement, (const UINT8 *)L.data(), (const UINT8 *)R.data(), Size);
      return Arrangement == 1 ? Sign < 0 : Sign > 0;
    });
    for (size_t Index = 0; Index < Count; Index++) std::memcpy(&Bytes[Index * Size], Before[Index].data(), Size);
  }

  // Nothing to sort: the array is the no-access page, which no step may touch.
  UINT8 *Base = Count * Size == 0 ? Page.NoAccess() : Bytes.data();
  gSort = {Base, Count, Size, Kind, Magnitude, Seed, 0, Count * Count + 64};
  size_t Allocations = Firmware.AllocateCalls, Frees = Firmware.FreeCalls;
  if (FailScratch) Firmware.FailAllocationNumber = 1;
  Qsort(Base, Count, Size, Compare);

  FUZZ_CHECK(Firmware.AllocateCalls == Allocations + 1, "%zu scratch allocations", Firmware.AllocateCalls - Allocations);
  FUZZ_CHECK(Firmware.FreeCalls == Frees + (FailScratch ? 0 : 1), "%zu frees", Firmware.FreeCalls - Frees);
  ExpectPoolBalanced();
  if (Count * Size == 0) {
    FUZZ_CHECK(gSort.Calls == 0, "%zu comparisons with nothing to sort", gSort.Calls);
    return 0;
  }

  std::vector<std::string> After = Elements(Base, Count, Size);
  FUZZ_CHECK(Multiset(After) == Multiset(Before), "the elements changed (%zu of %zu bytes)", Count, Size);
  if (IsConsistent(Kind)) {
    std::vector<std::string> Reference = Before;
    auto Less = [&](const std::string &L, const std::string &R) {
      return Consistent(Kind, (const UINT8 *)L.data(), (const UINT8 *)R.data(), Size) < 0;
    };
    std::sort(Reference.begin(), Reference.end(), Less);
    for (size_t Index = 0; Index < Count; Index++) {
      FUZZ_CHECK(!Less(After[Index], Reference[Index]) && !Less(Reference[Index], After[Index]),
                 "element %zu of %zu differs from std::sort's (order %d, %zu bytes each)", Index, Count, (int)Kind, Size);
    }
  }
  return 0;
}
