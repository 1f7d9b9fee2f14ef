// The import library's strtod and strtof against the host's: the input is the text, its
// terminator the last byte of a page before one that faults, so no read past it goes unseen.
// The same bits, the same end and the same errno, for double and float. A hexadecimal number
// is judged by a model of its bits instead (glibc 2.36 rounds some below the smallest normal
// float wrongly, and misses some of their underflows): its bits as a string, rounded at the
// format's unit to nearest, ties to even.
#include <errno.h>
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include <Companion.h>

#include "FuzzDriver.h"

namespace {
GuardedPages gPage(2);

struct Expected {
  uint64_t Bits;
  bool Range;
};

// The hexadecimal number the host found at the start of Text[0..Length), rounded to a format
// of Precision bits whose normal numbers are from 2^MinExponent to below 2^(MaxExponent + 1).
Expected HexadecimalModel(std::string Text, int Precision, int64_t MinExponent, int64_t MaxExponent) {
  size_t Start = Text.find_first_not_of(" \t\n\v\f\r");
  bool Negative = Text[Start] == '-';
  size_t X = Text.find_first_of("xX");
  size_t P = Text.find_first_of("pP", X);
  int64_t Exponent = P == std::string::npos ? 0 : std::max(-10000000LL, std::min(10000000LL, std::strtoll(Text.c_str() + P + 1, nullptr, 10)));
  std::string Digits = Text.substr(X + 1, P == std::string::npos ? std::string::npos : P - X - 1);
  size_t Point = Digits.find('.');
  int64_t Before = Point == std::string::npos ? (int64_t)Digits.size() : (int64_t)Point;
  if (Point != std::string::npos) Digits.erase(Point, 1);
  std::string Bits;
  for (char Digit : Digits) {
    int Value = std::stoi(std::string(1, Digit), nullptr, 16);
    for (int Bit = 3; Bit >= 0; Bit--) Bits += (char)('0' + ((Value >> Bit) & 1));
  }
  int64_t Top = Exponent + 4 * Before - 1;  // the place of Bits[0]
  size_t First = Bits.find('1');
  uint64_t Sign = (uint64_t)Negative << (Precision == 53 ? 63 : 31);
  if (First == std::string::npos) return {Sign, false};
  Top -= (int64_t)First;
  Bits.erase(0, First);
  // Rounded at the place Unit: the bits kept, and whether it was exact.
  auto Rounded = [&](int64_t Unit, bool &Exact) {
    uint64_t Kept = 0;
    for (int64_t Place = Top; Place >= Unit; Place--) Kept = Kept * 2 + (Top - Place < (int64_t)Bits.size() && Bits[Top - Place] == '1');
    int64_t Half = Top - (Unit - 1);  // index of the bit at Unit - 1
    bool Round = Half >= 0 && Half < (int64_t)Bits.size() && Bits[Half] == '1';
    bool Sticky = Bits.find('1', Half < 0 ? 0 : Half + 1) != std::string::npos;
    Exact = !Round && !Sticky;
    return Kept + ((Round && (Sticky || (Kept & 1))) ? 1 : 0);
  };
  if (Top > MaxExponent + 1) Top = MaxExponent + 2;  // past any rounding: infinite
  if (Top < MinExponent - Precision - 2) Top = MinExponent - Precision - 2, Bits = "11";  // past any rounding: zero, inexact
  bool Exact, Ignored;
  int64_t Unit = std::max(Top, MinExponent) - (Precision - 1);
  uint64_t Significand = Rounded(Unit, Exact);
  if (Significand >> Precision) Significand >>= 1, Unit++;
  uint64_t Infinity = Sign | ((uint64_t)(2 * MaxExponent + 1) << (Precision - 1));
  if (Unit + Precision - 1 > MaxExponent) return {Infinity, true};
  bool Tiny = Top < MinExponent && !(Top == MinExponent - 1 && (Rounded(Top - (Precision - 1), Ignored) >> Precision));
  uint64_t Leading = 1ULL << (Precision - 1);
  uint64_t Biased = Significand >= Leading ? (uint64_t)(Unit + Precision - 1 + MaxExponent) : 0;
  return {Sign | (Biased << (Precision - 1)) | (Significand & (Leading - 1)), !Exact && Tiny};
}

// The number the host read is 0x or 0X and digits.
bool IsHexadecimal(const std::string &Text, size_t Length) {
  size_t At = Text.find_first_not_of(" \t\n\v\f\r");
  At += At < Length && (Text[At] == '+' || Text[At] == '-');
  return At + 2 < Length && Text[At] == '0' && (Text[At + 1] | 0x20) == 'x';
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Input, size_t Size) {
  std::string Text(reinterpret_cast<const char *>(Input), Size);
  Text = Text.substr(0, Text.find('\0'));
  if (Text.size() >= 2 * GuardedPages::kPage) return 0;
  char *Ours = reinterpret_cast<char *>(gPage.AtEnd(Text.size() + 1));
  std::memcpy(Ours, Text.c_str(), Text.size() + 1);

  char *HostEnd, *OurEnd;
  errno = 0;
  LibC::gErrno = 0;
  double Host = strtod(Text.c_str(), &HostEnd);
  Expected Want = {std::bit_cast<uint64_t>(Host), errno == ERANGE};
  double Value = Companion::strtod(Ours, &OurEnd);
  FUZZ_CHECK(OurEnd - Ours == HostEnd - Text.c_str(), "strtod \"%s\": end at %td, the host's at %td", Text.c_str(), OurEnd - Ours,
             HostEnd - Text.c_str());
  if (IsHexadecimal(Text, OurEnd - Ours)) Want = HexadecimalModel(Text.substr(0, OurEnd - Ours), 53, -1022, 1023);
  FUZZ_CHECK(std::bit_cast<uint64_t>(Value) == Want.Bits, "strtod \"%s\": %a, expected %a", Text.c_str(), Value, std::bit_cast<double>(Want.Bits));
  FUZZ_CHECK((LibC::gErrno == ERANGE) == Want.Range, "strtod \"%s\": errno %d, expected %s", Text.c_str(), LibC::gErrno, Want.Range ? "ERANGE" : "0");

  errno = 0;
  LibC::gErrno = 0;
  float HostSingle = strtof(Text.c_str(), &HostEnd);
  Want = {std::bit_cast<uint32_t>(HostSingle), errno == ERANGE};
  float Single = Companion::strtof(Ours, &OurEnd);
  FUZZ_CHECK(OurEnd - Ours == HostEnd - Text.c_str(), "strtof \"%s\": end at %td, the host's at %td", Text.c_str(), OurEnd - Ours,
             HostEnd - Text.c_str());
  if (IsHexadecimal(Text, OurEnd - Ours)) Want = HexadecimalModel(Text.substr(0, OurEnd - Ours), 24, -126, 127);
  FUZZ_CHECK(std::bit_cast<uint32_t>(Single) == Want.Bits, "strtof \"%s\": %a, expected %a", Text.c_str(), (double)Single,
             (double)std::bit_cast<float>((uint32_t)Want.Bits));
  FUZZ_CHECK((LibC::gErrno == ERANGE) == Want.Range, "strtof \"%s\": errno %d, expected %s", Text.c_str(), LibC::gErrno, Want.Range ? "ERANGE" : "0");
  return 0;
}
