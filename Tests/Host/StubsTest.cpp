// The error cell and the fixed-result stubs, called through the export table.
#include "DriverFixture.h"

namespace {
using StubsTest = DriverTest;

// ErrnoLocation must hand back one fixed address, because the cell cleared and read through it
// below has to be the one the stubs write.
TEST_F(StubsTest, FailingStubSetsEinvalThroughBothNames) {
  auto ErrnoLocation = EXPORTED(__errno_location, ErrnoLocation);
  INT32 *Cell = ErrnoLocation();
  ASSERT_NE(Cell, nullptr);
  EXPECT_EQ(ErrnoLocation(), Cell);

  // The cell is cleared for each name, so the 22 left by the first call cannot pass for the
  // second's.
  for (const char *Name : {"abort", "stat"}) {
    *Cell = 0;
    // A 64-bit return type makes the upper half count as well: a -1 sign-extended to 64 bits would
    // be 0xFFFFFFFFFFFFFFFF and fail.
    auto Stub = Exported<UINT64(EFIAPI *)(const char *, void *)>(Name);
    UINT8 Record[144];
    // The filler is not zero, so a stub that merely cleared the record would be caught too.
    std::memset(Record, 0x5A, sizeof Record);
    EXPECT_EQ(Stub("/some/path", Record), 0xFFFFFFFFu) << Name << ": -1 as a 32-bit int";
    EXPECT_EQ(*Cell, 22) << Name;
    for (UINT8 Byte : Record) ASSERT_EQ(Byte, 0x5A) << Name << " wrote the record";
  }
}

TEST_F(StubsTest, ZeroAndNullResults) {
  // Each stub called with plausible arguments; the whole 64-bit result must be zero.
  char Text[] = "123";
  // Points at the 2, where no parse of 123 would leave it: a real strtol stores Text + 3, or Text
  // when it finds no digits.
  char *End = Text + 1;
  int Assigned = 7;
  INT32 *Cell = EXPORTED(__errno_location, ErrnoLocation)();
  *Cell = 0;
  // The calls run here, while the table is built, so the checks after the loop cover the side
  // effects of them all.
  const std::pair<const char *, UINT64> Cases[] = {
      {"fclose", Exported<UINT64(EFIAPI *)(void *)>("fclose")(Text)},
      {"fopen", Exported<UINT64(EFIAPI *)(const char *, const char *)>("fopen")("a.txt", "r")},
      {"fread", Exported<UINT64(EFIAPI *)(void *, UINT64, UINT64, void *)>("fread")(Text, 1, 3, Text)},
      {"fwrite", Exported<UINT64(EFIAPI *)(const void *, UINT64, UINT64, void *)>("fwrite")(Text, 1, 3, Text)},
      {"getenv", Exported<UINT64(EFIAPI *)(const char *)>("getenv")("PATH")},
      {"secure_getenv", Exported<UINT64(EFIAPI *)(const char *)>("secure_getenv")("HOME")},
      {"getuid", Exported<UINT64(EFIAPI *)()>("getuid")()},
      {"geteuid", Exported<UINT64(EFIAPI *)()>("geteuid")()},
      {"getgid", Exported<UINT64(EFIAPI *)()>("getgid")()},
      {"getegid", Exported<UINT64(EFIAPI *)()>("getegid")()},
      {"getpid", Exported<UINT64(EFIAPI *)()>("getpid")()},
      {"printf", Exported<UINT64(EFIAPI *)(const char *, ...)>("printf")("%d %s\n", 42, "x")},
      {"sscanf", Exported<UINT64(EFIAPI *)(const char *, const char *, ...)>("sscanf")("42", "%d", &Assigned)},
      {"strerror", Exported<UINT64(EFIAPI *)(int)>("strerror")(22)},
      {"strtol", Exported<UINT64(EFIAPI *)(const char *, char **, int)>("strtol")(Text, &End, 10)},
      {"strtoul", Exported<UINT64(EFIAPI *)(const char *, char **, int)>("strtoul")(Text, &End, 10)},
  };
  for (const auto &[Name, Result] : Cases) EXPECT_EQ(Result, 0u) << Name;
  EXPECT_EQ(Assigned, 7) << "sscanf assigned";
  EXPECT_EQ(End, Text + 1) << "strtol/strtoul wrote the end pointer";
  EXPECT_EQ(*Cell, 0) << "only the failing stub sets errno";
}
}  // namespace
