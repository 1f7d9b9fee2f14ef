// The DLL_LINK_PROTOCOL provider on the host: which tables and import regions it refuses, how it
// resolves names (the driver's real table among them), what it clears, what it logs, and at
// which task priority. Callers' loaded images come from the fake firmware.
#include "DllLinkFixture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {
const std::vector<std::string> kThreeNames = {"alpha", "beta", "gamma"};
char gUnterminated[kDllLinkMaxNameLength + 40];

TEST_F(DllLinkTest, TheFourOperationsComeFirstInTheirOrder) {
  const DLL_LINK_OPERATION Expected[] = {DllLinkRegisterExports, DllLinkUnregisterExports, DllLinkResolveImports, DllLinkReleaseImports};
  const DLL_LINK_REGION_OPERATION Slots[] = {Link.RegisterExports, Link.UnregisterExports, Link.ResolveImports, Link.ReleaseImports};
  for (size_t Index = 0; Index < 4; Index++) {
    // An empty table from no image: refused, but logged as the operation in this slot.
    Slots[Index](nullptr, nullptr, nullptr);
    EXPECT_EQ(LastCall().Operation, Expected[Index]) << "slot " << Index;
  }
}

struct BadTable {
  const char *What;
  std::function<void(ExportTable &, EFI_HANDLE &, const UINT8 *&Start, const UINT8 *&End)> Damage;
  EFI_STATUS Expected;
};

TEST_F(DllLinkTest, RefusesABadTableWholeAndLogsTheRefusal) {
  std::fill(std::begin(gUnterminated), std::end(gUnterminated), 'z');
  const BadTable Cases[] = {
      {"TableSize one row more than the region", [](ExportTable &T, auto &, auto &, auto &) { T.Header()->TableSize += 16; }, EFI_BAD_BUFFER_SIZE},
      {"TableSize one row less than the region", [](ExportTable &T, auto &, auto &, auto &) { T.Header()->TableSize -= 16; }, EFI_BAD_BUFFER_SIZE},
      {"a region one row short of TableSize", [](ExportTable &, auto &, auto &, auto &End) { End -= 16; }, EFI_BAD_BUFFER_SIZE},
      {"half a row", [](ExportTable &T, auto &, auto &, auto &End) { T.Header()->TableSize -= 8; End -= 8; }, EFI_BAD_BUFFER_SIZE},
      {"a region shorter than the header", [](ExportTable &, auto &, auto &Start, auto &End) { End = Start + 8; }, EFI_BAD_BUFFER_SIZE},
      {"rows out of order", [](ExportTable &T, auto &, auto &, auto &) { std::swap(T.Rows()[0], T.Rows()[1]); }, EFI_INVALID_PARAMETER},
      {"two rows with one name", [](ExportTable &T, auto &, auto &, auto &) { T.Rows()[1].Name = T.Rows()[0].Name; }, EFI_INVALID_PARAMETER},
      {"a high byte sorted before 'z'", [](ExportTable &T, auto &, auto &, auto &) { T.Rows()[0].Name = "\xE9"; T.Rows()[1].Name = "z"; }, EFI_INVALID_PARAMETER},
      {"a NULL name", [](ExportTable &T, auto &, auto &, auto &) { T.Rows()[2].Name = nullptr; }, EFI_INVALID_PARAMETER},
      {"a name with no NUL in bounds", [](ExportTable &T, auto &, auto &, auto &) { T.Rows()[2].Name = gUnterminated; }, EFI_INVALID_PARAMETER},
      {"a NULL routine", [](ExportTable &T, auto &, auto &, auto &) { T.Rows()[1].Function = nullptr; }, EFI_INVALID_PARAMETER},
      {"no library GUID", [](ExportTable &T, auto &, auto &, auto &) { T.Header()->LibraryGuid = nullptr; }, EFI_INVALID_PARAMETER},
      {"a start off an 8-byte boundary", [](ExportTable &, auto &, auto &Start, auto &End) { Start += 4; End += 4; }, EFI_INVALID_PARAMETER},
      {"a NULL start", [](ExportTable &, auto &, auto &Start, auto &) { Start = nullptr; }, EFI_INVALID_PARAMETER},
      {"an end before the start", [](ExportTable &, auto &, auto &Start, auto &End) { End = Start - 16; }, EFI_INVALID_PARAMETER},
      {"no image handle", [](ExportTable &, auto &Handle, auto &, auto &) { Handle = nullptr; }, EFI_INVALID_PARAMETER},
  };
  for (const BadTable &Case : Cases) {
    ExportTable Table(&kLibraryA, kThreeNames);
    EFI_HANDLE Handle = Image(0);
    const UINT8 *Start = Table.Start;
    const UINT8 *End = Table.End;
    Case.Damage(Table, Handle, Start, End);
    EXPECT_STATUS(Link.RegisterExports(Handle, Start, End), Case.Expected) << Case.What;
    EXPECT_EQ(RegisteredCount(), 0u) << Case.What;
    const DLL_LINK_CALL &Call = LastCall();
    EXPECT_TRUE(Call.Operation == DllLinkRegisterExports && Call.ImageHandle == Handle && Call.RegionStart == Start &&
                Call.RegionEnd == End && Call.Status == Case.Expected)
        << Case.What << ": not logged as it was made";
  }
}

TEST_F(DllLinkTest, AcceptsTablesThatFollowTheRules) {
  const struct {
    const char *What;
    std::vector<std::string> Names;
  } Cases[] = {
      {"no rows", {}},
      {"one row", {"only"}},
      {"plain byte order", {"getegid", "getenv", "geteuid", "strcspn", "strerror", "strncasecmp", "strtol", "strtoul"}},
      {"an underscore before lower case", {"__errno_location", "abort"}},
      {"high bytes after ASCII", {"z", "\x80", "\xE9"}},
      {"a name of the longest length", {std::string(kDllLinkMaxNameLength, 'n')}},
  };
  for (const auto &Case : Cases) {
    ExportTable Table(&kLibraryA, Case.Names);
    EXPECT_STATUS(Register(Image(0), Table), EFI_SUCCESS) << Case.What;
    const DLL_LINK_EXPORTER *Exporter = DllLinkFindExporter(State(), kLibraryA);
    ASSERT_NE(Exporter, nullptr) << Case.What;
    EXPECT_EQ(Exporter->RowCount, Case.Names.size()) << Case.What;
    EXPECT_STATUS(Unregister(Image(0), Table), EFI_SUCCESS) << Case.What;
  }
}

// The rows the driver's group lists contribute, counted apart from the table built from them.
#define COUNT_ROW(Name, Routine) +1
constexpr size_t kDriverRows = 0 LIBC_EXPORTS(COUNT_ROW);

TEST_F(DllLinkTest, TheDriversOwnTableRegistersAndEveryNameResolvesToItsRow) {
  ASSERT_STATUS(Link.RegisterExports(Image(0), gExportRegion.Start, gExportRegion.End), EFI_SUCCESS);
  const DLL_LINK_EXPORTER *Exporter = DllLinkFindExporter(State(), gLibcDLLLibraryGuid);
  ASSERT_NE(Exporter, nullptr);
  EXPECT_EQ(Exporter->RowCount, kDriverRows) << "rows of the table against the rows of LIBC_EXPORTS (LibC.h)";

  // Names copied, so that a match means equal bytes, not the same address.
  std::vector<std::pair<std::string, const EFI_GUID *>> Wanted;
  for (size_t Row = 0; Row < Exporter->RowCount; Row++) Wanted.push_back({Exporter->Rows[Row].Name, &gLibcDLLLibraryGuid});
  ImportRegion Region(Wanted);
  EXPECT_STATUS(Resolve(Image(1), Region), EFI_SUCCESS);
  for (size_t Row = 0; Row < Exporter->RowCount; Row++) {
    EXPECT_EQ(Region.Slots[Row], reinterpret_cast<VOID *>(Exporter->Rows[Row].Function)) << Region.Names[Row];
  }
  EXPECT_STATUS(Release(Image(1), Region), EFI_SUCCESS);
  EXPECT_TRUE(SlotsAre(Region, nullptr));
  EXPECT_STATUS(Link.UnregisterExports(Image(0), gExportRegion.Start, gExportRegion.End), EFI_SUCCESS);
}

