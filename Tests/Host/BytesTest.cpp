// The byte primitives (internal, so called directly): overlap-safe copies, fills and clears,
// unsigned comparison, scanning, string measures, and trivial cases that touch no memory.
#include <Bytes.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include <Buffers.h>

namespace {
using namespace LibC;
using namespace std::literals;

TEST(BytesTest, CopyIsSafeForOverlapBothWays) {
  struct Case {
    size_t To, From, Length;
  };
  const Case Cases[] = {
      {0, 3, 10},   // source above, overlapping
      {3, 0, 10},   // source below, overlapping: copied backward
      {0, 1, 19},   // words and a tail, source one above
      {1, 0, 19},   // source one below
      {0, 16, 16},  // apart, source above
      {16, 0, 16},  // apart, source below: its last byte lies below the destination
      {5, 21, 11},  // apart, unaligned
      {9, 2, 1},    // a single byte
  };
  for (const Case &C : Cases) {
    // Ending exactly where the higher range ends.
    std::vector<unsigned char> Buffer(std::max(C.To, C.From) + C.Length);
    std::iota(Buffer.begin(), Buffer.end(), 0x40);
    std::vector<unsigned char> Expected = Buffer;
    std::memmove(&Expected[C.To], &Expected[C.From], C.Length);
    EXPECT_EQ(CopyBytes(&Buffer[C.To], &Buffer[C.From], C.Length), &Buffer[C.To]);
    EXPECT_EQ(Buffer, Expected) << "to " << C.To << " from " << C.From << " length " << C.Length;
  }
}

TEST(BytesTest, TrivialCasesTouchNothing) {
  unsigned char *Page = NoAccessPage();
  auto Other = Bytes("x");
  EXPECT_EQ(CopyBytes(Page, Other.data(), 0), Page);
  EXPECT_EQ(CopyBytes(Other.data(), Page, 0), Other.data());
  EXPECT_EQ(CopyBytes(Page, Page, 64), Page);
  EXPECT_EQ(ZeroBytes(Page, 0), Page);
  EXPECT_EQ(CompareBytes(Page, Other.data(), 0), 0);
  EXPECT_EQ(CompareBytes(Page, Page, 64), 0);
}

TEST(BytesTest, ZeroWritesExactlyTheRange) {
  for (size_t Length : {1, 7, 8, 9, 16, 23}) {
    std::vector<unsigned char> Buffer(Length + 3, 0x5A);
    EXPECT_EQ(ZeroBytes(Buffer.data(), Length), Buffer.data());
    for (size_t Index = 0; Index < Buffer.size(); Index++) {
      ASSERT_EQ(Buffer[Index], Index < Length ? 0x00 : 0x5A) << "zero " << Length << " at " << Index;
    }
  }
}

TEST(BytesTest, CompareTakesBytesUnsigned) {
  struct Case {
    std::string_view First, Second;
    INTN Expected;
  };
  const Case Cases[] = {
      {"abc", "abd", -1},
      {"abc", "abc", 0},
      {"\x80", "\x01", 127},  // strcmp, with signed bytes, orders these the other way
      {"\xFF", "\x00"sv, 255},
      {"\x00"sv, "\xFF", -255},
      {"ab\xE9xyz", "ab\x41xyz", 0xE9 - 0x41},
      {"zzzzzzzzzb", "zzzzzzzzza", 1},
  };
  for (const Case &C : Cases) {
    auto First = Bytes(C.First), Second = Bytes(C.Second);
    EXPECT_EQ(CompareBytes(First.data(), Second.data(), First.size()), C.Expected) << C.First;
  }
  // Only the first Length pairs count.
  auto First = Bytes("abX"), Second = Bytes("abY");
  EXPECT_EQ(CompareBytes(First.data(), Second.data(), 2), 0);
}

#if __has_feature(address_sanitizer)
// Long copies and clears too are seen by AddressSanitizer: a byte read or written one past a
// buffer is reported, at the lengths where string instructions would do the work.
TEST(BytesDeathTest, LongRangesOutsideTheirBuffersAreReported) {
  for (size_t Length : {2048, 2056, 65536}) {
    std::vector<unsigned char> Short(Length - 1), Long(Length);
    EXPECT_DEATH(CopyBytes(Long.data(), Short.data(), Length), "heap-buffer-overflow") << "read, " << Length;
    EXPECT_DEATH(CopyBytes(Short.data(), Long.data(), Length), "heap-buffer-overflow") << "write, " << Length;
    EXPECT_DEATH(ZeroBytes(Short.data(), Length), "heap-buffer-overflow") << "clear, " << Length;
  }
}
#endif

}  // namespace
