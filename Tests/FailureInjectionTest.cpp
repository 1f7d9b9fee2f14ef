// Every allocation of the routines that allocate (malloc, realloc, gmtime, qsort) failed in turn
// through the fake firmware: each returns what its failure gives and crashes on nothing, errno
// keeps its value, and the pool is back where it was (the fixture also checks at the end). A
// failed realloc keeps the old block, readable and owned by the caller; a qsort whose scratch
// element failed still sorts.
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <numeric>

#include "DriverFixture.h"

namespace {
constexpr INT32 kErrnoBefore = 4321;

template <size_t Size>
INT32 EFIAPI CompareElements(const VOID *Left, const VOID *Right) {
  return std::memcmp(Left, Right, Size);
}

class FailureInjectionTest : public DriverTest {
 protected:
  decltype(&LibC::malloc) Malloc = nullptr;
  decltype(&LibC::realloc) Realloc = nullptr;
  decltype(&LibC::free) Free = nullptr;
  decltype(&LibC::gmtime) Gmtime = nullptr;
  decltype(&LibC::qsort) Qsort = nullptr;

  void SetUp() override {
    DriverTest::SetUp();
    Malloc = EXPORTED(malloc, malloc);
    Realloc = EXPORTED(realloc, realloc);
    Free = EXPORTED(free, free);
    Gmtime = EXPORTED(gmtime, gmtime);
    Qsort = EXPORTED(qsort, qsort);
  }

  //
  // Prepare sets up what a call needs (no failure armed yet); Call makes it, told whether one of
  // its allocations fails, checks the outcome and releases whatever it kept. Call is run once as
  // is, to count its allocations, then once with each of them failing, then with all failing.
  //
  template <typename State>
  void FailEachAllocation(const std::function<State()> &Prepare, const std::function<void(State &, bool)> &Call) {
    State Counted = Prepare();
    size_t Before = Firmware.AllocateCalls;
    Call(Counted, false);
    size_t Allocations = Firmware.AllocateCalls - Before;
    ASSERT_GE(Allocations, 1u) << "the call allocates nothing";
    for (size_t Failing = 1; Failing <= Allocations + 1; Failing++) {
      SCOPED_TRACE(Failing <= Allocations ? testing::Message() << "allocation " << Failing << " of " << Allocations << " fails"
                                          : testing::Message() << "every allocation fails");
      State Prepared = Prepare();
      LibC::gErrno = kErrnoBefore;
      if (Failing <= Allocations) {
        Firmware.FailAllocationNumber = Failing;
      } else {
        Firmware.FailAllAllocations = true;
      }
      Call(Prepared, true);
      Firmware.FailAllocationNumber = 0;
      Firmware.FailAllAllocations = false;
      EXPECT_EQ(LibC::gErrno, kErrnoBefore) << "errno touched";
      EXPECT_EQ(Firmware.OutstandingBlocks(), 0u) << "blocks leaked";
      EXPECT_EQ(Firmware.BadFrees, 0u);
    }
  }