TEST_F(DllLinkTest, OneTablePerImageAndOneImagePerLibrary) {
  ExportTable A(&kLibraryA, kThreeNames);
  ExportTable B(&kLibraryB, kThreeNames);
  ExportTable AgainA(&kLibraryA, {"other"});
  ASSERT_STATUS(Register(Image(0), A), EFI_SUCCESS);
  EXPECT_STATUS(Register(Image(0), B), EFI_ALREADY_STARTED) << "a second table from one image";
  EXPECT_STATUS(Register(Image(1), AgainA), EFI_ALREADY_STARTED) << "a second table of one library";
  EXPECT_STATUS(Register(Image(1), B), EFI_SUCCESS);
  EXPECT_EQ(RegisteredCount(), 2u);

  // Withdrawal needs the image and the region it registered.
  EXPECT_STATUS(Unregister(Image(1), A), EFI_NOT_FOUND);
  EXPECT_STATUS(Link.UnregisterExports(Image(0), A.Start, A.End - 16), EFI_NOT_FOUND);
  EXPECT_STATUS(Unregister(Image(0), A), EFI_SUCCESS);
  EXPECT_STATUS(Unregister(Image(0), A), EFI_NOT_FOUND);
  EXPECT_STATUS(Unregister(Image(1), B), EFI_SUCCESS);
}

TEST_F(DllLinkTest, RefusesARegistrationBeyondItsCapacity) {
  std::vector<EFI_GUID> Libraries(kDllLinkMaxExporters + 1, kLibraryA);
  std::vector<std::unique_ptr<ExportTable>> Tables;
  for (size_t Index = 0; Index <= kDllLinkMaxExporters; Index++) {
    Libraries[Index].Data1 += Index;
    Tables.push_back(std::make_unique<ExportTable>(&Libraries[Index], kThreeNames));
    EXPECT_STATUS(Register(Image(Index), *Tables[Index]), Index < kDllLinkMaxExporters ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES) << Index;
  }
  for (size_t Index = 0; Index < kDllLinkMaxExporters; Index++) EXPECT_STATUS(Unregister(Image(Index), *Tables[Index]), EFI_SUCCESS);
}

TEST_F(DllLinkTest, ResolvesTheNamesFoundAndLeavesEveryUnknownOneNull) {
  ExportTable Table(&kLibraryA, {"alpha", "beta", "delta", "gamma"});
  ASSERT_STATUS(Register(Image(0), Table), EFI_SUCCESS);
  ImportRegion Region({{"beta", &kLibraryA},
                       {"alp", &kLibraryA},      // a prefix of a row
                       {"alphabet", &kLibraryA},  // a row is its prefix
                       {"charlie", &kLibraryA},   // between two rows
                       {"zeta", &kLibraryA},      // after the last row
                       {"", &kLibraryA},
                       {"gamma", &kLibraryA},
                       {"alpha", &kLibraryA},
                       {"alpha", &kLibraryB}});   // a library nobody registered
  EXPECT_STATUS(Resolve(Image(1), Region), EFI_NOT_FOUND);
  const VOID *Expected[] = {Address(1), nullptr, nullptr, nullptr, nullptr, nullptr, Address(3), Address(0), nullptr};
  for (size_t Index = 0; Index < Region.Slots.size(); Index++) EXPECT_EQ(Region.Slots[Index], Expected[Index]) << Region.Names[Index];

  // The names found are in use: the region stays resolved until it is released.
  EXPECT_STATUS(Release(Image(1), Region), EFI_SUCCESS);
  EXPECT_TRUE(SlotsAre(Region, nullptr));
  EXPECT_STATUS(Unregister(Image(0), Table), EFI_SUCCESS);
}

// Nothing to fill and nothing kept: a driver's empty region costs no registration.
TEST_F(DllLinkTest, AnEmptyRegionResolvesAndReleasesWithoutARegistration) {
  UINT64 Anywhere;
  EXPECT_STATUS(Link.ResolveImports(Image(0), &Anywhere, &Anywhere), EFI_SUCCESS);
  EXPECT_EQ(ResolvedCount(), 0u);
  EXPECT_STATUS(Link.ReleaseImports(Image(0), &Anywhere, &Anywhere), EFI_SUCCESS);
  EXPECT_STATUS(Link.ReleaseImports(Image(0), &Anywhere, &Anywhere), EFI_SUCCESS);
}

struct BadRegion {
  const char *What;
  std::function<void(ImportRegion &, EFI_HANDLE &, const UINT8 *&Start, const UINT8 *&End)> Damage;
  EFI_STATUS Expected;
};

TEST_F(DllLinkTest, RefusesABadImportRegionWithoutWritingASlot) {
  std::fill(std::begin(gUnterminated), std::end(gUnterminated), 'z');
  ExportTable Table(&kLibraryA, kThreeNames);
  ASSERT_STATUS(Register(Image(0), Table), EFI_SUCCESS);
  const BadRegion Cases[] = {
      {"part of a row", [](ImportRegion &, auto &, auto &, auto &End) { End -= 8; }, EFI_BAD_BUFFER_SIZE},
      {"a NULL name", [](ImportRegion &R, auto &, auto &, auto &) { R.Rows[1].Name = nullptr; }, EFI_INVALID_PARAMETER},
      {"a name with no NUL in bounds", [](ImportRegion &R, auto &, auto &, auto &) { R.Rows[1].Name = gUnterminated; }, EFI_INVALID_PARAMETER},
      {"no library GUID", [](ImportRegion &R, auto &, auto &, auto &) { R.Rows[2].LibraryGuid = nullptr; }, EFI_INVALID_PARAMETER},
      {"no slot", [](ImportRegion &R, auto &, auto &, auto &) { R.Rows[2].Slot = nullptr; }, EFI_INVALID_PARAMETER},
      {"a start off an 8-byte boundary", [](ImportRegion &, auto &, auto &Start, auto &End) { Start += 4; End += 4; }, EFI_INVALID_PARAMETER},
      {"a NULL start", [](ImportRegion &, auto &, auto &Start, auto &) { Start = nullptr; }, EFI_INVALID_PARAMETER},
      {"an end before the start", [](ImportRegion &, auto &, auto &Start, auto &End) { End = Start - 24; }, EFI_INVALID_PARAMETER},
      {"no image handle", [](ImportRegion &, auto &Handle, auto &, auto &) { Handle = nullptr; }, EFI_INVALID_PARAMETER},
  };
  for (const BadRegion &Case : Cases) {
    ImportRegion Region({{"alpha", &kLibraryA}, {"beta", &kLibraryA}, {"gamma", &kLibraryA}});
    EFI_HANDLE Handle = Image(1);
    const UINT8 *Start = static_cast<const UINT8 *>(Region.Start());
    const UINT8 *End = static_cast<const UINT8 *>(Region.End());
    Case.Damage(Region, Handle, Start, End);
    EXPECT_STATUS(Link.ResolveImports(Handle, Start, End), Case.Expected) << Case.What;
    EXPECT_TRUE(SlotsAre(Region, kStale)) << Case.What << ": a slot was written";
    EXPECT_STATUS(Link.ReleaseImports(Image(1), Start, End), EFI_NOT_FOUND) << Case.What << ": the region was kept";
  }
  EXPECT_STATUS(Unregister(Image(0), Table), EFI_SUCCESS);
}

