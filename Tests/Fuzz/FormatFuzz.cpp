// The import library's snprintf against the host's: one conversion a call, with text around it,
// every flag, width and precision (numbers or '*') and length the two define alike, its
// argument at the importers' widths for ours and the host's for the host (a double of any bits
// for the floating-point ones, half the inputs), into a buffer of any size that ends at a
// faulting page.
#include <fuzzer/FuzzedDataProvider.h>

#include <stdio.h>

#include <cstring>
#include <string>
#include <tuple>

#include <Companion.h>

#include "FuzzDriver.h"

namespace {
constexpr size_t kLongestText = 64;
constexpr int kWidest = 300;

GuardedPages gPage(2);

// A literal run: any byte but NUL and '%'.
std::string Literal(FuzzedDataProvider &Data) {
  std::string Text = Data.ConsumeRandomLengthString(kLongestText);
  for (char &Byte : Text) {
    if (Byte == '%' || Byte == '\0') Byte = 'x';
  }
  return Text;
}

// Both calls with their own arguments; the same result and the same bytes, the terminator's
// place included.
template <typename... OurTypes, typename... HostTypes>
void Compare(const std::string &Format, size_t Size, std::tuple<OurTypes...> OurArguments, std::tuple<HostTypes...> HostArguments) {
  int Length = std::apply([&](auto... A) { return snprintf(nullptr, 0, Format.c_str(), A...); }, HostArguments);
  FUZZ_CHECK(Length >= 0, "the host refused \"%s\"", Format.c_str());
  Size = Size % ((size_t)Length + 3);
  std::string Host(Size + 1, '\x5A');
  char *Ours = reinterpret_cast<char *>(gPage.AtEnd(Size));
  std::fill_n(Ours, Size, '\x5A');
  std::apply([&](auto... A) { return snprintf(Host.data(), Size, Format.c_str(), A...); }, HostArguments);
  int OurLength = std::apply([&](auto... A) { return Companion::snprintf(Ours, Size, Format.c_str(), A...); }, OurArguments);
  FUZZ_CHECK(OurLength == Length, "\"%s\" into %zu: %d, the host %d", Format.c_str(), Size, OurLength, Length);
  FUZZ_CHECK(std::string(Ours, Size) == Host.substr(0, Size), "\"%s\" into %zu: \"%s\", the host \"%s\"", Format.c_str(), Size,
             std::string(Ours, Size).c_str(), Host.substr(0, Size).c_str());
}
}  // namespace

#pragma clang diagnostic ignored "-Wformat-nonliteral"
#pragma clang diagnostic ignored "-Wformat-security"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Input, size_t Size) {
  FuzzedDataProvider Data(Input, Size);
  const char Conversion = Data.ConsumeBool() ? "fFeEgGaA"[Data.ConsumeIntegralInRange(0, 7)] : "diuoxXcsp%"[Data.ConsumeIntegralInRange(0, 9)];
  bool Float = std::string("fFeEgGaA").find(Conversion) != std::string::npos;
  bool Integer = std::string("diuoxX").find(Conversion) != std::string::npos;
  bool Signed = Conversion == 'd' || Conversion == 'i' || Float;
  std::string Format = Literal(Data) + "%";

  if (Conversion != '%') {
    // Flags as C defines them for the conversion: '0' for numbers, '+' and ' ' signed, '#' o x X.
    for (int Flag = Data.ConsumeIntegralInRange(0, 4); Flag > 0; Flag--) {
      char Candidate = "-0+ #"[Data.ConsumeIntegralInRange(0, 4)];
      if ((Candidate == '0' && !Integer && !Float) || ((Candidate == '+' || Candidate == ' ') && !Signed) ||
          (Candidate == '#' && !Float && std::string("oxX").find(Conversion) == std::string::npos)) {
        continue;
      }
      Format += Candidate;
    }
  }

  int StarWidth = 0, StarPrecision = 0;
  bool HasStarWidth = false, HasStarPrecision = false, HasPrecision = false;
  if (Conversion != '%') {
    switch (Data.ConsumeIntegralInRange(0, 2)) {
      case 1: Format += std::to_string(Data.ConsumeIntegralInRange(1, kWidest)); break;
      case 2: Format += '*', HasStarWidth = true, StarWidth = Data.ConsumeIntegralInRange(-kWidest, kWidest); break;
    }
    // No precision for %c or %p, where C leaves it undefined.
    if (Conversion != 'c' && Conversion != 'p') {
      switch (Data.ConsumeIntegralInRange(0, 3)) {
        case 1: Format += "." + std::to_string(Data.ConsumeIntegralInRange(0, Float ? 1100 : kWidest)), HasPrecision = true; break;
        case 2: Format += ".", HasPrecision = true; break;
        case 3: Format += ".*", HasStarPrecision = HasPrecision = true, StarPrecision = Data.ConsumeIntegralInRange(-5, kWidest); break;
      }
    }
  }

  static const char *const kLengths[] = {"", "hh", "h", "l", "ll", "z", "j", "t"};
  const char *Length = Integer ? kLengths[Data.ConsumeIntegralInRange(0, 7)] : "";
  Format += Length;
  Format += Conversion;
  Format += Literal(Data);
  size_t BufferSize = Data.ConsumeIntegralInRange<size_t>(0, 2 * GuardedPages::kPage - 1);
  std::string Text = Literal(Data);
  bool Null = Data.ConsumeIntegralInRange(0, 7) == 0 && !HasPrecision;  // NULL's text is cut differently
  UINT64 Value = Data.ConsumeIntegral<UINT64>();

  // The leading '*' arguments, then the value, as each side reads it.
  auto Leading = [&](auto Ours, auto Host) {
    if (HasStarWidth && HasStarPrecision) {
      Compare(Format, BufferSize, std::tuple(StarWidth, StarPrecision, Ours), std::tuple(StarWidth, StarPrecision, Host));
    } else if (HasStarWidth || HasStarPrecision) {
      int Star = HasStarWidth ? StarWidth : StarPrecision;
      Compare(Format, BufferSize, std::tuple(Star, Ours), std::tuple(Star, Host));
    } else {
      Compare(Format, BufferSize, std::tuple(Ours), std::tuple(Host));
    }
  };
  std::string L = Length;
  if (Float) {
    // Often few significant bits, which makes ties of digits: 2.5 at %.0f, 0x1.08p0 at %.1a.
    uint64_t Bits = Value & (Data.ConsumeBool() ? ~0ULL << Data.ConsumeIntegralInRange(0, 52) : ~0ULL);
    double Number;
    std::memcpy(&Number, &Bits, sizeof Number);
    Leading(Number, Number);
  } else if (Conversion == 's') {
    Leading(Null ? (const char *)nullptr : Text.c_str(), Null ? (const char *)nullptr : Text.c_str());
  } else if (Conversion == 'p') {
    Leading((void *)(Null ? 0 : Value), (void *)(Null ? 0 : Value));
  } else if (Conversion == 'c') {
    Leading((int)(INT32)Value, (int)(INT32)Value);
  } else if (Conversion == '%') {
    Compare(Format, BufferSize, std::tuple(0), std::tuple(0));
  } else if (L == "l") {
    // long: 32-bit for importers, 64-bit for the host.
    if (Signed) {
      Leading((INT32)Value, (long)(INT32)Value);
    } else {
      Leading((UINT32)Value, (unsigned long)(UINT32)Value);
    }
  } else if (L == "ll" || L == "z" || L == "j" || L == "t") {
    Leading((long long)Value, (long long)Value);
  } else {
    Leading((int)(INT32)Value, (int)(INT32)Value);
  }
  return 0;
}
