// strtod, strtof and atof against the host's: a table of edge cases (the ends of the ranges,
// ties, inf and nan with payloads, hexadecimal, texts that stop early), then generated texts:
// random digits and exponents, exact halfway points between two doubles and their neighbours,
// long texts, and every double printed with %.17g and %a. The same bits, end and errno; where
// the host is wrong, the compiler's own conversion of an exact constant.
#include <Companion.h>
#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Generated.h"

namespace {
// Every kind of number or near-number a text can hold.
const char *const kTexts[] = {
    "", " ", "+", "-", ".", "-.", "e5", "1.82", "0", "-0", "+0.0e0", "  \t\n\v\f\r+12.5e+3x", "1e", "1e+", "1e-x", "1.e1", ".5",
    "-.5e-1", "00000000000000000000001.5", "1.2.3", "1e5e5", "0.1", "9007199254740993", "9007199254740992.5", "1e23",
    "123456789012345678901234567890", "8.98846567431158e307", "1.7976931348623157e308", "1.7976931348623158e308",
    "1.797693134862315807e308", "1.7976931348623159e308", "1e309", "1e400", "-1e99999999999999999999", "2.2250738585072014e-308",
    "2.2250738585072011e-308", "2.2250738585072013e-308", "2.22507385850720138e-308", "1e-310", "1e-320", "4.9406564584124654e-324",
    "2.4703282292062327e-324", "2.4703282292062328e-324", "2.4703282292062329e-324", "1e-400", "0e999999", "0.0000e-99999999999",
    "3.4028235e38", "3.4028236e38", "3.40282357e38", "1e39", "1.1754943e-38", "1.17549435e-38", "1.1754942e-38", "1.5e-45",
    "7e-46", "7.1e-46", "1e-46",
    "0x", "0X", "0x.", "0x.p1", "0xg", "0x1p", "0x1p+", "0x1.8p3", "0X.8P1", "-0x1.fffffffffffffp1023", "0x1.fffffffffffff8p1023",
    "0x1p-1074", "0x1p-1075", "0x1.8p-1075", "0x1.fffffffffffff8p-1023", "0x1.ffffffffffffffp-1023", "0x0p99999", "0x1p99999999999",
    "0x123456789abcdef0123456789p-50", "0x.000000000000000000001p0", "0x1.000000000000080000000001p0", "0x1.00000000000008p0",
    "0x1.00000000000018p0", "0x1.fffffep127", "0x1.ffffffp127",
    "inf", "INF", "-Infinity", "infinit", "infx", "infinityx", "nan", "-nan", "NaN(_)", "nan(", "nan()", "nan(abc)", "nan(a-b)",
    "nan(123)", "nan(0x10)", "nan(012)", "nan(0b1)", "nan(12abc)", "nan(0x8000000000000)", "nan(0xfffffffffffffffff)", "nan(44444444444444444444440xA1)", "nan(99999999999999999999", "nanx", "in",
};

void ExpectAsTheHost(const std::string &Text) {
  char *HostEnd, *OurEnd;
  errno = 0;
  LibC::gErrno = 0;
  double Host = strtod(Text.c_str(), &HostEnd);
  int HostError = errno;
  double Ours = Companion::strtod(Text.c_str(), &OurEnd);
  ASSERT_EQ(std::bit_cast<uint64_t>(Ours), std::bit_cast<uint64_t>(Host)) << "strtod \"" << Text << "\"";
  ASSERT_EQ(OurEnd, HostEnd) << "strtod \"" << Text << "\"";
  ASSERT_EQ(LibC::gErrno, HostError) << "strtod \"" << Text << "\"";
  errno = 0;
  LibC::gErrno = 0;
  float HostSingle = strtof(Text.c_str(), &HostEnd);
  HostError = errno;
  float OurSingle = Companion::strtof(Text.c_str(), &OurEnd);
  ASSERT_EQ(std::bit_cast<uint32_t>(OurSingle), std::bit_cast<uint32_t>(HostSingle)) << "strtof \"" << Text << "\"";
  ASSERT_EQ(OurEnd, HostEnd) << "strtof \"" << Text << "\"";
  ASSERT_EQ(LibC::gErrno, HostError) << "strtof \"" << Text << "\"";
}

// The exact decimal of the point halfway between a double and the next one up (a long double
// holds it exactly), and that point nudged either way in its last digit or far past it.
std::string Halfway(uint64_t Bits, int Nudge) {
  double Low = std::bit_cast<double>(Bits), High = std::nextafter(Low, INFINITY);
  char Text[1200];
  snprintf(Text, sizeof Text, "%.1000Le", ((long double)Low + (long double)High) / 2);
  std::string Result = Text;
  size_t Exponent = Result.find('e');
  size_t Last = Result.find_last_not_of('0', Exponent - 1);
  Result.erase(Last + 1, Exponent - Last - 1);
  if (Nudge > 0) Result.insert(Result.find('e'), "000000000000000000001");
  if (Nudge < 0) {
    // One less in the last digit, borrowing through zeros.
    size_t At = Result.find('e') - 1;
    while (Result[At] == '0' || Result[At] == '.') {
      if (Result[At] == '0') Result[At] = '9';
      At--;
    }
    Result[At]--;
  }
  return Result;
}

TEST(StrtodTest, EdgeCasesAsTheHostReadsThem) {
  for (const char *Text : kTexts) {
    ExpectAsTheHost(Text);
  }
  // More digits than are held: the tail decides only whether the value is past a tie.
  std::string Long = "1." + std::string(1000, '0') + "1";
  ExpectAsTheHost(Long);
  ExpectAsTheHost("0x1.00000000000008" + std::string(1000, '0') + "1p0");
  ExpectAsTheHost(std::string(400, '9') + "e-100");
  // Ties, and a nonzero digit far past them: a long way after the digits held.
  for (uint64_t Bits : {std::bit_cast<uint64_t>(1.0), std::bit_cast<uint64_t>(0x1.0000000000001p0), uint64_t{0x000FFFFFFFFFFFFF}, uint64_t{2}}) {
    std::string Tie = Halfway(Bits, 0);
    ExpectAsTheHost(Tie);
    ExpectAsTheHost(Tie.insert(Tie.find('e'), std::string(900, '0') + "1"));
  }
  ExpectAsTheHost("0." + std::string(330, '0') + "24703282292062327208828439643411068618252990130716238221279284125033775364" +
                  std::string(700, '5') + "e10");
}

// Hexadecimal texts below the smallest normal float, where glibc 2.36's strtof is no oracle: it
// rounds 0x1.999b33p-127 down (0x006666cc) and sets no ERANGE for the inexact
// 0x1.9f8f85p-127. These doubles are exact, so the compiler's conversion to float is the
// correctly rounded one.
TEST(StrtodTest, HexadecimalFloatsBelowTheNormalRangeRoundToNearest) {
  const struct {
    const char *Text;
    double Exact;
  } Cases[] = {{"0x1.999b33p-127", 0x1.999b33p-127}, {"0x.000000000000000000000000000000033f1f0a", 0x1.9f8f85p-127},
               {"0x1.9f8f85p-127", 0x1.9f8f85p-127}, {"-0x3.3336660p-128", -0x1.999b33p-127}};
  for (const auto &Case : Cases) {
    LibC::gErrno = 0;
    EXPECT_EQ(std::bit_cast<uint32_t>(Companion::strtof(Case.Text, nullptr)), std::bit_cast<uint32_t>((float)Case.Exact)) << Case.Text;
    EXPECT_EQ(LibC::gErrno, ERANGE) << Case.Text;
  }
}

TEST(StrtodTest, AtofIsStrtodAndEndMayBeNull) {
  for (const char *Text : {"1.82", " -4e-3abc", "inf", "", "0x1p4"}) {
    EXPECT_EQ(std::bit_cast<uint64_t>(Companion::atof(Text)), std::bit_cast<uint64_t>(atof(Text))) << Text;
    EXPECT_EQ(std::bit_cast<uint64_t>(Companion::strtod(Text, nullptr)), std::bit_cast<uint64_t>(atof(Text))) << Text;
  }
  LibC::gErrno = 5;
  Companion::strtod("1.5", nullptr);
  EXPECT_EQ(LibC::gErrno, 5) << "errno written without a range error";
}

TEST(StrtodTest, GeneratedTextsAsTheHostReadsThem) {
  Inputs In;
  for (int64_t Count = Generated(1000000); Count > 0; Count--) {
    std::string Text = In.OneIn(2) ? "-" : "";
    uint64_t Bits = In.Bits();
    switch (In.Below(10)) {
      case 0:
      case 1:
      case 2: {  // random digits, a point among them, a random exponent
        uint64_t Digits = 1 + In.Below(25), Point = In.Below(Digits + 1);
        for (uint64_t At = 0; At < Digits; At++) {
          if (At == Point) Text += '.';
          Text += (char)('0' + In.Below(10));
        }
        Text += "e" + std::to_string((int64_t)In.Below(700) - 350);
        break;
      }
      case 3:  // halfway between two doubles, normal or subnormal, and beside it
        Text += Halfway((Bits >> 1) % (In.OneIn(4) ? 0x0010000000000000ULL : 0x7FEFFFFFFFFFFFFFULL), (int)In.Below(3) - 1);
        break;
      case 4:
      case 5:
      case 6: {  // any double as %.17g or %a prints it, floats' range too
        char Printed[64];
        double Value = std::bit_cast<double>(Bits);
        if (In.OneIn(4)) Value = (double)std::bit_cast<float>((uint32_t)Bits);
        snprintf(Printed, sizeof Printed, In.OneIn(2) ? "%.17g" : In.OneIn(2) ? "%a" : "%.9g", Value);
        Text = Printed;
        break;
      }
      case 7:  // halfway between two floats
        Text += Halfway(std::bit_cast<uint64_t>((double)std::bit_cast<float>((uint32_t)(Bits % 0x7F7FFFFF))), 0);
        break;
      default: {  // long texts, small exponents
        for (uint64_t Digits = 1 + In.Below(60); Digits > 0; Digits--) Text += (char)('0' + In.Below(10));
        Text += "e" + std::to_string((int64_t)In.Below(80) - 40);
        break;
      }
    }
    ExpectAsTheHost(Text);
    if (HasFatalFailure()) return;
  }
}
}  // namespace