// A repeated call and a new image on a reused handle look alike: either way the region is
// filled again, under its one registration.
TEST_F(DllLinkTest, ResolvingARegionAgainFillsItUnderItsOneRegistration) {
  ExportTable Table(&kLibraryA, kThreeNames);
  ASSERT_STATUS(Register(Image(0), Table), EFI_SUCCESS);
  ImportRegion Region({{"beta", &kLibraryA}});
  EXPECT_STATUS(Resolve(Image(1), Region), EFI_SUCCESS);
  Region.Slots[0] = kStale;
  EXPECT_STATUS(Resolve(Image(1), Region), EFI_SUCCESS);
  EXPECT_EQ(Region.Slots[0], Address(1));
  EXPECT_EQ(ResolvedCount(), 1u);
  EXPECT_STATUS(Release(Image(1), Region), EFI_SUCCESS);
  EXPECT_STATUS(Release(Image(1), Region), EFI_NOT_FOUND);
  EXPECT_STATUS(Unregister(Image(0), Table), EFI_SUCCESS);
}

// Resolved again from the same start to another end, the region's one registration covers the
// new rows: a slot of the old rows past the new end is cleared, so that no filled slot is left
// that neither a release nor the library's withdrawal would clear.
TEST_F(DllLinkTest, ResolvingAgainToAnotherEndLeavesNoFilledSlotOutside) {
  ExportTable Table(&kLibraryA, kThreeNames);
  ASSERT_STATUS(Register(Image(0), Table), EFI_SUCCESS);
  const struct {
    const char *What;
    size_t First;   // rows of the first resolve
    size_t Second;  // rows of the second
  } Cases[] = {{"shorter", 3, 1}, {"one row shorter", 3, 2}, {"longer", 1, 3}};
  for (const auto &Case : Cases) {
    ImportRegion Region({{"alpha", &kLibraryA}, {"beta", &kLibraryA}, {"gamma", &kLibraryA}});
    const DLL_IMPORT_ENTRY *Start = Region.Rows.data();
    ASSERT_STATUS(Link.ResolveImports(Image(1), Start, Start + Case.First), EFI_SUCCESS) << Case.What;
    EXPECT_STATUS(Link.ResolveImports(Image(1), Start, Start + Case.Second), EFI_SUCCESS) << Case.What;
    EXPECT_EQ(ResolvedCount(), 1u) << Case.What;
    for (size_t Row = 0; Row < 3; Row++) {
      EXPECT_EQ(Region.Slots[Row], Row < Case.Second ? Address(Row) : Row < Case.First ? nullptr : kStale) << Case.What << ", row " << Row;
    }
    EXPECT_STATUS(Link.ReleaseImports(Image(1), Start, Start + Case.First), EFI_NOT_FOUND) << Case.What << ": the first region is replaced";
    EXPECT_STATUS(Link.ReleaseImports(Image(1), Start, Start + Case.Second), EFI_SUCCESS) << Case.What;
    EXPECT_TRUE(SlotsAre(Region, nullptr)) << Case.What << ": a slot is still filled";
  }

  // And the library's withdrawal after a shorter resolve leaves no slot of the first pointing
  // into it.
  ImportRegion Region({{"alpha", &kLibraryA}, {"beta", &kLibraryA}, {"gamma", &kLibraryA}});
  const DLL_IMPORT_ENTRY *Start = Region.Rows.data();
  ASSERT_STATUS(Link.ResolveImports(Image(1), Start, Start + 3), EFI_SUCCESS);
  ASSERT_STATUS(Link.ResolveImports(Image(1), Start, Start + 1), EFI_SUCCESS);
  EXPECT_STATUS(Unregister(Image(0), Table), EFI_SUCCESS);
  EXPECT_TRUE(SlotsAre(Region, nullptr)) << "a slot still points into the withdrawn library";
  EXPECT_STATUS(Link.ReleaseImports(Image(1), Start, Start + 1), EFI_SUCCESS);
}

TEST_F(DllLinkTest, ReleaseClearsItsOwnRegionOnly) {
  ExportTable Table(&kLibraryA, kThreeNames);
  ASSERT_STATUS(Register(Image(0), Table), EFI_SUCCESS);
  ImportRegion First({{"alpha", &kLibraryA}, {"beta", &kLibraryA}});
  ImportRegion Second({{"gamma", &kLibraryA}});
  ASSERT_STATUS(Resolve(Image(1), First), EFI_SUCCESS);
  ASSERT_STATUS(Resolve(Image(2), Second), EFI_SUCCESS);

  EXPECT_STATUS(Release(Image(2), First), EFI_NOT_FOUND) << "another image's region";
  EXPECT_STATUS(Link.ReleaseImports(Image(1), First.Start(), Second.End()), EFI_NOT_FOUND) << "a region it never resolved";
  EXPECT_EQ(First.Slots[0], Address(0));
  EXPECT_STATUS(Release(Image(1), First), EFI_SUCCESS);
  EXPECT_TRUE(SlotsAre(First, nullptr));
  EXPECT_EQ(Second.Slots[0], Address(2));
  EXPECT_STATUS(Release(Image(2), Second), EFI_SUCCESS);
  EXPECT_STATUS(Unregister(Image(0), Table), EFI_SUCCESS);
}

TEST_F(DllLinkTest, RefusesAnImportBeyondItsCapacity) {
  std::vector<std::unique_ptr<ImportRegion>> Regions;
  for (size_t Index = 0; Index <= kDllLinkMaxImporters; Index++) {
    Regions.push_back(std::make_unique<ImportRegion>(std::vector<std::pair<std::string, const EFI_GUID *>>{{"alpha", &kLibraryA}}));
    EXPECT_STATUS(Resolve(Image(Index), *Regions[Index]), Index < kDllLinkMaxImporters ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES) << Index;
  }
  EXPECT_TRUE(SlotsAre(*Regions.back(), kStale));
  for (size_t Index = 0; Index < kDllLinkMaxImporters; Index++) EXPECT_STATUS(Release(Image(Index), *Regions[Index]), EFI_SUCCESS);
}

// A refused call's words laid out as an import row: a name, a library, and a slot on the word
// that holds libcDLL's registration. The log the test build reads them back from is no memory
// a caller reaches: only the provider's own image holds it, and no caller may give its handle.
// Taken as a region, in a copy read back from the log, or with the provider's own handle, the
// row writes nothing.
TEST_F(DllLinkTest, ARefusedCallsLoggedWordsAreNoRowThatWritesARegistration) {
  ASSERT_STATUS(Link.RegisterExports(Image(0), gExportRegion.Start, gExportRegion.End), EFI_SUCCESS);
  const DLL_LINK_EXPORTER *Exporter = DllLinkFindExporter(State(), gLibcDLLLibraryGuid);
  ASSERT_NE(Exporter, nullptr);
  static const char kName[] = "no such name";
  EXPECT_STATUS(Link.ResolveImports(reinterpret_cast<EFI_HANDLE>(const_cast<char *>(kName)), &gLibcDLLLibraryGuid, &Exporter->ImageHandle), EFI_INVALID_PARAMETER);
  const DLL_LINK_CALL Logged = LastCall();
  const VOID *Row = &Logged.ImageHandle;
  const VOID *RowEnd = static_cast<const UINT8 *>(Row) + sizeof(DLL_IMPORT_ENTRY);
  const std::vector<UINT8> Record = Registrations();
  EXPECT_STATUS(Link.ResolveImports(Image(1), Row, RowEnd), EFI_INVALID_PARAMETER);
  EXPECT_STATUS(Link.ResolveImports(kProviderImage, Row, RowEnd), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Exporter->ImageHandle, Image(0)) << "libcDLL's registration was written";
  EXPECT_EQ(Registrations(), Record) << "the provider's record changed";
  EXPECT_STATUS(Link.UnregisterExports(Image(0), gExportRegion.Start, gExportRegion.End), EFI_SUCCESS);
}

