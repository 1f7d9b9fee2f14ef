// The fake firmware is no kinder than the real one: its pool clears nothing, so bytes a routine
// never wrote hold a pattern, and its services assert where the firmware's do, which fails the
// running test: the pool above TPL_NOTIFY, the clock above TPL_CALLBACK, the priority raised to
// a lower level or restored to a higher one.
#include <gtest/gtest-spi.h>

#include <algorithm>

#include "DriverFixture.h"

namespace {
using Fake = FakeFirmware;

class StrictFirmwareTest : public DriverTest {
 protected:
  EFI_BOOT_SERVICES *Boot = Firmware.SystemTable()->BootServices;

  void TearDown() override {
    Firmware.Tpl = TPL_APPLICATION;
    DriverTest::TearDown();
  }

  static bool AllBytes(const void *Block, size_t Size, unsigned char Byte) {
    const auto *Bytes = static_cast<const unsigned char *>(Block);
    return std::all_of(Bytes, Bytes + Size, [Byte](unsigned char Each) { return Each == Byte; });
  }
};

TEST_F(StrictFirmwareTest, NewPoolBlocksHoldAPatternNotZeros) {
  static_assert(Fake::kNewPoolByte != 0 && Fake::kFreedPoolByte != 0 && Fake::kNewPoolByte != Fake::kFreedPoolByte);
  for (UINTN Size : {1, 16, 100, 4096}) {
    VOID *Block = nullptr;
    ASSERT_STATUS(Boot->AllocatePool(EfiBootServicesData, Size, &Block), EFI_SUCCESS);
    EXPECT_TRUE(AllBytes(Block, Size, Fake::kNewPoolByte)) << Size;
    EXPECT_STATUS(Boot->FreePool(Block), EFI_SUCCESS);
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

TEST_F(StrictFirmwareTest, PoolAboveTplNotifyFailsTheTest) {
  auto Malloc = EXPORTED(malloc, malloc);
  auto Free = EXPORTED(free, free);
  Firmware.Tpl = TPL_NOTIFY;  // the highest priority the pool serves
  void *Block = Malloc(8);
  ASSERT_NE(Block, nullptr);
  Free(Block);
  EXPECT_EQ(Firmware.Assertions, 0u);

  Firmware.Tpl = TPL_HIGH_LEVEL;
  EXPECT_NONFATAL_FAILURE(Block = Malloc(8), "firmware assertion: AllocatePool at TPL_HIGH_LEVEL, above TPL_NOTIFY");
  EXPECT_NONFATAL_FAILURE(Free(Block), "firmware assertion: FreePool at TPL_HIGH_LEVEL, above TPL_NOTIFY");
  Firmware.Tpl = TPL_NOTIFY + 1;
  EXPECT_NONFATAL_FAILURE(Block = Malloc(8), "firmware assertion: AllocatePool at TPL 17, above TPL_NOTIFY");
  Firmware.Tpl = TPL_APPLICATION;
  Free(Block);
  EXPECT_EQ(Firmware.Assertions, 3u);
}

TEST_F(StrictFirmwareTest, ClockAboveTplCallbackFailsTheTest) {
  auto Time = EXPORTED(time, time);
  auto Gmtime = EXPORTED(gmtime, gmtime);
  auto Free = EXPORTED(free, free);
  Firmware.Tpl = TPL_CALLBACK;  // the highest priority the clock serves
  Time(nullptr);
  EXPECT_EQ(Firmware.Assertions, 0u);

  Firmware.Tpl = TPL_NOTIFY;
  EXPECT_NONFATAL_FAILURE(Time(nullptr), "firmware assertion: GetTime at TPL_NOTIFY, above TPL_CALLBACK");
  // gmtime reads no clock: at TPL_NOTIFY it only allocates, which the pool allows.
  INT64 Zero = 0;
  Free(Gmtime(&Zero));
  EXPECT_EQ(Firmware.Assertions, 1u);
}

TEST_F(StrictFirmwareTest, PriorityMovedTheWrongWayFailsTheTest) {
  Firmware.Tpl = TPL_CALLBACK;
  EFI_TPL Old = Boot->RaiseTPL(TPL_CALLBACK);  // the same level is no fault
  Boot->RestoreTPL(Old);
  Old = Boot->RaiseTPL(TPL_HIGH_LEVEL);
  EXPECT_EQ(Old, TPL_CALLBACK);
  Boot->RestoreTPL(Old);
  EXPECT_EQ(Firmware.Assertions, 0u);

  EXPECT_NONFATAL_FAILURE(Boot->RaiseTPL(TPL_APPLICATION),
                          "firmware assertion: RaiseTPL to TPL_APPLICATION from TPL_CALLBACK, a lower priority");
  EXPECT_EQ(Firmware.Tpl, TPL_APPLICATION);
  EXPECT_NONFATAL_FAILURE(Boot->RestoreTPL(TPL_NOTIFY),
                          "firmware assertion: RestoreTPL to TPL_NOTIFY from TPL_APPLICATION, a higher priority");
  EXPECT_EQ(Firmware.Assertions, 2u);
  EXPECT_EQ(Firmware.TplFaults, 2u);
}

// Outside the host tests (fuzz targets, benchmarks) a failed assertion stops the program, as
// the firmware halts.
TEST(StrictFirmwareDeathTest, WithoutTheTestsHandlerAnAssertionAborts) {
  EXPECT_DEATH(
      {
        FakeFirmware &Firmware = FakeFirmware::Get();
        FakeFirmware::AssertionHandler = FakeFirmware::PrintAndAbort;
        Firmware.Tpl = TPL_HIGH_LEVEL;
        VOID *Block = nullptr;
        Firmware.SystemTable()->BootServices->AllocatePool(EfiBootServicesData, 8, &Block);
      },
      "firmware assertion: AllocatePool at TPL_HIGH_LEVEL, above TPL_NOTIFY");
}
}  // namespace
