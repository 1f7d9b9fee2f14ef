// The fixture every routine test builds on: the driver started against the fake firmware, its
// routines looked up by name in the table it registered (EXPORTED), and a pool leak check at
// the end.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "FakeFirmware.h"

class DriverTest : public ::testing::Test {
 protected:
  FakeFirmware &Firmware = FakeFirmware::Get();

  void SetUp() override {
    ASSERT_TRUE(Firmware.StartDriver(&Registration));
    // The registration is the driver's second and last call to the linkage protocol.
    ASSERT_EQ(Firmware.LinkCalls.size(), 2u);
    ASSERT_EQ(Firmware.LinkCalls[1], Registration);
    Firmware.LinkCalls.clear();
  }

  void TearDown() override {
    // Routines run between entry and unload own nothing afterwards: every block is back.
    EXPECT_EQ(Firmware.OutstandingBlocks(), 0u) << "pool blocks leaked";
    EXPECT_EQ(Firmware.BadFrees, 0u) << "FreePool of an address the pool never handed out";
    ASSERT_NE(Firmware.LoadedImage().Unload, nullptr);
    EXPECT_EQ(Firmware.LoadedImage().Unload(Firmware.ImageHandle()), EFI_SUCCESS);
    Firmware.Reset();
  }

  const DLL_EXPORT_ENTRY *Row(const char *Name) const { return FindExport(Registration, Name); }

  LinkCall Registration{};
};