// No call may speak for the provider: a table and a region that would be served for any other
// image are refused with its handle, and withdrawing or releasing in its name finds nothing.
TEST_F(DllLinkTest, RefusesTheProvidersOwnHandle) {
  ExportTable Table(&kLibraryA, kThreeNames);
  ImportRegion Region({{"alpha", &kLibraryA}});
  EXPECT_STATUS(Register(kProviderImage, Table), EFI_INVALID_PARAMETER);
  ASSERT_STATUS(Register(Image(0), Table), EFI_SUCCESS);
  EXPECT_STATUS(Resolve(kProviderImage, Region), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(SlotsAre(Region, kStale));
  EXPECT_STATUS(Unregister(kProviderImage, Table), EFI_INVALID_PARAMETER);
  EXPECT_STATUS(Release(kProviderImage, Region), EFI_INVALID_PARAMETER);
  EXPECT_STATUS(Unregister(Image(0), Table), EFI_SUCCESS);
}


//
// The start publishes the four operations and nothing else: one interface, the protocol's four
// words, with the provider's records in a pool block of their own that it does not lead to. The
// shipped build logs nothing; the test build installs its protocol on the same handle. A start
// that fails (an install, or the event for ExitBootServices, refused) leaves nothing installed,
// allocated, open or in service.
//
TEST_F(DllLinkTest, TheStartPublishesTheFourOperationsOnly) {
  EFI_BOOT_SERVICES *Boot = Firmware.SystemTable()->BootServices;
  Boot->InstallProtocolInterface = FakeInstallProtocolInterface;
  Boot->UninstallProtocolInterface = FakeUninstallProtocolInterface;
  Firmware.LocateProtocolStatus = EFI_NOT_FOUND;  // no provider yet
  ExportTable Table(&kLibraryA, kThreeNames);
  const struct {
    const char *What;
    bool TestBuild;
    size_t FailInstall;
    EFI_STATUS CreateEvent;
    EFI_STATUS Expected;
    size_t Interfaces;
  } Cases[] = {
      {"the shipped build", false, 0, EFI_SUCCESS, EFI_SUCCESS, 1},
      {"the test build", true, 0, EFI_SUCCESS, EFI_SUCCESS, 2},
      {"the shipped build, its install failing", false, 1, EFI_SUCCESS, EFI_OUT_OF_RESOURCES, 0},
      {"the test build, the test protocol's install failing", true, 2, EFI_SUCCESS, EFI_OUT_OF_RESOURCES, 0},
      {"no event for ExitBootServices", false, 0, EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES, 0},
  };
  for (const auto &Case : Cases) {
    DllLinkShutdown();
    gInstalled.clear();
    gInstalls = 0;
    gFailInstall = Case.FailInstall;
    gCreateEventStatus = Case.CreateEvent;
    const size_t Blocks = Firmware.OutstandingBlocks();
    EXPECT_STATUS(DllLinkStart(kProviderImage, Firmware.SystemTable(), Case.TestBuild ? DllLinkLogCall : nullptr,
                           Case.TestBuild ? &gDllLinkTestProtocol : nullptr),
              Case.Expected)
        << Case.What;
    ASSERT_EQ(gInstalled.size(), Case.Interfaces) << Case.What;
    if (Case.Interfaces == 0) {
      EXPECT_EQ(DllLinkState(), nullptr) << Case.What;
      EXPECT_EQ(Firmware.OutstandingBlocks(), Blocks) << Case.What << ": the records were not freed";
      EXPECT_EQ(OpenEvents(), 0u) << Case.What << ": the event was not closed";
      EXPECT_STATUS(Register(Image(0), Table), EFI_NOT_READY) << Case.What;
      continue;
    }

    EXPECT_TRUE(CompareGuid(gInstalled[0].Guid, gDllLinkProtocolGuid)) << Case.What;
    const auto *Words = static_cast<const DLL_LINK_REGION_OPERATION *>(gInstalled[0].Interface);
    EXPECT_EQ(Words, &Link.RegisterExports) << Case.What;
    EXPECT_TRUE(Words[0] == Link.RegisterExports && Words[1] == Link.UnregisterExports && Words[2] == Link.ResolveImports &&
                Words[3] == Link.ReleaseImports)
        << Case.What;
    EXPECT_TRUE(Firmware.IsOutstanding(DllLinkState())) << Case.What << ": the records are not a pool block of their own";
    if (Case.TestBuild) {
      EXPECT_TRUE(CompareGuid(gInstalled[1].Guid, gDllLinkTestProtocolGuid) && gInstalled[1].Handle == gInstalled[0].Handle) << Case.What;
    }

    const UINTN Calls = gDllLinkTestProtocol.CallCount();
    EXPECT_STATUS(Register(Image(0), Table), EFI_SUCCESS) << Case.What;
    EXPECT_STATUS(Unregister(Image(0), Table), EFI_SUCCESS) << Case.What;
    EXPECT_EQ(gDllLinkTestProtocol.CallCount() - Calls, Case.TestBuild ? 2u : 0u) << Case.What << ": calls logged";
  }

  // A provider there already: refused, with nothing allocated and nothing installed.
  DllLinkShutdown();
  gInstalled.clear();
  gFailInstall = 0;
  Firmware.LocateProtocolStatus = EFI_SUCCESS;
  const size_t Blocks = Firmware.OutstandingBlocks();
  EXPECT_STATUS(DllLinkStart(kProviderImage, Firmware.SystemTable(), nullptr, nullptr), EFI_ALREADY_STARTED);
  EXPECT_TRUE(gInstalled.empty());
  EXPECT_EQ(Firmware.OutstandingBlocks(), Blocks);
  EXPECT_EQ(DllLinkState(), nullptr);

  EXPECT_EQ(OpenEvents(), 0u);

  Boot->InstallProtocolInterface = nullptr;
  Boot->UninstallProtocolInterface = nullptr;
  gCreateEventStatus = EFI_SUCCESS;
  ASSERT_STATUS(DllLinkInitialize(kProviderImage, Boot, DllLinkLogCall), EFI_SUCCESS);
}

TEST_F(DllLinkTest, LogsEveryCallInOrderAndKeepsTheLatest) {
  UINT64 Regions[kDllLinkLogSize];
  const UINTN Before = gDllLinkTestProtocol.CallCount();
  for (UINT64 &Region : Regions) {
    Link.ResolveImports(Image(0), &Region, &Region);
    Link.ReleaseImports(Image(0), &Region, &Region);
  }
  EXPECT_EQ(gDllLinkTestProtocol.CallCount() - Before, 2 * std::size(Regions));

  // The latest calls, newest first: each region's release, then its resolve.
  for (size_t Back = 0; Back < kDllLinkLogSize; Back++) {
    const DLL_LINK_CALL Call = RecentCall(Back);
    const UINT64 *Region = &Regions[std::size(Regions) - 1 - Back / 2];
    EXPECT_TRUE(Call.Operation == (Back % 2 == 0 ? DllLinkReleaseImports : DllLinkResolveImports) && Call.ImageHandle == Image(0) &&
                Call.RegionStart == Region && Call.RegionEnd == Region && Call.Status == EFI_SUCCESS)
        << Back;
  }
  DLL_LINK_CALL Older;
  EXPECT_STATUS(gDllLinkTestProtocol.RecentCall(kDllLinkLogSize, &Older), EFI_NOT_FOUND) << "older than the log holds";
}

struct BadExportAddress {
  const char *What;
  std::function<void(BoundedImage &, DLL_EXPORT_TABLE *, const UINT8 *&End)> Damage;
};

TEST_F(DllLinkTest, RefusesATableWithAnAddressOutsideTheCallersImage) {
  BoundedImage Caller(0);
  static const std::vector<UINT64> kElsewhere(8);  // host memory, outside the image
  const BadExportAddress Cases[] = {
      {"a 2^40-byte region", [](BoundedImage &, DLL_EXPORT_TABLE *T, auto &End) { T->TableSize = UINT64{1} << 40; End = reinterpret_cast<UINT8 *>(T) + T->TableSize; }},
      {"a region past the image's end", [](BoundedImage &I, DLL_EXPORT_TABLE *T, auto &End) { T->TableSize = I.Size() + 16; End = I.End() + 16; }},
      {"a GUID on a page that faults", [](BoundedImage &I, DLL_EXPORT_TABLE *T, auto &) { T->LibraryGuid = reinterpret_cast<EFI_GUID *>(I.Fault()); }},
      {"a GUID running past the image's end", [](BoundedImage &I, DLL_EXPORT_TABLE *T, auto &) { T->LibraryGuid = reinterpret_cast<EFI_GUID *>(I.End() - 8); }},
      {"a GUID outside the image", [](BoundedImage &, DLL_EXPORT_TABLE *T, auto &) { T->LibraryGuid = &kLibraryA; }},
      {"a name on a page that faults", [](BoundedImage &I, DLL_EXPORT_TABLE *T, auto &) { RowsOf(T)[1].Name = reinterpret_cast<CHAR8 *>(I.Fault()); }},
      {"a name whose NUL would lie past the image", [](BoundedImage &I, DLL_EXPORT_TABLE *T, auto &) { std::memcpy(I.End() - 4, "zzzz", 4); RowsOf(T)[2].Name = reinterpret_cast<CHAR8 *>(I.End() - 4); }},
      {"a name outside the image", [](BoundedImage &, DLL_EXPORT_TABLE *T, auto &) { RowsOf(T)[2].Name = "gamma"; }},
      {"a routine at 0xDEAD0000", [](BoundedImage &, DLL_EXPORT_TABLE *T, auto &) { RowsOf(T)[0].Function = reinterpret_cast<DLL_EXPORT_FUNCTION>(kStale); }},
      {"a routine just past the image", [](BoundedImage &I, DLL_EXPORT_TABLE *T, auto &) { RowsOf(T)[0].Function = reinterpret_cast<DLL_EXPORT_FUNCTION>(I.End()); }},
  };
  for (const BadExportAddress &Case : Cases) {
    DLL_EXPORT_TABLE *Table = BuildTable(Caller);
    const UINT8 *End = reinterpret_cast<const UINT8 *>(RowsOf(Table) + 3);
    Case.Damage(Caller, Table, End);
    std::vector<UINT8> Before = Registrations();
    EXPECT_STATUS(Link.RegisterExports(Caller.Handle, Table, End), EFI_INVALID_PARAMETER) << Case.What;
    EXPECT_EQ(Registrations(), Before) << Case.What << ": the provider's record changed";
  }

  // Copied whole out of the image, the table is another image's.
  DLL_EXPORT_TABLE *Table = BuildTable(Caller);
  std::vector<UINT64> Copy(reinterpret_cast<UINT64 *>(Table), reinterpret_cast<UINT64 *>(RowsOf(Table) + 3));
  EXPECT_STATUS(Link.RegisterExports(Caller.Handle, Copy.data(), Copy.data() + Copy.size()), EFI_INVALID_PARAMETER);
  EXPECT_STATUS(Link.RegisterExports(Image(0), Table, RowsOf(Table) + 3), EFI_SUCCESS) << "the image of everything holds it";
  EXPECT_STATUS(Link.UnregisterExports(Image(0), Table, RowsOf(Table) + 3), EFI_SUCCESS);

  // A name whose NUL is the image's last byte is inside it.
  RowsOf(Table)[2].Name = Caller.PutName(Caller.Size() - 5, "zeta");
  EXPECT_STATUS(Link.RegisterExports(Caller.Handle, Table, RowsOf(Table) + 3), EFI_SUCCESS);
  EXPECT_STATUS(Link.UnregisterExports(Caller.Handle, Table, RowsOf(Table) + 3), EFI_SUCCESS);
}

struct BadImportAddress {
  const char *What;
  std::function<void(BoundedImage &, DLL_IMPORT_ENTRY *Rows, const UINT8 *&End)> Damage;
};

TEST_F(DllLinkTest, RefusesARegionWithAnAddressOutsideTheCallersImageWritingNothing) {
  ExportTable Table(&kLibraryA, kThreeNames);
  ASSERT_STATUS(Register(Image(0), Table), EFI_SUCCESS);
  BoundedImage Caller(0);
  const BadImportAddress Cases[] = {
      {"a 2^40-byte region", [](BoundedImage &, DLL_IMPORT_ENTRY *R, auto &End) { End = reinterpret_cast<UINT8 *>(R) + (UINT64{1} << 40); }},
      {"a region past the image's end", [](BoundedImage &I, DLL_IMPORT_ENTRY *R, auto &End) { End = reinterpret_cast<UINT8 *>(R) + 24 * ((I.End() - reinterpret_cast<UINT8 *>(R)) / 24 + 1); }},
      {"a name on a page that faults", [](BoundedImage &I, DLL_IMPORT_ENTRY *R, auto &) { R[1].Name = reinterpret_cast<CHAR8 *>(I.Fault()); }},
      {"a name whose NUL would lie past the image", [](BoundedImage &I, DLL_IMPORT_ENTRY *R, auto &) { std::memcpy(I.End() - 4, "beta", 4); R[1].Name = reinterpret_cast<CHAR8 *>(I.End() - 4); }},
      {"a GUID on a page that faults", [](BoundedImage &I, DLL_IMPORT_ENTRY *R, auto &) { R[2].LibraryGuid = reinterpret_cast<EFI_GUID *>(I.Fault()); }},
      {"a GUID running past the image's end", [](BoundedImage &I, DLL_IMPORT_ENTRY *R, auto &) { R[2].LibraryGuid = reinterpret_cast<EFI_GUID *>(I.End() - 8); }},
      {"a slot on a page that faults", [](BoundedImage &I, DLL_IMPORT_ENTRY *R, auto &) { R[2].Slot = reinterpret_cast<VOID **>(I.Fault()); }},
      {"a slot just past the image", [](BoundedImage &I, DLL_IMPORT_ENTRY *R, auto &) { R[2].Slot = reinterpret_cast<VOID **>(I.End()); }},
      {"a slot off an 8-byte boundary", [](BoundedImage &, DLL_IMPORT_ENTRY *R, auto &) { R[1].Slot = reinterpret_cast<VOID **>(reinterpret_cast<UINT8 *>(R[1].Slot) + 4); }},
      {"a slot in the provider's record", [](BoundedImage &, DLL_IMPORT_ENTRY *R, auto &) { R[0].Slot = reinterpret_cast<VOID **>(const_cast<DLL_IMPORT_ENTRY **>(&DllLinkState()->Importers[0].Start)); }},
      {"a misaligned slot in the provider's record", [](BoundedImage &, DLL_IMPORT_ENTRY *R, auto &) { R[0].Slot = reinterpret_cast<VOID **>(const_cast<UINT8 *>(reinterpret_cast<const UINT8 *>(&DllLinkState()->Exporters[0]) + 4)); }},
      {"a slot on a row of the region", [](BoundedImage &, DLL_IMPORT_ENTRY *R, auto &) { R[0].Slot = reinterpret_cast<VOID **>(const_cast<CHAR8 **>(&R[2].Name)); }},
  };
  for (const BadImportAddress &Case : Cases) {
    DLL_IMPORT_ENTRY *Rows = BuildRegion(Caller);
    const UINT8 *End = reinterpret_cast<const UINT8 *>(Rows + 3);
    Case.Damage(Caller, Rows, End);
    std::vector<UINT8> Before = Registrations();
    EXPECT_STATUS(Link.ResolveImports(Caller.Handle, Rows, End), EFI_INVALID_PARAMETER) << Case.What;
    for (size_t Index = 0; Index < 3; Index++) EXPECT_EQ(*Caller.Put(2048 + 8 * Index, kStale), kStale) << Case.What;
    EXPECT_EQ(Registrations(), Before) << Case.What << ": the provider's record changed";
  }

  // The same region from a caller it does not belong to, or from a handle without an image.
  BoundedImage Other(1);
  DLL_IMPORT_ENTRY *Rows = BuildRegion(Caller);
  EXPECT_STATUS(Link.ResolveImports(Other.Handle, Rows, Rows + 3), EFI_INVALID_PARAMETER);
  EXPECT_STATUS(Link.ResolveImports(&gRoutineTags, Rows, Rows + 3), EFI_INVALID_PARAMETER);
  VOID **Slots = reinterpret_cast<VOID **>(Caller.Base() + 2048);
  EXPECT_TRUE(Slots[0] == kStale && Slots[1] == kStale && Slots[2] == kStale);

  // Undamaged, it resolves, and every slot is filled.
  EXPECT_STATUS(Link.ResolveImports(Caller.Handle, Rows, Rows + 3), EFI_SUCCESS);
  EXPECT_TRUE(Slots[0] == Address(0) && Slots[1] == Address(1) && Slots[2] == Address(2));
  EXPECT_STATUS(Link.ReleaseImports(Caller.Handle, Rows, Rows + 3), EFI_SUCCESS);
  EXPECT_STATUS(Unregister(Image(0), Table), EFI_SUCCESS);
}

//
// A slot on anything the provider reads or writes later: the image's own export table, a row of
// another of its regions (its Slot field above all), or the provider's own record. Filling it
// would change a name the provider then reads, a slot address it then writes through, or a
// region that then no longer reads as registered (and is dropped with its slots still filled).
// Each is refused, with nothing written.
//
struct SlotOnARegistration {
  const char *What;
  std::function<VOID **(DLL_EXPORT_TABLE *Table, DLL_IMPORT_ENTRY *Resolved)> Target;
};

TEST_F(DllLinkTest, RefusesASlotOnARegisteredTableOrRowWritingNothing) {
  BoundedImage Caller(0);
  DLL_EXPORT_TABLE *Table = BuildTable(Caller);
  ASSERT_STATUS(Link.RegisterExports(Caller.Handle, Table, RowsOf(Table) + 3), EFI_SUCCESS);
  DLL_IMPORT_ENTRY *Resolved = BuildRegion(Caller);
  ASSERT_STATUS(Link.ResolveImports(Caller.Handle, Resolved, Resolved + 3), EFI_SUCCESS);

  auto Word = [](const void *Address) { return reinterpret_cast<VOID **>(const_cast<void *>(Address)); };
  const SlotOnARegistration Cases[] = {
      {"the image's own table header", [&](DLL_EXPORT_TABLE *T, auto *) { return Word(&T->TableSize); }},
      {"the GUID pointer of the image's own table", [&](DLL_EXPORT_TABLE *T, auto *) { return Word(&T->LibraryGuid); }},
      {"a name of the image's own export row", [&](DLL_EXPORT_TABLE *T, auto *) { return Word(&RowsOf(T)[1].Name); }},
      {"the routine of the image's last export row", [&](DLL_EXPORT_TABLE *T, auto *) { return Word(&RowsOf(T)[2].Function); }},
      {"another region's Slot field", [&](auto *, DLL_IMPORT_ENTRY *R) { return Word(&R[1].Slot); }},
      {"another region's last Slot field", [&](auto *, DLL_IMPORT_ENTRY *R) { return Word(&R[2].Slot); }},
      {"another region's first name", [&](auto *, DLL_IMPORT_ENTRY *R) { return Word(&R[0].Name); }},
      {"another region's library GUID", [&](auto *, DLL_IMPORT_ENTRY *R) { return Word(&R[1].LibraryGuid); }},
  };
  for (const SlotOnARegistration &Case : Cases) {
    DLL_IMPORT_ENTRY *Rows = BuildRegion(Caller, 5120);
    Rows[1].Slot = Case.Target(Table, Resolved);
    const std::vector<UINT8> Before(Caller.Base(), Caller.End());
    const std::vector<UINT8> Record = Registrations();
    EXPECT_STATUS(Link.ResolveImports(Caller.Handle, Rows, Rows + 3), EFI_INVALID_PARAMETER) << Case.What;
    EXPECT_TRUE(std::vector<UINT8>(Caller.Base(), Caller.End()) == Before) << Case.What << ": the image was written";
    EXPECT_EQ(Registrations(), Record) << Case.What << ": the provider's record changed";
    EXPECT_STATUS(Link.ReleaseImports(Caller.Handle, Rows, Rows + 3), EFI_NOT_FOUND) << Case.What << ": the region was kept";
  }

  // Both registrations still read as made: the region is released and the table withdrawn.
  EXPECT_STATUS(Link.ReleaseImports(Caller.Handle, Resolved, Resolved + 3), EFI_SUCCESS);
  EXPECT_STATUS(Link.UnregisterExports(Caller.Handle, Table, RowsOf(Table) + 3), EFI_SUCCESS);
}

// The other way round: a table or a region laid over the slots of a resolved region, whose
// release would then write over the new rows. Each is refused, with nothing written.
TEST_F(DllLinkTest, RefusesATableOrRegionOverAResolvedSlot) {
  ExportTable Library(&kLibraryA, kThreeNames);
  ASSERT_STATUS(Register(Image(0), Library), EFI_SUCCESS);
  BoundedImage Caller(0);
  DLL_IMPORT_ENTRY *Resolved = BuildRegion(Caller);  // its slots at 2048, 2056 and 2064
  ASSERT_STATUS(Link.ResolveImports(Caller.Handle, Resolved, Resolved + 3), EFI_SUCCESS);

  DLL_EXPORT_TABLE *Table = BuildTable(Caller, 2048 - 16);
  *const_cast<EFI_GUID *>(Table->LibraryGuid) = kLibraryB;
  std::vector<UINT8> Record = Registrations();
  EXPECT_STATUS(Link.RegisterExports(Caller.Handle, Table, RowsOf(Table) + 3), EFI_INVALID_PARAMETER) << "a table on the slots";
  EXPECT_EQ(Registrations(), Record) << "the provider's record changed";

  DLL_IMPORT_ENTRY *Rows = BuildRegion(Caller, 2064 - 24);  // its slots from 3064
  EXPECT_STATUS(Link.ResolveImports(Caller.Handle, Rows, Rows + 3), EFI_INVALID_PARAMETER) << "a region on the slots";
  for (size_t Index = 0; Index < 3; Index++) EXPECT_EQ(*reinterpret_cast<VOID **>(Caller.Base() + 3064 + 8 * Index), kStale);
  EXPECT_EQ(Registrations(), Record) << "the provider's record changed";

  EXPECT_STATUS(Link.ReleaseImports(Caller.Handle, Resolved, Resolved + 3), EFI_SUCCESS);
  EXPECT_STATUS(Unregister(Image(0), Library), EFI_SUCCESS);
}

// The same for registrations of other images, and for the provider's record, from a caller whose
// image spans them all (as the provider's own image would span its record).
TEST_F(DllLinkTest, RefusesASlotOnAnotherImagesRegistrationOrTheProvidersRecord) {
  ExportTable Table(&kLibraryA, kThreeNames);
  ASSERT_STATUS(Register(Image(0), Table), EFI_SUCCESS);
  ImportRegion Other({{"alpha", &kLibraryA}, {"beta", &kLibraryA}});
  ASSERT_STATUS(Resolve(Image(1), Other), EFI_SUCCESS);

  auto Word = [](const void *Address) { return reinterpret_cast<VOID **>(const_cast<void *>(Address)); };
  const struct {
    const char *What;
    VOID **Slot;
  } Cases[] = {
      {"another image's export row", Word(&Table.Rows()[0].Function)},
      {"another image's table header", Word(&Table.Header()->TableSize)},
      {"another image's Slot field", Word(&Other.Rows[1].Slot)},
      {"the provider's first word", Word(DllLinkState())},
      {"the provider's record of a table", Word(&State().Exporters[0].Rows)},
      {"the provider's record of a region", Word(&State().Importers[0].End)},
      {"the provider's last word", Word(reinterpret_cast<const UINT8 *>(DllLinkState() + 1) - 8)},
      {"the published interface", Word(&Link.ResolveImports)},
  };
  for (const auto &Case : Cases) {
    ImportRegion Region({{"alpha", &kLibraryA}, {"gamma", &kLibraryA}});
    Region.Rows[1].Slot = Case.Slot;
    const UINT64 Was = reinterpret_cast<UINT64>(*Case.Slot);
    const std::vector<UINT8> Record = Registrations();
    EXPECT_STATUS(Resolve(Image(2), Region), EFI_INVALID_PARAMETER) << Case.What;
    EXPECT_EQ(reinterpret_cast<UINT64>(*Case.Slot), Was) << Case.What << ": written";
    EXPECT_EQ(Region.Slots[0], kStale) << Case.What;
    EXPECT_EQ(Registrations(), Record) << Case.What << ": the provider's record changed";
  }

  EXPECT_STATUS(Release(Image(1), Other), EFI_SUCCESS);
  EXPECT_STATUS(Unregister(Image(0), Table), EFI_SUCCESS);
}

// Each operation runs at TPL_NOTIFY (TearDown checks each look-up of a caller's image was) and
// returns at the caller's priority; above TPL_NOTIFY it is refused, with nothing written.
TEST_F(DllLinkTest, RunsAtTplNotifyAndRefusesCallersAboveIt) {
  ExportTable Table(&kLibraryA, kThreeNames);
  ImportRegion Region({{"alpha", &kLibraryA}});
  for (EFI_TPL Tpl : {TPL_APPLICATION, TPL_CALLBACK, TPL_NOTIFY}) {
    Firmware.Tpl = Tpl;
    EXPECT_STATUS(Register(Image(0), Table), EFI_SUCCESS);
    EXPECT_STATUS(Resolve(Image(1), Region), EFI_SUCCESS);
    EXPECT_STATUS(Release(Image(1), Region), EFI_SUCCESS);
    EXPECT_STATUS(Unregister(Image(0), Table), EFI_SUCCESS);
    EXPECT_EQ(Firmware.Tpl, Tpl);
  }
  EXPECT_FALSE(Firmware.HandleProtocolTpls.empty());

  Firmware.Tpl = TPL_NOTIFY;
  ASSERT_STATUS(Register(Image(0), Table), EFI_SUCCESS);
  Firmware.Tpl = TPL_HIGH_LEVEL;
  std::vector<UINT8> Before = Registrations();
  ImportRegion Late({{"alpha", &kLibraryA}});
  EXPECT_STATUS(Resolve(Image(1), Late), EFI_UNSUPPORTED);
  EXPECT_STATUS(Unregister(Image(0), Table), EFI_UNSUPPORTED);
  EXPECT_STATUS(LastCall().Status, EFI_UNSUPPORTED) << "logged as refused";
  EXPECT_TRUE(SlotsAre(Late, kStale));
  EXPECT_EQ(Registrations(), Before);
  EXPECT_EQ(Firmware.Tpl, TPL_HIGH_LEVEL);
  Firmware.Tpl = TPL_APPLICATION;
  EXPECT_STATUS(Unregister(Image(0), Table), EFI_SUCCESS);
}

//
// Images that return or are unloaded without withdrawing: their regions are never read or
// written again (their pages fault here), their registrations are dropped, and the handle the
// firmware hands a new image after them serves it like any other.
//
TEST_F(DllLinkTest, ImportersGoneWithoutReleasingAreDroppedUntouched) {
  ExportTable Table(&kLibraryA, kThreeNames);
  ASSERT_STATUS(Register(Image(0), Table), EFI_SUCCESS);

  // Twenty in a row on one handle, and twenty on handles of their own: more than the provider
  // holds registrations for.
  for (bool Reused : {true, false}) {
    for (size_t Run = 0; Run < 20; Run++) {
      BoundedImage Importer(Reused ? 0 : Run);
      DLL_IMPORT_ENTRY *Rows = BuildRegion(Importer);
      EXPECT_STATUS(Link.ResolveImports(Importer.Handle, Rows, Rows + 3), EFI_SUCCESS) << (Reused ? "reused handle, run " : "run ") << Run;
      Importer.Unload();
    }
  }

  // A region still there whose handle now holds another image, or whose rows changed.
  BoundedImage Moved(0), Changed(1);
  DLL_IMPORT_ENTRY *MovedRows = BuildRegion(Moved);
  DLL_IMPORT_ENTRY *ChangedRows = BuildRegion(Changed);
  ASSERT_STATUS(Link.ResolveImports(Moved.Handle, MovedRows, MovedRows + 3), EFI_SUCCESS);
  ASSERT_STATUS(Link.ResolveImports(Changed.Handle, ChangedRows, ChangedRows + 3), EFI_SUCCESS);
  Firmware.Images[Moved.Handle].ImageBase = Moved.Base() + 4096;
  ChangedRows[2].Slot = ChangedRows[1].Slot;
  for (BoundedImage *Importer : {&Moved, &Changed}) {
    for (size_t Index = 0; Index < 3; Index++) Importer->Put(2048 + 8 * Index, kStale);
  }

  // Then a normal importer resolves every name, and the library's withdrawal clears its slots
  // and no others.
  ImportRegion Normal({{"alpha", &kLibraryA}, {"beta", &kLibraryA}, {"gamma", &kLibraryA}});
  EXPECT_STATUS(Resolve(Image(1), Normal), EFI_SUCCESS);
  EXPECT_EQ(ResolvedCount(), 1u) << "registrations of gone images kept";
  EXPECT_STATUS(Unregister(Image(0), Table), EFI_SUCCESS);
  EXPECT_TRUE(SlotsAre(Normal, nullptr));
  for (BoundedImage *Importer : {&Moved, &Changed}) {
    const VOID *const *Slots = reinterpret_cast<VOID **>(Importer->Base() + 2048);
    EXPECT_TRUE(Slots[0] == kStale && Slots[1] == kStale && Slots[2] == kStale) << "a dropped region was written";
  }
  EXPECT_STATUS(Release(Image(1), Normal), EFI_SUCCESS);
}

//
// ExitBootServices ends the boot services, and with them, for good, the memory the exported
// routines live in: the provider clears every slot it filled, in every region still there, so
// that a stray call traps in its importer's thunk. Regions whose image is gone are not touched.
// From then on it refuses every call, writing nothing.
//
TEST_F(DllLinkTest, ExitBootServicesClearsEveryFilledSlotAndEndsTheService) {
  ASSERT_EQ(OpenEvents(), 1u) << "no event for ExitBootServices";
  EXPECT_EQ(gEvents[0]->Type, static_cast<UINT32>(EVT_SIGNAL_EXIT_BOOT_SERVICES));
  EXPECT_EQ(gEvents[0]->Tpl, static_cast<EFI_TPL>(TPL_NOTIFY));
  ExportTable A(&kLibraryA, kThreeNames);
  ExportTable B(&kLibraryB, {"delta"});
  ASSERT_STATUS(Register(Image(0), A), EFI_SUCCESS);
  ASSERT_STATUS(Register(Image(1), B), EFI_SUCCESS);
  ImportRegion First({{"alpha", &kLibraryA}, {"delta", &kLibraryB}, {"zeta", &kLibraryA}});
  ImportRegion Second({{"gamma", &kLibraryA}});
  ASSERT_STATUS(Resolve(Image(2), First), EFI_NOT_FOUND);
  ASSERT_STATUS(Resolve(Image(3), Second), EFI_SUCCESS);
  {
    BoundedImage Gone(0);
    DLL_IMPORT_ENTRY *Rows = BuildRegion(Gone);
    ASSERT_STATUS(Link.ResolveImports(Gone.Handle, Rows, Rows + 3), EFI_SUCCESS);
    Gone.Unload();  // its pages now fault on any access
  }

  SignalExitBootServices();
  EXPECT_TRUE(SlotsAre(First, nullptr)) << "a slot still points into a library";
  EXPECT_TRUE(SlotsAre(Second, nullptr)) << "a slot still points into a library";
  EXPECT_EQ(RegisteredCount(), 0u);
  EXPECT_EQ(ResolvedCount(), 0u);

  ImportRegion Late({{"alpha", &kLibraryA}});
  EXPECT_STATUS(Resolve(Image(4), Late), EFI_NOT_READY);
  EXPECT_TRUE(SlotsAre(Late, kStale));
  EXPECT_STATUS(Register(Image(5), A), EFI_NOT_READY);
  EXPECT_STATUS(Release(Image(3), Second), EFI_NOT_READY);
  EXPECT_STATUS(Unregister(Image(0), A), EFI_NOT_READY);
}

// A library image gone without withdrawing its table: the slots filled from it are cleared in
// the regions still there, and the library can be registered again.
TEST_F(DllLinkTest, AnExporterGoneWithoutWithdrawingIsDroppedAndItsSlotsCleared) {
  ImportRegion Region({{"alpha", &kLibraryA}, {"delta", &kLibraryB}});
  ExportTable B(&kLibraryB, {"delta"});
  ASSERT_STATUS(Register(Image(1), B), EFI_SUCCESS);
  {
    BoundedImage Library(0);
    DLL_EXPORT_TABLE *Table = BuildTable(Library);
    ASSERT_STATUS(Link.RegisterExports(Library.Handle, Table, RowsOf(Table) + 3), EFI_SUCCESS);
    ASSERT_STATUS(Resolve(Image(2), Region), EFI_SUCCESS);
    EXPECT_EQ(Region.Slots[0], Library.Base() + 4096);
    Library.Unload();
  }
  ExportTable Again(&kLibraryA, kThreeNames);
  EXPECT_STATUS(Register(Image(0), Again), EFI_SUCCESS);
  EXPECT_EQ(Region.Slots[0], nullptr) << "a slot still points into the gone library";
  EXPECT_EQ(Region.Slots[1], Address(0));
  EXPECT_STATUS(Release(Image(2), Region), EFI_SUCCESS);
  EXPECT_STATUS(Unregister(Image(0), Again), EFI_SUCCESS);
  EXPECT_STATUS(Unregister(Image(1), B), EFI_SUCCESS);
}


//
// A library's withdrawal, or its image gone, clears every slot filled from it, whatever has since
// become of the GUID and the names the rows point to: a slot laid on the GUID its own rows name
// (filling it writes a routine's address over the GUID), or the importer rewriting the GUID
// itself. A slot missed would jump into the freed library.
//
struct GuidChange {
  const char *What;
  bool SlotOnGuid;     // row 1's slot is the GUID
  bool Overwrite;      // the importer writes over the GUID after resolving
};

TEST_F(DllLinkTest, AWithdrawalClearsTheSlotsFilledFromItWhateverTheirRowsNowName) {
  const GuidChange Changes[] = {
      {"a slot on the GUID the rows name", true, false},
      {"the importer overwriting the GUID", false, true},
  };
  for (const GuidChange &Change : Changes) {
    for (bool Withdrawn : {true, false}) {
      const std::string What = std::string(Change.What) + (Withdrawn ? ", the library withdrawn" : ", the library gone");
      BoundedImage Library(0);
      DLL_EXPORT_TABLE *Table = BuildTable(Library);
      ASSERT_STATUS(Link.RegisterExports(Library.Handle, Table, RowsOf(Table) + 3), EFI_SUCCESS) << What;

      alignas(8) EFI_GUID Guid = kLibraryA;
      ImportRegion Region({{"alpha", &Guid}, {"gamma", &Guid}});
      if (Change.SlotOnGuid) Region.Rows[1].Slot = reinterpret_cast<VOID **>(&Guid);
      ImportRegion Control({{"beta", &kLibraryA}});
      ASSERT_STATUS(Resolve(Image(1), Region), EFI_SUCCESS) << What;
      ASSERT_STATUS(Resolve(Image(2), Control), EFI_SUCCESS) << What;
      ASSERT_EQ(*Region.Rows[0].Slot, Library.Base() + 4096) << What;
      ASSERT_EQ(*Region.Rows[1].Slot, Library.Base() + 4098) << What;
      if (Change.Overwrite) Guid = kLibraryB;

      if (Withdrawn) {
        EXPECT_STATUS(Link.UnregisterExports(Library.Handle, Table, RowsOf(Table) + 3), EFI_SUCCESS) << What;
      } else {
        Library.Unload();
        ImportRegion Later({{"alpha", &kLibraryA}});
        EXPECT_STATUS(Resolve(Image(3), Later), EFI_NOT_FOUND) << What;
        EXPECT_STATUS(Release(Image(3), Later), EFI_SUCCESS) << What;
      }
      EXPECT_EQ(*Region.Rows[0].Slot, nullptr) << What << ": a slot still points into the library";
      EXPECT_EQ(*Region.Rows[1].Slot, nullptr) << What << ": a slot still points into the library";
      EXPECT_EQ(Control.Slots[0], nullptr) << What;
      EXPECT_STATUS(Release(Image(1), Region), EFI_SUCCESS) << What;
      EXPECT_STATUS(Release(Image(2), Control), EFI_SUCCESS) << What;
    }
  }
}

// Two libraries in images of their own, as in firmware, where no two images share an address: the
// withdrawal of one clears the slots filled from it, and no others.
TEST_F(DllLinkTest, UnregisterClearsTheSlotsFilledFromTheLibraryAndNoOthers) {
  BoundedImage LibraryA(0), LibraryB(1);
  DLL_EXPORT_TABLE *A = BuildTable(LibraryA);
  DLL_EXPORT_TABLE *B = BuildTable(LibraryB);
  *const_cast<EFI_GUID *>(B->LibraryGuid) = kLibraryB;
  ASSERT_STATUS(Link.RegisterExports(LibraryA.Handle, A, RowsOf(A) + 3), EFI_SUCCESS);
  ASSERT_STATUS(Link.RegisterExports(LibraryB.Handle, B, RowsOf(B) + 3), EFI_SUCCESS);
  ImportRegion Region({{"alpha", &kLibraryA}, {"beta", &kLibraryB}, {"gamma", &kLibraryA}});
  ASSERT_STATUS(Resolve(Image(2), Region), EFI_SUCCESS);

  EXPECT_STATUS(Link.UnregisterExports(LibraryA.Handle, A, RowsOf(A) + 3), EFI_SUCCESS);
  EXPECT_EQ(Region.Slots[0], nullptr);
  EXPECT_EQ(Region.Slots[1], LibraryB.Base() + 4097);
  EXPECT_EQ(Region.Slots[2], nullptr);
  EXPECT_STATUS(Release(Image(2), Region), EFI_SUCCESS);
  EXPECT_STATUS(Link.UnregisterExports(LibraryB.Handle, B, RowsOf(B) + 3), EFI_SUCCESS);
}
}  // namespace
