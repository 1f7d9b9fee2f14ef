// The DLL_LINK_PROTOCOL provider on the host: which tables and import regions it refuses, how it
// resolves names (the driver's real table among them), what it clears, and what it logs.
#include <DllLinkProvider.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {
// The two identifiers differ in their last byte alone (0xBB and 0xBC), so a lookup that compares
// less than the whole GUID would mix up the libraries.
constexpr EFI_GUID kLibraryA = {0x11111111, 0x2222, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}};
constexpr EFI_GUID kLibraryB = {0x11111111, 0x2222, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBC}};

// Only the addresses of the elements are used, as distinct image handles. The capacity test needs
// index DLL_LINK_MAX_IMPORTERS, one past the last importer accepted, so the array must be larger
// than the limit.
int gImageTags[DLL_LINK_MAX_IMPORTERS + 2];
EFI_HANDLE Image(size_t Index) { return &gImageTags[Index]; }

// Distinct addresses to stand for routines; they are compared, never called.
char gRoutineTags[8];
VOID *Address(size_t Index) { return &gRoutineTags[Index]; }
DLL_EXPORT_FUNCTION Routine(size_t Index) { return reinterpret_cast<DLL_EXPORT_FUNCTION>(Address(Index)); }

// The value slots hold before a call. It is neither null nor the address of a routine tag, so a
// test can tell a slot that was cleared from one that was never written.
VOID *const kStale = reinterpret_cast<VOID *>(uintptr_t{0xDEAD0000});

// An export table laid out as a driver lays it out: header, then rows, 8-byte aligned.
class ExportTable {
 public:
  // The rows point at the characters of Names, so the strings are moved in first and must stay put
  // afterwards. A copy of this object would have rows that point into the original.
  ExportTable(const EFI_GUID *Library, std::vector<std::string> RowNames) : Names(std::move(RowNames)) {
    // Two words for the header and two for each row: three names give 8 words, or 64 bytes. Using
    // UINT64 as the element provides the 8-byte alignment that registration demands.
    Words.assign(2 + 2 * Names.size(), 0);
    Header()->TableSize = sizeof(DLL_EXPORT_TABLE) + sizeof(DLL_EXPORT_ENTRY) * Names.size();
    Header()->LibraryGuid = Library;
    for (size_t Index = 0; Index < Names.size(); Index++) {
      // Rows keep the order the test gave, sorted or not. Routine addresses repeat after eight
      // rows, since there are eight tags.
      Rows()[Index] = {Routine(Index % sizeof(gRoutineTags)), Names[Index].c_str()};
    }
    Start = reinterpret_cast<const UINT8 *>(Words.data());
    End = reinterpret_cast<const UINT8 *>(Words.data() + Words.size());
  }

  DLL_EXPORT_TABLE *Header() { return reinterpret_cast<DLL_EXPORT_TABLE *>(Words.data()); }
  DLL_EXPORT_ENTRY *Rows() { return reinterpret_cast<DLL_EXPORT_ENTRY *>(Header() + 1); }

  // Start and End are taken once. They stay valid because Words is never resized after the
  // constructor, and edits through Header and Rows change the bytes in place.
  const UINT8 *Start;
  const UINT8 *End;

 private:
  std::vector<std::string> Names;
  std::vector<UINT64> Words;
};

// An import region: rows of name, library and slot, with the slots it fills.
class ImportRegion {
 public:
  // The three vectors get their final size before any address is taken. Each row keeps pointers
  // into Names and Slots, which growth would leave dangling.
  explicit ImportRegion(std::vector<std::pair<std::string, const EFI_GUID *>> Wanted)
      : Names(Wanted.size()), Slots(Wanted.size(), kStale), Rows(Wanted.size()) {
    for (size_t Index = 0; Index < Wanted.size(); Index++) {
      Names[Index] = Wanted[Index].first;
      Rows[Index] = {Names[Index].c_str(), Wanted[Index].second, &Slots[Index]};
    }
  }

  const void *Start() const { return Rows.data(); }
  const void *End() const { return Rows.data() + Rows.size(); }

  std::vector<std::string> Names;
  std::vector<VOID *> Slots;
  std::vector<DLL_IMPORT_ENTRY> Rows;
};

