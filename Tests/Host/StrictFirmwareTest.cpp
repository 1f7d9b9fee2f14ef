// The fake firmware is no kinder than the real one: its pool clears nothing, so bytes a routine
// never wrote hold a pattern.
#include <algorithm>

#include "DriverFixture.h"

namespace {
using Fake = FakeFirmware;

class StrictFirmwareTest : public DriverTest {
 protected:
  EFI_BOOT_SERVICES *Boot = Firmware.SystemTable()->BootServices;

  static bool AllBytes(const void *Block, size_t Size, unsigned char Byte) {
    const auto *Bytes = static_cast<const unsigned char *>(Block);
    return std::all_of(Bytes, Bytes + Size, [Byte](unsigned char Each) { return Each == Byte; });
  }
};

TEST_F(StrictFirmwareTest, NewPoolBlocksHoldAPatternNotZeros) {
  static_assert(Fake::kNewPoolByte != 0 && Fake::kFreedPoolByte != 0 && Fake::kNewPoolByte != Fake::kFreedPoolByte);
  for (UINTN Size : {1, 16, 100, 4096}) {
    VOID *Block = nullptr;
    ASSERT_EQ(Boot->AllocatePool(EfiBootServicesData, Size, &Block), EFI_SUCCESS);
    EXPECT_TRUE(AllBytes(Block, Size, Fake::kNewPoolByte)) << Size;
    EXPECT_EQ(Boot->FreePool(Block), EFI_SUCCESS);
  }
  // Through the driver: malloc's bytes past its header are the pool's, as they came.
  auto Malloc = EXPORTED(malloc, malloc);
  auto Free = EXPORTED(free, free);
  void *Block = Malloc(40);
  ASSERT_NE(Block, nullptr);
  EXPECT_TRUE(AllBytes(Block, 40, Fake::kNewPoolByte));
  Free(Block);
}

// A freed block holds the freed pattern and is not handed out again while it is kept aside, so a
// read after free sees the pattern (and, in the sanitizer build, is reported).
TEST_F(StrictFirmwareTest, FreedBlocksHoldTheFreedPatternAndAreNotReusedAtOnce) {
  auto Malloc = EXPORTED(malloc, malloc);
  auto Free = EXPORTED(free, free);
  auto *Block = static_cast<unsigned char *>(Malloc(40));
  ASSERT_NE(Block, nullptr);
  std::fill(Block, Block + 40, 0x00);
  Free(Block);
  EXPECT_TRUE(Firmware.HoldsFreedPattern(Block - 16)) << "the pool block (header included)";
  void *Next = Malloc(40);
  EXPECT_NE(Next, Block);
  Free(Next);

  // Only so many are kept; the oldest goes back to the host first.
  for (size_t Index = 0; Index < Fake::kFreedBlocksKept; Index++) Free(Malloc(8));
  EXPECT_FALSE(Firmware.HoldsFreedPattern(Block - 16));
}

}  // namespace
