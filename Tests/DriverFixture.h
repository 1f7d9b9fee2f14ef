// The fixture every routine test builds on: the driver started against the fake firmware, its
// routines looked up by name in the table it registered, and a pool leak check at the end.
#pragma once

#include <LibC.h>
#include <gtest/gtest.h>

#include <cstring>

#include "FakeFirmware.h"

class DriverTest : public ::testing::Test {
 protected:
  FakeFirmware &Firmware = FakeFirmware::Get();

  void SetUp() override {
    Firmware.Reset();
    ASSERT_EQ(ImageEntry(Firmware.ImageHandle(), Firmware.SystemTable()), EFI_SUCCESS);
    ASSERT_EQ(Firmware.LinkCalls.size(), 2u);
    ASSERT_EQ(Firmware.LinkCalls[1].Operation, LinkOperation::RegisterExports);
    Registration = Firmware.LinkCalls[1];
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

  // The exported routine Name, as the EFIAPI function pointer type Fn.
  template <typename Fn>
  Fn Export(const char *Name) const {
    const DLL_EXPORT_ENTRY *Found = Row(Name);
    EXPECT_NE(Found, nullptr) << Name << " is not exported";
    return Found == nullptr ? nullptr : reinterpret_cast<Fn>(Found->Function);
  }

  LinkCall Registration{};
};

// The exported routine Name, typed like the routine that implements it.
#define EXPORTED(Name, Routine) Export<decltype(&LibC::Routine)>(#Name)
