// Entry and unload against the fake firmware: what the driver asks of DLL_LINK_PROTOCOL, in which
// order, with which regions, and what status it reports.
#include <FirmwareTables.h>
#include <gtest/gtest.h>

#include <EfiStatus.h>
#include <FakeFirmware.h>
#include <Variant.h>
#include "GuardVictim.h"

namespace {
using Op = LinkOperation;

// The variant in force when the driver registered its table, and the fake's own registration.
LIBC_VARIANT gVariantAtRegistration;
DLL_LINK_REGION_OPERATION gFakeRegisterExports;

EFI_STATUS EFIAPI RegisterExportsNotingVariant(EFI_HANDLE Image, const VOID *Start, const VOID *End) {
  gVariantAtRegistration = LibC::gVariant;
  return gFakeRegisterExports(Image, Start, End);
}

class LifecycleTest : public ::testing::Test {
 protected:
  FakeFirmware &Firmware = FakeFirmware::Get();
  void SetUp() override { Firmware.Reset(); }
  void TearDown() override { Firmware.Reset(); }
  EFI_STATUS Start() { return ImageEntry(Firmware.ImageHandle(), Firmware.SystemTable()); }
};

TEST_F(LifecycleTest, StartThenUnloadMakesTheFourCallsInOrder) {
  ASSERT_STATUS(Start(), EFI_SUCCESS);
  ASSERT_EQ(Firmware.LoadedImage().Unload, &ImageUnload);
  EXPECT_STATUS(Firmware.LoadedImage().Unload(Firmware.ImageHandle()), EFI_SUCCESS);

  const LinkCall &Resolve = Firmware.LinkCalls.at(0);
  const LinkCall &Register = Firmware.LinkCalls.at(1);
  EXPECT_EQ(Firmware.LinkCalls.size(), 4u);
  EXPECT_EQ(Resolve.Operation, Op::ResolveImports);
  EXPECT_EQ(Register.Operation, Op::RegisterExports);
  EXPECT_EQ(Firmware.LinkCalls.at(2), (LinkCall{Op::UnregisterExports, Register.ImageHandle, Register.Start, Register.End}));
  EXPECT_EQ(Firmware.LinkCalls.at(3), (LinkCall{Op::ReleaseImports, Resolve.ImageHandle, Resolve.Start, Resolve.End}));

  for (const LinkCall &Call : Firmware.LinkCalls) EXPECT_EQ(Call.ImageHandle, Firmware.ImageHandle());
  // The import region is empty and sits at the table's start; the export region is the table.
  EXPECT_EQ(Resolve.Start, Resolve.End);
  EXPECT_EQ(Resolve.Start, Register.Start);
  auto *Table = static_cast<const DLL_EXPORT_TABLE *>(Register.Start);
  EXPECT_EQ(static_cast<const UINT8 *>(Register.End) - static_cast<const UINT8 *>(Register.Start),
            static_cast<ptrdiff_t>(Table->TableSize));
}

TEST_F(LifecycleTest, StartCapturesTheFirmwareTables) {
  ASSERT_STATUS(Start(), EFI_SUCCESS);
  EXPECT_EQ(gImageHandle, Firmware.ImageHandle());
  EXPECT_EQ(gST, Firmware.SystemTable());
  EXPECT_EQ(gBS, Firmware.SystemTable()->BootServices);
  EXPECT_EQ(gRT, Firmware.SystemTable()->RuntimeServices);
  EXPECT_NE(gStackGuard, 0u);
  ImageUnload(Firmware.ImageHandle());
}

TEST_F(LifecycleTest, FailedLookupIsTheEntryStatusAndCallsNothing) {
  Firmware.LocateProtocolStatus = EFI_NOT_FOUND;
  EXPECT_STATUS(Start(), EFI_NOT_FOUND);
  EXPECT_TRUE(Firmware.LinkCalls.empty());
}

TEST_F(LifecycleTest, FailedRegistrationReleasesTheImportsOnce) {
  Firmware.RegisterExportsStatus = EFI_OUT_OF_RESOURCES;
  EXPECT_STATUS(Start(), EFI_OUT_OF_RESOURCES);
  ASSERT_EQ(Firmware.LinkCalls.size(), 3u);
  const LinkCall &Resolve = Firmware.LinkCalls[0];
  EXPECT_EQ(Resolve.Operation, Op::ResolveImports);
  EXPECT_EQ(Firmware.LinkCalls[1].Operation, Op::RegisterExports);
  EXPECT_EQ(Firmware.LinkCalls[2], (LinkCall{Op::ReleaseImports, Resolve.ImageHandle, Resolve.Start, Resolve.End}));
}

TEST_F(LifecycleTest, WarningFromRegistrationIsNotAFailure) {
  // Only the top bit makes a status an error.
  Firmware.RegisterExportsStatus = 4;  // a warning code
  EXPECT_EQ(Start(), 4u);
  ASSERT_EQ(Firmware.LinkCalls.size(), 2u);
  ImageUnload(Firmware.ImageHandle());
  EXPECT_EQ(Firmware.LinkCalls.size(), 4u);
}

TEST_F(LifecycleTest, MissingLoadedImageLeavesItAloneAndStillRegisters) {
  Firmware.HandleProtocolStatus = EFI_UNSUPPORTED;
  EXPECT_STATUS(Start(), EFI_SUCCESS);
  EXPECT_EQ(Firmware.LoadedImage().Unload, nullptr);
  EXPECT_EQ(Firmware.LinkCalls.size(), 2u);
  ImageUnload(Firmware.ImageHandle());
}

TEST_F(LifecycleTest, GuardSeedChangesFromStartToStart) {
  ASSERT_STATUS(Start(), EFI_SUCCESS);
  UINT64 First = gStackGuard;
  ImageUnload(Firmware.ImageHandle());
  ASSERT_STATUS(Start(), EFI_SUCCESS);
  EXPECT_NE(gStackGuard, First);  // the time-stamp counter moved on
  ImageUnload(Firmware.ImageHandle());
}

// The processor's own answer, from the compiler's runtime rather than our CPUID reading.
TEST_F(LifecycleTest, StartChoosesTheProcessorsVariantBeforeRegistering) {
  bool Sse42 = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2");
  LIBC_VARIANT Expected = Sse42 ? LibcVariantSse42 : LibcVariantSse2;
  EXPECT_EQ(ProcessorVariant(), Expected);

  gFakeRegisterExports = Firmware.Link().RegisterExports;
  Firmware.Link().RegisterExports = RegisterExportsNotingVariant;
  LibC::gVariant = LibcVariantCount;  // no variant at all: only the start can set one
  gVariantAtRegistration = LibcVariantCount;
  EFI_STATUS Status = Start();
  Firmware.Link().RegisterExports = gFakeRegisterExports;
  ASSERT_STATUS(Status, EFI_SUCCESS);
  EXPECT_EQ(gVariantAtRegistration, Expected);
  EXPECT_EQ(LibC::gVariant, Expected);
  ImageUnload(Firmware.ImageHandle());
}

TEST_F(LifecycleTest, OnlyAVariantTheProcessorRunsCanBeForced) {
  ASSERT_STATUS(Start(), EFI_SUCCESS);
  for (int Variant = 0; Variant < LibcVariantCount; Variant++) {
    bool Runs = Variant <= ProcessorVariant();
    ASSERT_TRUE(LibC::SelectVariant(LibcVariantSse2));  // every x64 processor runs it
    EXPECT_EQ(LibC::SelectVariant(LIBC_VARIANT(Variant)), Runs) << kLibcVariantNames[Variant];
    EXPECT_EQ(LibC::gVariant, Runs ? LIBC_VARIANT(Variant) : LibcVariantSse2) << kLibcVariantNames[Variant];
  }
  EXPECT_FALSE(LibC::SelectVariant(LibcVariantCount));
  ImageUnload(Firmware.ImageHandle());
}

TEST(StackGuardDeathTest, OverrunFrameDiesOnInvalidOpcode) {
  EXPECT_EQ(OverrunStackArray(16), 0xA5u);  // within the array: returns normally
  EXPECT_EXIT(OverrunStackArray(64), ::testing::KilledBySignal(SIGILL), "");
}
}  // namespace
