// The registered export table as the linkage protocol sees it: layout, order, packed names.
#include <cstring>
#include <set>
#include <string>

#include "DriverFixture.h"

namespace {
using ExportTableTest = DriverTest;

constexpr UINT8 kLibraryGuidBytes[16] = {0x22, 0xF9, 0xAD, 0x35, 0xF2, 0x65, 0x76, 0x4C,
                                         0x92, 0x77, 0x98, 0x01, 0xD6, 0x8F, 0x4A, 0x87};

// The names importing images are built against, in table order; stated here, not taken from the
// lists that build the table.
constexpr const char *kExpectedNames[] = {
    "__errno_location", "abort", "fclose", "fopen", "fread", "free",
    "fwrite", "getegid", "getenv", "geteuid", "getgid", "getpid",
    "gettimeofday", "getuid", "gmtime", "inet_pton", "isalnum", "isdigit",
    "isspace", "isupper", "isxdigit", "malloc", "memcmp", "memset",
    "printf", "qsort", "realloc", "secure_getenv", "sscanf", "stat",
    "strchr", "strcmp", "strcspn", "strerror", "strncasecmp", "strrchr",
    "strspn", "strtol", "strtoul", "time", "tolower",
};
constexpr size_t kExpectedRows = sizeof(kExpectedNames) / sizeof(kExpectedNames[0]);
constexpr const char *kAgainstTheList = "against kExpectedNames in Tests/Host/ExportTableTest.cpp";

// Where Name stands in the list.
size_t ExpectedRow(const char *Name) {
  size_t Row = 0;
  while (Row < kExpectedRows && std::strcmp(kExpectedNames[Row], Name) != 0) Row++;
  return Row;
}

TEST_F(ExportTableTest, HeaderSizeAndGuid) {
  auto *Table = static_cast<const DLL_EXPORT_TABLE *>(Registration.Start);
  EXPECT_EQ(Table->TableSize, 16 + 16 * kExpectedRows) << kAgainstTheList;
  EXPECT_EQ(static_cast<const UINT8 *>(Registration.End), static_cast<const UINT8 *>(Registration.Start) + Table->TableSize);
  EXPECT_EQ(std::memcmp(Table->LibraryGuid, kLibraryGuidBytes, 16), 0);
}

TEST_F(ExportTableTest, RowsAreSortedUniqueAndNamesPackedAfterTheTable) {
  size_t Count;
  const DLL_EXPORT_ENTRY *Rows = RegisteredRows(Registration, &Count);
  ASSERT_EQ(Count, kExpectedRows) << kAgainstTheList;
  for (size_t Index = 0; Index < Count; Index++) EXPECT_STREQ(Rows[Index].Name, kExpectedNames[Index]) << "row " << Index << " " << kAgainstTheList;
  // The first name starts where the region ends; each next one right after its predecessor's NUL.
  const char *Expected = static_cast<const char *>(Registration.End);
  for (size_t Index = 0; Index < Count; Index++) {
    EXPECT_EQ(Rows[Index].Name, Expected) << "row " << Index;
    Expected = Rows[Index].Name + std::strlen(Rows[Index].Name) + 1;
    EXPECT_NE(Rows[Index].Function, nullptr);
    if (Index > 0) EXPECT_LT(std::strcmp(Rows[Index - 1].Name, Rows[Index].Name), 0) << Rows[Index].Name;
  }
}

// Every group's rows present: the table importing images were built against.
TEST_F(ExportTableTest, TheFullTable) {
  size_t Count;
  const DLL_EXPORT_ENTRY *Rows = RegisteredRows(Registration, &Count);
  ASSERT_EQ(Count, kExpectedRows) << kAgainstTheList;
  // The size importers were built against: 16 + 16 bytes a row of the list.
  EXPECT_EQ(static_cast<const DLL_EXPORT_TABLE *>(Registration.Start)->TableSize, 16 + 16 * kExpectedRows) << kAgainstTheList;
  EXPECT_STREQ(Rows[0].Name, "__errno_location");
  EXPECT_STREQ(Rows[Count - 1].Name, "tolower");
  EXPECT_STREQ(Rows[1].Name, "abort");
  const size_t Stat = ExpectedRow("stat");
  ASSERT_LT(Stat, Count) << "stat " << kAgainstTheList;
  EXPECT_STREQ(Rows[Stat].Name, "stat");
  EXPECT_EQ(Rows[1].Function, Rows[Stat].Function);
}

TEST_F(ExportTableTest, AbortAndStatShareOneRoutine) {
  ASSERT_NE(Row("abort"), nullptr);
  ASSERT_NE(Row("stat"), nullptr);
  EXPECT_EQ(Row("abort")->Function, Row("stat")->Function);
  std::set<DLL_EXPORT_FUNCTION> Distinct;
  size_t Count;
  const DLL_EXPORT_ENTRY *Rows = RegisteredRows(Registration, &Count);
  for (size_t Index = 0; Index < Count; Index++) Distinct.insert(Rows[Index].Function);
  EXPECT_EQ(Distinct.size(), Count - 1);  // that is the only sharing
}

//
// Every row a host test reaches: after a run of all the tests of this program, each name of the
// table was looked up by one of them (EXPORTED, or Exported by name). A run of some of the
// tests, as ctest makes one test a run, checks nothing; ctest runs them all once for this.
//
class EveryExportLookedUp : public testing::Environment {
 public:
  void TearDown() override {
    if (std::string(GTEST_FLAG_GET(filter)) != "*") return;
    FakeFirmware &Firmware = FakeFirmware::Get();
    LinkCall Registration;
    ASSERT_TRUE(Firmware.StartDriver(&Registration));
    size_t Count;
    const DLL_EXPORT_ENTRY *Rows = RegisteredRows(Registration, &Count);
    for (size_t Index = 0; Index < Count; Index++) {
      if (Firmware.LookedUp.count(Rows[Index].Name) == 0)
        ADD_FAILURE() << Rows[Index].Name << ": no host test calls it through the table (EXPORTED (" << Rows[Index].Name << ", Routine) in Tests/Host/)";
    }
    Firmware.Reset();
  }
};
testing::Environment *const gEveryExportLookedUp = testing::AddGlobalTestEnvironment(new EveryExportLookedUp);
}  // namespace
