// The fixture every routine test builds on: the driver started against the fake firmware, its
// routines looked up by name in the table it registered (EXPORTED), every allocation of a call
// failed in turn, and a pool leak check at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <EfiStatus.h>
#include <FakeFirmware.h>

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
    EXPECT_EQ(Firmware.PoolImbalance(), "");
    ASSERT_NE(Firmware.LoadedImage().Unload, nullptr);
    EXPECT_STATUS(Firmware.LoadedImage().Unload(Firmware.ImageHandle()), EFI_SUCCESS);
    Firmware.Reset();
  }

  const DLL_EXPORT_ENTRY *Row(const char *Name) const { return FindExport(Registration, Name); }

  //
  // Prepare sets up what a call needs (no failure armed yet); Call makes it, told whether one of
  // its allocations fails, checks the outcome and releases whatever it kept. Call is run once as
  // is, to count its allocations, then once with each of them failing, then with all failing.
  // Each failing run stops allocating at its failure, leaves errno alone and leaks nothing.
  //
  template <typename State>
  void FailEachAllocation(const std::function<State()> &Prepare, const std::function<void(State &, bool)> &Call) {
    constexpr INT32 kErrnoBefore = 4321;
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
      Before = Firmware.AllocateCalls;
      Call(Prepared, true);
      EXPECT_EQ(Firmware.AllocateCalls - Before, Failing <= Allocations ? Failing : 1) << "allocations after the failure";
      Firmware.FailAllocationNumber = 0;
      Firmware.FailAllAllocations = false;
      EXPECT_EQ(LibC::gErrno, kErrnoBefore) << "errno touched";
      EXPECT_EQ(Firmware.PoolImbalance(), "");
    }
  }

  LinkCall Registration{};
};