bool SlotsAre(const ImportRegion &Region, VOID *Value) {
  for (VOID *Slot : Region.Slots) {
    if (Slot != Value) return false;
  }
  return true;
}

class DllLinkTest : public ::testing::Test {
 protected:
  // The provider is one global object shared by the tests, so whatever a test registers or
  // resolves is still there when the next one starts.
  DLL_LINK_PROTOCOL &Link = gDllLinkProvider.Link;

  // Every test withdraws what it registered and releases what it resolved; whatever a failed
  // test left behind is dropped, so that it does not fail the next one too.
  void TearDown() override {
    for (DLL_LINK_EXPORTER &Exporter : gDllLinkProvider.Exporters) {
      // EXPECT rather than ASSERT, so that the loop goes on and the remaining entries are dropped
      // too. A null ImageHandle marks an entry as free.
      EXPECT_EQ(Exporter.ImageHandle, nullptr) << "an export table is still registered";
      Exporter.ImageHandle = nullptr;
    }
    for (DLL_LINK_IMPORTER &Importer : gDllLinkProvider.Importers) {
      EXPECT_EQ(Importer.ImageHandle, nullptr) << "an import region is still resolved";
      Importer.ImageHandle = nullptr;
    }
  }

  // Index 0 is the newest call. The result is dereferenced without a check, so a call must have
  // been logged before.
  const DLL_LINK_CALL &LastCall() const { return *DllLinkRecentCall(&gDllLinkProvider, 0); }

  size_t RegisteredCount() const {
    size_t Count = 0;
    for (const DLL_LINK_EXPORTER &Exporter : gDllLinkProvider.Exporters) Count += Exporter.ImageHandle != nullptr;
    return Count;
  }

  // These four wrappers pass an object's true bounds. Tests that need wrong bounds call Link
  // directly.
  EFI_STATUS Register(EFI_HANDLE Handle, ExportTable &Table) { return Link.RegisterExports(Handle, Table.Start, Table.End); }
  EFI_STATUS Unregister(EFI_HANDLE Handle, ExportTable &Table) { return Link.UnregisterExports(Handle, Table.Start, Table.End); }
  EFI_STATUS Resolve(EFI_HANDLE Handle, const ImportRegion &Region) { return Link.ResolveImports(Handle, Region.Start(), Region.End()); }
  EFI_STATUS Release(EFI_HANDLE Handle, const ImportRegion &Region) { return Link.ReleaseImports(Handle, Region.Start(), Region.End()); }
};

const std::vector<std::string> kThreeNames = {"alpha", "beta", "gamma"};
char gUnterminated[DLL_LINK_MAX_NAME_LENGTH + 40];

TEST_F(DllLinkTest, TheFourOperationsComeFirstInTheirOrder) {
  const DLL_LINK_OPERATION Expected[] = {DllLinkRegisterExports, DllLinkUnregisterExports, DllLinkResolveImports, DllLinkReleaseImports};
  const DLL_LINK_REGION_OPERATION Slots[] = {Link.RegisterExports, Link.UnregisterExports, Link.ResolveImports, Link.ReleaseImports};
  // A client that holds a pointer to the provider can use it as a pointer to the protocol only
  // while Link, and in it RegisterExports, is the first member.
  EXPECT_EQ(reinterpret_cast<const void *>(&gDllLinkProvider), reinterpret_cast<const void *>(&gDllLinkProvider.Link.RegisterExports));
  EXPECT_EQ(gDllLinkProvider.Signature, DLL_LINK_PROVIDER_SIGNATURE);
  for (size_t Index = 0; Index < 4; Index++) {
    // An empty table from no image: refused, but logged as the operation in this slot.
    Slots[Index](nullptr, nullptr, nullptr);
    EXPECT_EQ(LastCall().Operation, Expected[Index]) << "slot " << Index;
  }
}

struct BadTable {
  const char *What;
  // The handle and the bounds come by reference, so a case can spoil the arguments of the call as
  // well as the contents of the table.
  std::function<void(ExportTable &, EFI_HANDLE &, const UINT8 *&Start, const UINT8 *&End)> Damage;
  EFI_STATUS Expected;
};

