// The memory and string routines through the table, on exact-size strings: the signed and
// unsigned byte orders, the low-8-bit and whole-int searches, sets with high bytes, and counts.
#include <algorithm>

#include "DriverFixture.h"
#include <Buffers.h>

namespace {
using namespace std::literals;
using StringTest = DriverTest;

TEST_F(StringTest, MemsetWritesTheLowByteCountTimes) {
  auto Memset = EXPORTED(memset, memset);
  struct Case {
    INT32 Value;
    size_t Count;
    unsigned char Expected;
  };
  for (const Case &C : {Case{0x141, 3, 0x41}, Case{-1, 4, 0xFF}, Case{0, 1, 0x00}, Case{0xA5, 17, 0xA5}}) {
    std::vector<unsigned char> Buffer(C.Count + 2, 0x5A);
    EXPECT_EQ(Memset(Buffer.data(), C.Value, C.Count), Buffer.data());
    for (size_t Index = 0; Index < Buffer.size(); Index++) {
      EXPECT_EQ(Buffer[Index], Index < C.Count ? C.Expected : 0x5A) << C.Value << " at " << Index;
    }
  }
  EXPECT_EQ(Memset(NoAccessPage(), 1, 0), NoAccessPage());
}

TEST_F(StringTest, MemcmpIsUnsignedAndStrcmpSigned) {
  auto Memcmp = EXPORTED(memcmp, memcmp);
  auto Strcmp = EXPORTED(strcmp, strcmp);
  struct Case {
    std::string_view First, Second;
    INT32 Memcmp;  // over the first min(length) + 1 bytes, terminator included
    INT32 Strcmp;
  };
  const Case Cases[] = {
      {"abc", "abd", -1, -1},
      {"a", "ab", -98, -98},
      {"ab", "a", 98, 98},
      {"abc", "abc", 0, 0},
      {"", "", 0, 0},
      {"\x80", "a", 0x80 - 'a', -128 - 97},  // high bytes order above ASCII, or below NUL
      {"a", "\x80", 'a' - 0x80, 97 + 128},
      {"\xFF", "", 255, -1},
      {"x\xE9", "x\x41", 0xE9 - 0x41, -23 - 0x41},
  };
  for (const Case &C : Cases) {
    auto First = CString(C.First), Second = CString(C.Second);
    size_t Count = std::min(First.size(), Second.size());
    EXPECT_EQ(Memcmp(First.data(), Second.data(), Count), C.Memcmp) << C.First << " vs " << C.Second;
    EXPECT_EQ(Strcmp(First.data(), Second.data()), C.Strcmp) << C.First << " vs " << C.Second;
  }
  EXPECT_EQ(Memcmp(NoAccessPage(), "a", 0), 0);
  EXPECT_EQ(Memcmp(NoAccessPage(), NoAccessPage(), 64), 0);
}

TEST_F(StringTest, StrchrTakesTheLowByteAndStrrchrTheWholeInt) {
  auto Strchr = EXPORTED(strchr, strchr);
  auto Strrchr = EXPORTED(strrchr, strrchr);
  struct Case {
    std::string_view Text;
    INT32 Value;
    ptrdiff_t First, Last;  // indexes, or -1 for NULL
  };
  const Case Cases[] = {
      {"a/b/c", '/', 1, 3},
      {"a/b/c", 0, 5, 5},  // the terminator
      {"", 0, 0, 0},
      {"aXa", 'a', 0, 2},
      {"abc", 'z', -1, -1},
      {"x\xE9y", 233, 1, -1},  // strrchr: 128..255 match nothing
      {"x\xE9y", -23, 1, 1},   // what a signed 0xE9 widens to
      {"x\xE9y\xE9", -23, 1, 3},
      {"abca", 'a' + 256, 0, -1},  // strchr: only the low 8 bits
      {"abc", 256, 3, -1},
  };
  for (const Case &C : Cases) {
    auto String = CString(C.Text);
    const char *First = C.First < 0 ? nullptr : &String[C.First];
    const char *Last = C.Last < 0 ? nullptr : &String[C.Last];
    EXPECT_EQ(Strchr(String.data(), C.Value), First) << C.Text << " " << C.Value;
    EXPECT_EQ(Strrchr(String.data(), C.Value), Last) << C.Text << " " << C.Value;
  }
}

TEST_F(StringTest, SpanOfMembersAndOfNonMembers) {
  auto Strspn = EXPORTED(strspn, strspn);
  auto Strcspn = EXPORTED(strcspn, strcspn);
  struct Case {
    std::string_view Text, Set;
    size_t Span, ComplementSpan;
  };
  const Case Cases[] = {
      {"abcde", "cba", 3, 0},
      {"xyz", "abc", 0, 3},
      {"abcde", "dx", 0, 3},
      {"abc", "", 0, 3},  // empty set
      {"", "abc", 0, 0},
      {"", "", 0, 0},
      {"aaaa", "a", 4, 0},  // stops at the terminator
      {"\xE9\xE9\x41", "\xE9", 2, 0},
      {"\x41\xE9", "\xE9", 0, 1},
      {"\xC1\x41", "A", 0, 1},  // 0xC1 is not 'A' with bit 7 set
      {"\x80\xFF\x01z", "\x01\xFF\x80", 3, 0},
      {"hello, world", ", ", 0, 5},
  };
  for (const Case &C : Cases) {
    auto String = CString(C.Text), Set = CString(C.Set);
    EXPECT_EQ(Strspn(String.data(), Set.data()), C.Span) << C.Text << " / " << C.Set;
    EXPECT_EQ(Strcspn(String.data(), Set.data()), C.ComplementSpan) << C.Text << " / " << C.Set;
  }
}

TEST_F(StringTest, StrncasecmpFoldsAsciiOnSignedBytes) {
  auto Strncasecmp = EXPORTED(strncasecmp, strncasecmp);
  struct Case {
    std::string_view First, Second;
    size_t Count;
    INT32 Expected;
  };
  const Case Cases[] = {
      {"a", "ab", 5, -98},
      {"ab", "a", 5, 98},
      {"ABC", "abd", 3, -1},
      {"abc", "ABD", 2, 0},
      {"Hello", "hELLO", 10, 0},
      {"abcX", "ABCY", 3, 0},  // the count ends the comparison
      {"Z", "z", 1, 0},
      {"[", "{", 1, '[' - '{'},  // neighbours of the letters are not folded
      {"@", "`", 1, '@' - '`'},
      {"\xC9", "\xE9", 1, -55 - -23},  // signed, and never folded
      {"\x80", "a", 1, -128 - 'a'},
  };
  for (const Case &C : Cases) {
    auto First = CString(C.First), Second = CString(C.Second);
    EXPECT_EQ(Strncasecmp(First.data(), Second.data(), C.Count), C.Expected)
        << C.First << " vs " << C.Second << " count " << C.Count;
  }
  EXPECT_EQ(Strncasecmp(reinterpret_cast<char *>(NoAccessPage()), "x", 0), 0);
}
}  // namespace
