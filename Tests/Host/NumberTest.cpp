// strtol and its family against the host C library's: tables of edge cases, then generated
// texts (white space, signs, prefixes, digits of every base and bytes that are none) at every
// base. long is 32-bit for importers and 64-bit here, so the 32-bit routines are compared with
// the host's 64-bit ones clamped to 32 bits as C clamps.
#include <Companion.h>
#include <gtest/gtest.h>

#include <errno.h>
#include <inttypes.h>
#include <stdlib.h>

#include <string>

#include "Generated.h"

namespace {
struct Result {
  uint64_t Value;
  ptrdiff_t Consumed;
  int Error;
  bool operator==(const Result &) const = default;
};

std::ostream &operator<<(std::ostream &Out, const Result &R) {
  return Out << "value " << R.Value << ", " << R.Consumed << " bytes, errno " << R.Error;
}

template <typename Routine>
Result Ours(Routine Convert, const std::string &Text, int Base) {
  char *End = nullptr;
  LibC::gErrno = 0;
  uint64_t Value = (uint64_t)Convert(Text.c_str(), &End, Base);
  return {Value, End - Text.c_str(), LibC::gErrno};
}

template <typename Routine>
Result Host(Routine Convert, const std::string &Text, int Base) {
  char *End = nullptr;
  errno = 0;
  uint64_t Value = (uint64_t)Convert(Text.c_str(), &End, Base);
  return {Value, End - Text.c_str(), errno};
}

// The host's 64-bit results as C gives them at 32 bits.
Result HostLong32(const std::string &Text, int Base) {
  Result R = Host(strtoll, Text, Base);
  int64_t Value = (int64_t)R.Value;
  if (R.Error == ERANGE || Value > INT32_MAX || Value < INT32_MIN) {
    bool Negative = R.Error == ERANGE ? Value < 0 : Value < INT32_MIN;
    return {(uint64_t)(int64_t)(Negative ? INT32_MIN : INT32_MAX), R.Consumed, ERANGE};
  }
  return R;
}

Result HostUnsignedLong32(const std::string &Text, int Base) {
  Result R = Host(strtoull, Text, Base);
  size_t First = Text.find_first_not_of(" \t\n\v\f\r");
  bool Negative = R.Consumed > 0 && Text[First] == '-';
  uint64_t Magnitude = Negative ? 0 - R.Value : R.Value;
  if (R.Error == ERANGE || Magnitude > UINT32_MAX) {
    return {UINT32_MAX, R.Consumed, ERANGE};
  }
  return {(uint32_t)R.Value, R.Consumed, R.Error};
}

void ExpectAll(const std::string &Text, int Base) {
  SCOPED_TRACE("\"" + Text + "\" base " + std::to_string(Base));
  EXPECT_EQ(Ours(Companion::strtoll, Text, Base), Host(strtoll, Text, Base)) << "strtoll";
  EXPECT_EQ(Ours(Companion::strtoull, Text, Base), Host(strtoull, Text, Base)) << "strtoull";
  EXPECT_EQ(Ours(Companion::strtoimax, Text, Base), Host(strtoimax, Text, Base)) << "strtoimax";
  EXPECT_EQ(Ours(Companion::strtoumax, Text, Base), Host(strtoumax, Text, Base)) << "strtoumax";
  Result Long = Ours(Companion::strtol, Text, Base);
  Long.Value = (uint64_t)(int64_t)(int32_t)Long.Value;
  EXPECT_EQ(Long, HostLong32(Text, Base)) << "strtol";
  Result Unsigned = Ours(Companion::strtoul, Text, Base);
  Unsigned.Value = (uint32_t)Unsigned.Value;
  EXPECT_EQ(Unsigned, HostUnsignedLong32(Text, Base)) << "strtoul";
}

TEST(NumberTest, EdgeCasesAsTheHostConverts) {
  const char *const Texts[] = {
      "", " ", "0", "-0", "+0", "42", "-42", "+42", " \t\n\v\f\r17", "\x1c" "5", "\xa0" "5", "+", "-", "+-1", "- 1", "--1",
      "0x", "0X", "0x1A", "0XfF", "0xg", "-0x10", "0x-1", "00x1", "010", "08", "0b101", "1_000", "12abc", "zz", "Zz9",
      "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296", "-4294967295", "-4294967296",
      "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
      "18446744073709551615", "18446744073709551616", "-18446744073709551615", "-18446744073709551616",
      "99999999999999999999999999999", "-99999999999999999999999999999", "0x7fffffff", "0x80000000", "0xffffffffffffffff",
      "0x10000000000000000", "-0x8000000000000000", "000000000000000000000000000000000000001", "1111111111111111111111111111111111111111111111111111111111111111",
      "11111111111111111111111111111111111111111111111111111111111111111", "zzzzzzzzzzzzz", "3w5e11264sgsf", "3w5e11264sgsg",
  };
  for (const char *Text : Texts) {
    for (int Base : {0, 2, 8, 10, 16, 36}) {
      ExpectAll(Text, Base);
    }
  }
}

// A base outside 0 and 2 to 36: 0, EINVAL, and the end pointer at the text (the host leaves it).
TEST(NumberTest, RefusesABaseOutsideTheRange) {
  for (int Base : {-1, 1, 37, 100, INT32_MIN}) {
    const char *Text = "123";
    char *End = nullptr;
    LibC::gErrno = 0;
    EXPECT_EQ(Companion::strtol(Text, &End, Base), 0);
    EXPECT_EQ(End, Text);
    EXPECT_EQ(LibC::gErrno, LibC::kEINVAL);
    LibC::gErrno = 0;
    EXPECT_EQ(Companion::strtoull(Text, nullptr, Base), 0u);
    EXPECT_EQ(LibC::gErrno, LibC::kEINVAL);
  }
}

TEST(NumberTest, AtoiAtolAndAtollAreStrtolInBaseTen) {
  const char *const Texts[] = {"  -123xyz", "0x10", "010", "2147483647", "-2147483648", "", "+7", "9223372036854775807", "-9223372036854775808"};
  for (const char *Text : Texts) {
    EXPECT_EQ(Companion::atoi(Text), (int32_t)HostLong32(Text, 10).Value) << Text;
    EXPECT_EQ(Companion::atol(Text), (int32_t)HostLong32(Text, 10).Value) << Text;
    EXPECT_EQ(Companion::atoll(Text), atoll(Text)) << Text;
  }
  // errno is left alone where nothing is out of range.
  LibC::gErrno = 5;
  EXPECT_EQ(Companion::strtol("  12", nullptr, 0), 12);
  EXPECT_EQ(LibC::gErrno, 5);
}

// Texts built of the pieces a number has and bytes around them, compared at a random base.
TEST(NumberTest, GeneratedTextsAsTheHostConverts) {
  Inputs In;
  const std::string Pieces[] = {" ", "\t", "\n", "\v", "\f", "\r", "+", "-", "0", "0x", "0X", "x", ".", "\x01", "\xff", "_"};
  const char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int64_t Count = Generated(1500000); Count > 0; Count--) {
    std::string Text;
    for (uint64_t Lead = In.Below(4); Lead > 0; Lead--) Text += Pieces[In.Below(std::size(Pieces))];
    int Base = In.OneIn(3) ? 0 : (int)In.Below(35) + 2;
    // Mostly digits the base has, the length around where 32 and 64 bits overflow.
    uint64_t Length = In.Below(In.OneIn(4) ? 70 : 24);
    uint64_t Alphabet = In.OneIn(8) ? 62 : (uint64_t)(Base == 0 ? 16 : Base);
    for (uint64_t At = 0; At < Length; At++) {
      Text += In.OneIn(40) ? Pieces[In.Below(std::size(Pieces))] : std::string(1, Digits[In.Below(Alphabet)]);
    }
    ExpectAll(Text, Base);
    if (HasFailure()) break;
  }
}
}  // namespace