TEST_F(DllLinkTest, RefusesABadTableWholeAndLogsTheRefusal) {
  // Leaves no NUL in the whole array, which is 40 bytes longer than the longest name allowed. The
  // name also sorts after "alpha" and "beta", so it is not the row order that gets it refused.
  std::fill(std::begin(gUnterminated), std::end(gUnterminated), 'z');
  // The numbers follow from a table of 64 bytes, 16 for the header and 16 for each of three rows.
  // "Half a row" shortens TableSize and the region alike to 56, so they agree with each other, but
  // the 40 bytes of rows are not a multiple of 16.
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
    // A new table for each case, since the damage stays in the object it was done to.
    ExportTable Table(&kLibraryA, kThreeNames);
    EFI_HANDLE Handle = Image(0);
    const UINT8 *Start = Table.Start;
    const UINT8 *End = Table.End;
    Case.Damage(Table, Handle, Start, End);
    EXPECT_EQ(Link.RegisterExports(Handle, Start, End), Case.Expected) << Case.What;
    // A refused table must leave no entry behind, not even one that is partly filled in.
    EXPECT_EQ(RegisteredCount(), 0u) << Case.What;
    const DLL_LINK_CALL &Call = LastCall();
    // The log must show the arguments as they were passed, including null or misplaced ones,
    // together with the status that was returned.
    EXPECT_TRUE(Call.Operation == DllLinkRegisterExports && Call.ImageHandle == Handle && Call.RegionStart == Start &&
                Call.RegionEnd == End && Call.Status == Case.Expected)
        << Case.What << ": not logged as it was made";
  }
}

TEST_F(DllLinkTest, AcceptsTablesThatFollowTheRules) {
  // Pins down the order as one of unsigned bytes: '_' (0x5F) comes before 'a' (0x61), and 0x80
  // after 'z' (0x7A), which a comparison of signed characters would turn round.
  const struct {
    const char *What;
    std::vector<std::string> Names;
  } Cases[] = {
      {"no rows", {}},
      {"one row", {"only"}},
      {"plain byte order", {"getegid", "getenv", "geteuid", "strcspn", "strerror", "strncasecmp", "strtol", "strtoul"}},
      {"an underscore before lower case", {"__errno_location", "abort"}},
      {"high bytes after ASCII", {"z", "\x80", "\xE9"}},
      {"a name of the longest length", {std::string(DLL_LINK_MAX_NAME_LENGTH, 'n')}},
  };
  for (const auto &Case : Cases) {
    ExportTable Table(&kLibraryA, Case.Names);
    EXPECT_EQ(Register(Image(0), Table), EFI_SUCCESS) << Case.What;
    const DLL_LINK_EXPORTER *Exporter = DllLinkFindExporter(&gDllLinkProvider, kLibraryA);
    ASSERT_NE(Exporter, nullptr) << Case.What;
    EXPECT_EQ(Exporter->RowCount, Case.Names.size()) << Case.What;
    // Has to happen in each round, because the next case registers the same image and the same
    // library again.
    EXPECT_EQ(Unregister(Image(0), Table), EFI_SUCCESS) << Case.What;
  }
}

TEST_F(DllLinkTest, TheDriversOwnTableRegistersAndEveryNameResolvesToItsRow) {
  ASSERT_EQ(Link.RegisterExports(Image(0), gExportRegion.Start, gExportRegion.End), EFI_SUCCESS);
  const DLL_LINK_EXPORTER *Exporter = DllLinkFindExporter(&gDllLinkProvider, gLibcDllLibraryGuid);
  ASSERT_NE(Exporter, nullptr);
  // The exact size of the driver's table. Adding or removing an export means changing this number
  // too.
  EXPECT_EQ(Exporter->RowCount, 41u);

  // Names copied, so that a match means equal bytes, not the same address.
  std::vector<std::pair<std::string, const EFI_GUID *>> Wanted;
  for (size_t Row = 0; Row < Exporter->RowCount; Row++) Wanted.push_back({Exporter->Rows[Row].Name, &gLibcDllLibraryGuid});
  ImportRegion Region(Wanted);
  EXPECT_EQ(Resolve(Image(1), Region), EFI_SUCCESS);
  for (size_t Row = 0; Row < Exporter->RowCount; Row++) {
    EXPECT_EQ(Region.Slots[Row], reinterpret_cast<VOID *>(Exporter->Rows[Row].Function)) << Region.Names[Row];
  }
  EXPECT_EQ(Release(Image(1), Region), EFI_SUCCESS);
  EXPECT_TRUE(SlotsAre(Region, nullptr));
  EXPECT_EQ(Link.UnregisterExports(Image(0), gExportRegion.Start, gExportRegion.End), EFI_SUCCESS);
}

