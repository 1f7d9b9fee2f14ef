// The character classes and tolower through the table, over every value from -1 (EOF) to 255,
// against member lists written out here, and at arguments beyond that range.
#include <cstdint>
#include <string_view>

#include "DriverFixture.h"

namespace {
using CTypeTest = DriverTest;

bool IsIn(std::string_view Members, int C) { return C >= 0 && C <= 127 && Members.find((char)C) != std::string_view::npos; }

TEST_F(CTypeTest, EachClassOverEveryValue) {
  constexpr std::string_view kDigits = "0123456789";
  constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
  const std::string kHex = std::string(kDigits) + "abcdefABCDEF";
  const std::string kAlnum = std::string(kDigits) + std::string(kUpper) + std::string(kLower);
  struct Class {
    const char *Name;
    INT32(EFIAPI *Test)(INT32);
    std::string_view Members;
  };
  const Class Classes[] = {
      {"isdigit", EXPORTED(isdigit, isdigit), kDigits},
      {"isxdigit", EXPORTED(isxdigit, isxdigit), kHex},
      {"isspace", EXPORTED(isspace, isspace), " "},  // no tab, line feed, VT, form feed or return
      {"isalnum", EXPORTED(isalnum, isalnum), kAlnum},
      {"isupper", EXPORTED(isupper, isupper), kUpper},
  };
  for (const Class &Each : Classes) {
    for (int C = -1; C <= 255; C++) {
      ASSERT_EQ(Each.Test(C), IsIn(Each.Members, C) ? 1 : 0) << Each.Name << "(" << C << ")";
    }
  }

  auto Tolower = EXPORTED(tolower, tolower);
  for (int C = -1; C <= 255; C++) {
    int Expected = IsIn(kUpper, C) ? kLower[kUpper.find((char)C)] : C;
    ASSERT_EQ(Tolower(C), Expected) << "tolower(" << C << ")";
  }
}

// No argument outside -1 to 255 is a member, not even one whose low byte is a member's (or that
// becomes one with bit 5 cleared), and tolower gives every such argument back unchanged.
TEST_F(CTypeTest, ArgumentsBeyondUnsignedCharAreNoMembers) {
  const INT32 kBeyond[] = {256, 256 + '0', 256 + '7', 256 + 'A', 256 + 'a', 256 + 'f', 256 + 'z', 256 + ' ', 0x10041,
                           0x7FFFFFE1, INT32_MAX, INT32_MIN, INT32_MIN + '0', INT32_MIN + 'A', INT32_MIN + 'a',
                           -256 + 'A', -256 + 'a', -256 + ' ', -128, -2};
  decltype(&LibC::isdigit) Classes[] = {EXPORTED(isdigit, isdigit), EXPORTED(isxdigit, isxdigit),
                                        EXPORTED(isspace, isspace), EXPORTED(isalnum, isalnum),
                                        EXPORTED(isupper, isupper)};
  auto Tolower = EXPORTED(tolower, tolower);
  for (INT32 C : kBeyond) {
    for (auto Class : Classes) EXPECT_EQ(Class(C), 0) << C;
    EXPECT_EQ(Tolower(C), C) << C;
  }
}
}  // namespace
