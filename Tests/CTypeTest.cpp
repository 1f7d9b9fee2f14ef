// The character classes and tolower through the table, over every value from -1 (EOF) to 255,
// against member lists written out here.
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
}  // namespace