TEST_F(DllLinkTest, OneTablePerImageAndOneImagePerLibrary) {
  ExportTable A(&kLibraryA, kThreeNames);
  ExportTable B(&kLibraryB, kThreeNames);
  ExportTable AgainA(&kLibraryA, {"other"});
  ASSERT_EQ(Register(Image(0), A), EFI_SUCCESS);
  // B names another library, so the image alone is the reason for this refusal. In the next line
  // the image is new and the library is the reason.
  EXPECT_EQ(Register(Image(0), B), EFI_ALREADY_STARTED) << "a second table from one image";
  EXPECT_EQ(Register(Image(1), AgainA), EFI_ALREADY_STARTED) << "a second table of one library";
  EXPECT_EQ(Register(Image(1), B), EFI_SUCCESS);
  EXPECT_EQ(RegisteredCount(), 2u);

  // Withdrawal needs the image and the region it registered.
  EXPECT_EQ(Unregister(Image(1), A), EFI_NOT_FOUND);
  // The right image and start, but an end one row short: both bounds have to match the
  // registration.
  EXPECT_EQ(Link.UnregisterExports(Image(0), A.Start, A.End - 16), EFI_NOT_FOUND);
  EXPECT_EQ(Unregister(Image(0), A), EFI_SUCCESS);
  EXPECT_EQ(Unregister(Image(0), A), EFI_NOT_FOUND);
  EXPECT_EQ(Unregister(Image(1), B), EFI_SUCCESS);
}

TEST_F(DllLinkTest, RefusesARegistrationBeyondItsCapacity) {
  // Sized in full before the loop because each table stores a pointer to its element. Adding Index
  // to Data1 then gives each table a library of its own.
  std::vector<EFI_GUID> Libraries(DLL_LINK_MAX_EXPORTERS + 1, kLibraryA);
  std::vector<std::unique_ptr<ExportTable>> Tables;
  for (size_t Index = 0; Index <= DLL_LINK_MAX_EXPORTERS; Index++) {
    Libraries[Index].Data1 += Index;
    Tables.push_back(std::make_unique<ExportTable>(&Libraries[Index], kThreeNames));
    // The last table has a new image and a new library, so the lack of a free entry is all that
    // can refuse it.
    EXPECT_EQ(Register(Image(Index), *Tables[Index]), Index < DLL_LINK_MAX_EXPORTERS ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES) << Index;
  }
  for (size_t Index = 0; Index < DLL_LINK_MAX_EXPORTERS; Index++) EXPECT_EQ(Unregister(Image(Index), *Tables[Index]), EFI_SUCCESS);
}

TEST_F(DllLinkTest, ResolvesTheNamesFoundAndLeavesEveryUnknownOneNull) {
  ExportTable Table(&kLibraryA, {"alpha", "beta", "delta", "gamma"});
  ASSERT_EQ(Register(Image(0), Table), EFI_SUCCESS);
  ImportRegion Region({{"beta", &kLibraryA},
                       {"alp", &kLibraryA},      // a prefix of a row
                       {"alphabet", &kLibraryA},  // a row is its prefix
                       {"charlie", &kLibraryA},   // between two rows
                       {"zeta", &kLibraryA},      // after the last row
                       {"", &kLibraryA},
                       {"gamma", &kLibraryA},
                       {"alpha", &kLibraryA},
                       {"alpha", &kLibraryB}});   // a library nobody registered
  // The status reports that at least one name is missing, yet the names that were found are filled
  // in all the same.
  EXPECT_EQ(Resolve(Image(1), Region), EFI_NOT_FOUND);
  // Rows are numbered in table order, so "beta" gets address 1 and "gamma", the fourth row,
  // address 3. The unknown names must end as null and not keep the stale value.
  const VOID *Expected[] = {Address(1), nullptr, nullptr, nullptr, nullptr, nullptr, Address(3), Address(0), nullptr};
  for (size_t Index = 0; Index < Region.Slots.size(); Index++) EXPECT_EQ(Region.Slots[Index], Expected[Index]) << Region.Names[Index];

  // The names found are in use: the region stays resolved until it is released.
  EXPECT_EQ(Release(Image(1), Region), EFI_SUCCESS);
  EXPECT_TRUE(SlotsAre(Region, nullptr));
  EXPECT_EQ(Unregister(Image(0), Table), EFI_SUCCESS);
}