  // qsort without its scratch element: the same result, and no free of it reaches the pool.
  template <size_t Size>
  void ExpectSortedWithoutScratch() {
    using ELEMENT = std::array<UINT8, Size>;
    SCOPED_TRACE(testing::Message() << Size << "-byte elements");
    FailEachAllocation<std::vector<ELEMENT>>(
        [] {
          std::vector<ELEMENT> Array(200);
          for (size_t Index = 0; Index < Array.size(); Index++) Array[Index].fill((UINT8)(Index * 37 % 11));
          return Array;
        },
        [&](std::vector<ELEMENT> &Array, bool Fails) {
          std::vector<ELEMENT> Expected = Array;
          std::sort(Expected.begin(), Expected.end());
          size_t Frees = Firmware.FreeCalls;
          Qsort(Array.data(), Array.size(), Size, CompareElements<Size>);
          EXPECT_TRUE(Array == Expected);
          EXPECT_EQ(Firmware.FreeCalls, Frees + (Fails ? 0 : 1));
        });
  }
};

struct NOTHING {};

TEST_F(FailureInjectionTest, MallocReturnsNull) {
  for (size_t Size : {0, 1, 100, 4096}) {
    SCOPED_TRACE(Size);
    FailEachAllocation<NOTHING>([] { return NOTHING{}; },
                                [&](NOTHING &, bool Fails) {
                                  auto *Block = static_cast<UINT8 *>(Malloc(Size));
                                  if (Fails) {
                                    EXPECT_EQ(Block, nullptr);
                                    return;
                                  }
                                  ASSERT_NE(Block, nullptr);
                                  std::memset(Block, 0x3C, Size);
                                  Free(Block);
                                });
  }
}

// The old block: its address, and the bytes written into it.
struct OLD_BLOCK {
  UINT8 *Block;
  std::vector<UINT8> Contents;
};

TEST_F(FailureInjectionTest, ReallocReturnsNullAndKeepsTheOldBlock) {
  struct Case {
    size_t From;  // SIZE_MAX: realloc of NULL
    size_t To;
  };
  for (const Case &C : {Case{SIZE_MAX, 24}, Case{10, 100}, Case{10, 4}, Case{10, 0}, Case{0, 8}}) {
    SCOPED_TRACE(testing::Message() << (C.From == SIZE_MAX ? "NULL" : std::to_string(C.From)) << " -> " << C.To);
    FailEachAllocation<OLD_BLOCK>(
        [&] {
          OLD_BLOCK Old{nullptr, {}};
          if (C.From == SIZE_MAX) return Old;
          Old.Contents.resize(C.From);
          std::iota(Old.Contents.begin(), Old.Contents.end(), 0x61);
          Old.Block = static_cast<UINT8 *>(Malloc(C.From));
          EXPECT_NE(Old.Block, nullptr);
          if (Old.Block != nullptr) std::copy(Old.Contents.begin(), Old.Contents.end(), Old.Block);
          return Old;
        },
        [&](OLD_BLOCK &Old, bool Fails) {
          auto *New = static_cast<UINT8 *>(Realloc(Old.Block, C.To));
          if (Fails) {
            EXPECT_EQ(New, nullptr);
            if (Old.Block != nullptr) {
              EXPECT_TRUE(Firmware.IsOutstanding(Old.Block - 16)) << "the old block was released";
              EXPECT_TRUE(std::equal(Old.Contents.begin(), Old.Contents.end(), Old.Block)) << "the old block changed";
              Free(Old.Block);
            }
            return;
          }
          ASSERT_NE(New, nullptr);
          size_t Carried = std::min(Old.Contents.size(), C.To);
          EXPECT_TRUE(std::equal(Old.Contents.begin(), Old.Contents.begin() + Carried, New));
          if (Old.Block != nullptr) EXPECT_FALSE(Firmware.IsOutstanding(Old.Block - 16));
          Free(New);
        });
  }
}

TEST_F(FailureInjectionTest, GmtimeReturnsNull) {
  for (LibC::time_t Time : {0LL, 1700000000LL, -1LL}) {
    SCOPED_TRACE(Time);
    FailEachAllocation<NOTHING>([] { return NOTHING{}; },
                                [&](NOTHING &, bool Fails) {
                                  LibC::tm *Record = Gmtime(&Time);
                                  if (Fails) {
                                    EXPECT_EQ(Record, nullptr);
                                    return;
                                  }
                                  ASSERT_NE(Record, nullptr);
                                  const time_t HostTime = Time;
                                  struct tm Host;
                                  ASSERT_NE(gmtime_r(&HostTime, &Host), nullptr);
                                  EXPECT_EQ(Record->tm_year, Host.tm_year);
                                  EXPECT_EQ(Record->tm_yday, Host.tm_yday);
                                  EXPECT_EQ(Record->tm_sec, Host.tm_sec);
                                  Free(Record);
                                });
  }
}

TEST_F(FailureInjectionTest, QsortStillSorts) {
  ExpectSortedWithoutScratch<1>();
  ExpectSortedWithoutScratch<8>();
  ExpectSortedWithoutScratch<24>();
}
}  // namespace
