// malloc, realloc and free through the table, over the fake firmware's pool: the header in front
// of every block, what each call asks of the pool, and what a failure leaves behind.
#include <Heap.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "DriverFixture.h"

namespace {
constexpr unsigned char kPoolFill = FakeFirmware::kNewPoolByte;  // what fresh pool memory holds
constexpr UINT64 kMax = ~0ULL;

class HeapTest : public DriverTest {
 protected:
  decltype(&LibC::malloc) Malloc = nullptr;
  decltype(&LibC::realloc) Realloc = nullptr;
  decltype(&LibC::free) Free = nullptr;

  void SetUp() override {
    DriverTest::SetUp();
    Malloc = EXPORTED(malloc, malloc);
    Realloc = EXPORTED(realloc, realloc);
    Free = EXPORTED(free, free);
  }

  static const unsigned char *PoolBlock(const void *Block) { return static_cast<const unsigned char *>(Block) - 16; }

  // The header in front of Block: signature bytes, untouched Reserved bytes, and the size.
  void ExpectHeader(const void *Block, UINT64 Size) {
    const unsigned char *Header = PoolBlock(Block);
    EXPECT_TRUE(Firmware.IsOutstanding(Header)) << "not pool address + 16";
    EXPECT_EQ(std::memcmp(Header, "cmhd", 4), 0);
    for (int Index = 4; Index < 8; Index++) EXPECT_EQ(Header[Index], kPoolFill) << "Reserved written";
    UINT64 Recorded;
    std::memcpy(&Recorded, Header + 8, 8);
    EXPECT_EQ(Recorded, Size);
  }
};

TEST_F(HeapTest, MallocWritesTheHeaderAndFreeReturnsTheBlock) {
  for (UINT64 Size : {0, 1, 100, 4095}) {
    Firmware.AllocationSizes.clear();
    Firmware.FreeCalls = 0;
    void *Block = Malloc(Size);
    ASSERT_NE(Block, nullptr) << Size;
    EXPECT_EQ(Firmware.AllocationSizes, std::vector<size_t>{Size + 16});
    ExpectHeader(Block, Size);
    // The pool's alignment, 8 mod 16 as the firmware's: the header keeps it, and adds nothing.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Block) % 16, 8u);
    std::memset(Block, 0x11, Size);  // every byte asked for is there
    Free(Block);
    EXPECT_EQ(Firmware.FreeCalls, 1u);
    EXPECT_FALSE(Firmware.IsOutstanding(PoolBlock(Block)));
  }
}

TEST_F(HeapTest, ReallocAlwaysMovesAndCarriesTheSmallerSize) {
  struct Case {
    bool FromNull;
    UINT64 From, To;
  };
  const Case Cases[] = {
      {false, 10, 100},  // grow: exactly 10 bytes carried
      {false, 10, 4},    // shrink: 4 carried
      {false, 10, 0},    // to 0: a new empty block, the old one released
      {false, 0, 8},
      {true, 0, 12},     // from NULL: as malloc
      {true, 0, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::Message() << (C.FromNull ? "NULL" : std::to_string(C.From)) << " -> " << C.To);
    unsigned char *Old = nullptr;
    if (!C.FromNull) {
      Old = static_cast<unsigned char *>(Malloc(C.From));
      ASSERT_NE(Old, nullptr);
      for (UINT64 Index = 0; Index < C.From; Index++) Old[Index] = static_cast<unsigned char>(Index + 1);
    }
    Firmware.AllocationSizes.clear();
    Firmware.FreeCalls = 0;

    auto *New = static_cast<unsigned char *>(Realloc(Old, C.To));
    ASSERT_NE(New, nullptr);
    EXPECT_NE(New, Old);
    EXPECT_EQ(Firmware.AllocationSizes, std::vector<size_t>{C.To + 16});
    ExpectHeader(New, C.To);
    UINT64 Carried = C.FromNull ? 0 : std::min(C.From, C.To);
    for (UINT64 Index = 0; Index < C.To; Index++) {
      EXPECT_EQ(New[Index], Index < Carried ? Index + 1 : kPoolFill) << "byte " << Index;
    }
    EXPECT_EQ(Firmware.FreeCalls, C.FromNull ? 0u : 1u);
    if (!C.FromNull) EXPECT_FALSE(Firmware.IsOutstanding(PoolBlock(Old)));
    Free(New);
  }
}

struct Nothing {};

TEST_F(HeapTest, FailedMallocReturnsNull) {
  for (size_t Size : {0, 1, 10, 100, 4096}) {
    SCOPED_TRACE(Size);
    FailEachAllocation<Nothing>([] { return Nothing{}; },
                                [&](Nothing &, bool Fails) {
                                  size_t Frees = Firmware.FreeCalls;
                                  auto *Block = static_cast<UINT8 *>(Malloc(Size));
                                  if (Fails) {
                                    EXPECT_EQ(Block, nullptr);
                                    EXPECT_EQ(Firmware.FreeCalls, Frees);
                                    return;
                                  }
                                  ASSERT_NE(Block, nullptr);
                                  std::memset(Block, 0x3C, Size);
                                  Free(Block);
                                });
  }
}

// The old block: its address, and the bytes written into it.
struct OldBlock {
  UINT8 *Block;
  std::vector<UINT8> Contents;
};

// A failed realloc returns NULL and keeps the old block: in the pool, header and bytes unchanged.
TEST_F(HeapTest, FailedReallocReturnsNullAndKeepsTheOldBlock) {
  struct Case {
    size_t From;  // SIZE_MAX: realloc of NULL
    size_t To;
  };
  for (const Case &C : {Case{SIZE_MAX, 24}, Case{SIZE_MAX, 100}, Case{10, 100}, Case{10, 4}, Case{10, 0}, Case{0, 8}}) {
    SCOPED_TRACE(testing::Message() << (C.From == SIZE_MAX ? "NULL" : std::to_string(C.From)) << " -> " << C.To);
    FailEachAllocation<OldBlock>(
        [&] {
          OldBlock Old{nullptr, {}};
          if (C.From == SIZE_MAX) return Old;
          Old.Contents.resize(C.From);
          std::iota(Old.Contents.begin(), Old.Contents.end(), 0x61);
          Old.Block = static_cast<UINT8 *>(Malloc(C.From));
          EXPECT_NE(Old.Block, nullptr);
          if (Old.Block != nullptr) std::copy(Old.Contents.begin(), Old.Contents.end(), Old.Block);
          return Old;
        },
        [&](OldBlock &Old, bool Fails) {
          size_t Frees = Firmware.FreeCalls;
          auto *New = static_cast<UINT8 *>(Realloc(Old.Block, C.To));
          if (Fails) {
            EXPECT_EQ(New, nullptr);
            EXPECT_EQ(Firmware.FreeCalls, Frees) << "a failed realloc freed a block";
            if (Old.Block != nullptr) {
              ExpectHeader(Old.Block, C.From);
              EXPECT_TRUE(std::equal(Old.Contents.begin(), Old.Contents.end(), Old.Block)) << "the old block changed";
              Free(Old.Block);
            }
            return;
          }
          ASSERT_NE(New, nullptr);
          size_t Carried = std::min(Old.Contents.size(), C.To);
          EXPECT_TRUE(std::equal(Old.Contents.begin(), Old.Contents.begin() + Carried, New));
          if (Old.Block != nullptr) EXPECT_FALSE(Firmware.IsOutstanding(PoolBlock(Old.Block)));
          Free(New);
        });
  }
}

TEST_F(HeapTest, FreeOfNullMakesNoFirmwareCall) {
  Free(nullptr);
  EXPECT_EQ(Firmware.AllocateCalls, 0u);
  EXPECT_EQ(Firmware.FreeCalls, 0u);
}

// No block may span more than 2^63 - 1 bytes, header included: anything larger is refused before
// the pool is asked (the firmware's pool wraps such a size and overruns memory).
TEST_F(HeapTest, SizesNoObjectCanSpanNeverReachThePool) {
  constexpr UINT64 kLargest = (1ULL << 63) - 1;
  LibC::gErrno = 1234;
  void *Block = Malloc(10);
  ASSERT_NE(Block, nullptr);
  Firmware.AllocateCalls = 0;
  for (UINT64 Size : {kLargest - 15, kLargest, kLargest + 1, kMax - 4151, kMax - 57, kMax - 15, kMax}) {
    EXPECT_EQ(Malloc(Size), nullptr) << Size;
    EXPECT_EQ(Realloc(Block, Size), nullptr) << Size;
    EXPECT_EQ(Realloc(nullptr, Size), nullptr) << Size;
  }
  EXPECT_EQ(Firmware.AllocateCalls, 0u);
  EXPECT_EQ(Firmware.FreeCalls, 0u);
  EXPECT_EQ(LibC::gErrno, 1234) << "errno touched";
  ExpectHeader(Block, 10);

  // The largest size that is asked for goes to the pool as 2^63 - 1 bytes, which it refuses.
  EXPECT_EQ(Malloc(kLargest - 16), nullptr);
  EXPECT_EQ(Firmware.AllocationSizes.back(), kLargest);
  EXPECT_EQ(LibC::gErrno, 1234) << "errno touched";
  Free(Block);
}
}  // namespace