TEST_F(DllLinkTest, AnEmptyRegionResolvesAndReleases) {
  // Never given a value, since only its address matters: start equals end, so there is no row to
  // read.
  UINT64 Anywhere;
  EXPECT_EQ(Link.ResolveImports(Image(0), &Anywhere, &Anywhere), EFI_SUCCESS);
  EXPECT_EQ(Link.ReleaseImports(Image(0), &Anywhere, &Anywhere), EFI_SUCCESS);
  // Even an empty region takes an entry when it is resolved. The first release gives that entry
  // up, and the second finds nothing.
  EXPECT_EQ(Link.ReleaseImports(Image(0), &Anywhere, &Anywhere), EFI_NOT_FOUND);
}

struct BadRegion {
  const char *What;
  std::function<void(ImportRegion &, EFI_HANDLE &, const UINT8 *&Start, const UINT8 *&End)> Damage;
  EFI_STATUS Expected;
};

TEST_F(DllLinkTest, RefusesABadImportRegionWithoutWritingASlot) {
  std::fill(std::begin(gUnterminated), std::end(gUnterminated), 'z');
  ExportTable Table(&kLibraryA, kThreeNames);
  // With the library present, "alpha" in row 0 could be resolved. The spoiled names, libraries and
  // slots are in rows 1 and 2, so a provider that filled slots while still checking would be
  // caught writing slot 0.
  ASSERT_EQ(Register(Image(0), Table), EFI_SUCCESS);
  // An import row is three pointers, 24 bytes, so the region has 72. Cutting off 8 leaves 64,
  // which is not a whole number of rows.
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
    EXPECT_EQ(Link.ResolveImports(Handle, Start, End), Case.Expected) << Case.What;
    EXPECT_TRUE(SlotsAre(Region, kStale)) << Case.What << ": a slot was written";
    // Repeats the arguments of the refused call; finding nothing shows that no importer entry was
    // made for them.
    EXPECT_EQ(Link.ReleaseImports(Handle, Start, End), EFI_NOT_FOUND) << Case.What << ": the region was kept";
  }
  EXPECT_EQ(Unregister(Image(0), Table), EFI_SUCCESS);
}

TEST_F(DllLinkTest, ResolvingOneRegionTwiceIsRefused) {
  ImportRegion Region({{"alpha", &kLibraryA}});
  // No library is registered, so the name is missing, but the region still counts as resolved.
  // That is why the second call is refused and a release is still due.
  EXPECT_EQ(Resolve(Image(0), Region), EFI_NOT_FOUND);
  EXPECT_EQ(Resolve(Image(0), Region), EFI_ALREADY_STARTED);
  EXPECT_EQ(Release(Image(0), Region), EFI_SUCCESS);
}

TEST_F(DllLinkTest, ReleaseClearsItsOwnRegionOnly) {
  ExportTable Table(&kLibraryA, kThreeNames);
  ASSERT_EQ(Register(Image(0), Table), EFI_SUCCESS);
  ImportRegion First({{"alpha", &kLibraryA}, {"beta", &kLibraryA}});
  ImportRegion Second({{"gamma", &kLibraryA}});
  ASSERT_EQ(Resolve(Image(1), First), EFI_SUCCESS);
  ASSERT_EQ(Resolve(Image(2), Second), EFI_SUCCESS);

  // Image 2 has a resolved region of its own, so the refusal must come from comparing the region
  // with the one recorded for that image.
  EXPECT_EQ(Release(Image(2), First), EFI_NOT_FOUND) << "another image's region";
  EXPECT_EQ(Link.ReleaseImports(Image(1), First.Start(), Second.End()), EFI_NOT_FOUND) << "a region it never resolved";
  // Neither of the two refused releases may have cleared anything.
  EXPECT_EQ(First.Slots[0], Address(0));
  EXPECT_EQ(Release(Image(1), First), EFI_SUCCESS);
  EXPECT_TRUE(SlotsAre(First, nullptr));
  EXPECT_EQ(Second.Slots[0], Address(2));
  EXPECT_EQ(Release(Image(2), Second), EFI_SUCCESS);
  EXPECT_EQ(Unregister(Image(0), Table), EFI_SUCCESS);
}

TEST_F(DllLinkTest, UnregisterClearsTheSlotsFilledFromTheLibraryAndNoOthers) {
  ExportTable A(&kLibraryA, kThreeNames);
  ExportTable B(&kLibraryB, {"delta"});
  ASSERT_EQ(Register(Image(0), A), EFI_SUCCESS);
  ASSERT_EQ(Register(Image(1), B), EFI_SUCCESS);
  ImportRegion Region({{"alpha", &kLibraryA}, {"delta", &kLibraryB}, {"gamma", &kLibraryA}});
  ASSERT_EQ(Resolve(Image(2), Region), EFI_SUCCESS);

  EXPECT_EQ(Unregister(Image(0), A), EFI_SUCCESS);
  EXPECT_EQ(Region.Slots[0], nullptr);
  // The routine of "delta" has the same address as that of "alpha", since both are row 0 of their
  // tables. Slots must therefore be cleared by the library they were filled from, not by the value
  // they hold.
  EXPECT_EQ(Region.Slots[1], Address(0));
  EXPECT_EQ(Region.Slots[2], nullptr);
  // Withdrawing the library clears slots but does not end the import; the region still has to be
  // released by its image.
  EXPECT_EQ(Release(Image(2), Region), EFI_SUCCESS);
  EXPECT_EQ(Unregister(Image(1), B), EFI_SUCCESS);
}

TEST_F(DllLinkTest, RefusesAnImportBeyondItsCapacity) {
  std::vector<std::unique_ptr<ImportRegion>> Regions;
  for (size_t Index = 0; Index <= DLL_LINK_MAX_IMPORTERS; Index++) {
    Regions.push_back(std::make_unique<ImportRegion>(std::vector<std::pair<std::string, const EFI_GUID *>>{{"alpha", &kLibraryA}}));
    // No library is registered, so an accepted region reports EFI_NOT_FOUND and takes up an entry.
    // The one past the limit gets another status, and its slot must keep the stale value.
    EXPECT_EQ(Resolve(Image(Index), *Regions[Index]), Index < DLL_LINK_MAX_IMPORTERS ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES) << Index;
  }
  EXPECT_TRUE(SlotsAre(*Regions.back(), kStale));
  for (size_t Index = 0; Index < DLL_LINK_MAX_IMPORTERS; Index++) EXPECT_EQ(Release(Image(Index), *Regions[Index]), EFI_SUCCESS);
}

TEST_F(DllLinkTest, LogsEveryCallInOrderAndKeepsTheLatest) {
  // Each element serves as an empty region with an address of its own. Two calls for each make
  // twice as many as the log holds, so its older half is overwritten.
  UINT64 Regions[DLL_LINK_LOG_SIZE];
  // The count runs on from earlier tests, so only the difference says anything.
  const UINTN Before = gDllLinkProvider.CallCount;
  for (UINT64 &Region : Regions) {
    Link.ResolveImports(Image(0), &Region, &Region);
    Link.ReleaseImports(Image(0), &Region, &Region);
  }
  EXPECT_EQ(gDllLinkProvider.CallCount - Before, 2 * std::size(Regions));

  // The latest calls, newest first: each region's release, then its resolve.
  for (size_t Back = 0; Back < DLL_LINK_LOG_SIZE; Back++) {
    const DLL_LINK_CALL *Call = DllLinkRecentCall(&gDllLinkProvider, Back);
    // Two calls belong to each region, counted back from the last: Back 5 is odd, so it is the
    // resolve, and 5 / 2 = 2 makes it the third region from the end.
    const UINT64 *Region = &Regions[std::size(Regions) - 1 - Back / 2];
    ASSERT_NE(Call, nullptr) << Back;
    EXPECT_TRUE(Call->Operation == (Back % 2 == 0 ? DllLinkReleaseImports : DllLinkResolveImports) && Call->ImageHandle == Image(0) &&
                Call->RegionStart == Region && Call->RegionEnd == Region && Call->Status == EFI_SUCCESS)
        << Back;
  }
  EXPECT_EQ(DllLinkRecentCall(&gDllLinkProvider, DLL_LINK_LOG_SIZE), nullptr) << "older than the log holds";
}
}  // namespace
