// The import library's sscanf against glibc's: a format of literals, white space and
// conversions (with '*', widths and lengths) that both read alike, over any input bytes placed
// against a page that faults, so that no read past the terminator goes unseen. The same count
// and the same bytes in every field.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstring>
#include <string>

#include <Companion.h>
#include <HostScan.h>

#include "FuzzDriver.h"

namespace {
constexpr size_t kFields = 6;
constexpr size_t kLongestInput = 200;

GuardedPages gPage(2);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzedDataProvider Provider(Data, Size);
  std::string Ours, Host;  // the format as importers and as the host spell it (%ld, %Lf)
  for (size_t Part = Provider.ConsumeIntegralInRange<size_t>(1, kFields); Part > 0; Part--) {
    if (Provider.ConsumeBool()) {
      std::string Literal(1, " \t\n:,=-+.x0e%"[Provider.ConsumeIntegralInRange(0, 12)]);
      if (Literal == "%") Literal = "%%";
      Ours += Literal, Host += Literal;
      continue;
    }
    static const char *const kConversions[] = {"d", "i", "u", "o", "x", "X", "p", "n", "c", "s", "[a-z]", "[^,]", "[]-]",
                                               "e", "f", "g", "a", "E", "G", "A"};
    std::string Conversion = kConversions[Provider.ConsumeIntegralInRange<size_t>(0, std::size(kConversions) - 1)];
    std::string Spec = "%";
    if (Conversion != "n" && Provider.ConsumeBool()) Spec += '*';
    if (Conversion != "n" && Provider.ConsumeBool()) Spec += std::to_string(Provider.ConsumeIntegralInRange(1, 40));
    std::string OurLength, HostLength;
    if (std::strchr("diuoxXn", Conversion[0])) {
      static const char *const kLengths[] = {"", "hh", "h", "l", "ll", "z", "j", "t"};
      OurLength = kLengths[Provider.ConsumeIntegralInRange(0, 7)];
      HostLength = OurLength == "l" ? "" : OurLength;  // long is 32-bit for importers
    } else if (std::strchr("efgaEGA", Conversion[0])) {
      static const char *const kFloatLengths[] = {"", "l", "L"};
      OurLength = kFloatLengths[Provider.ConsumeIntegralInRange(0, 2)];
      HostLength = OurLength == "L" ? "l" : OurLength;  // long double is double for importers
    }
    Ours += Spec + OurLength + Conversion;
    Host += Spec + HostLength + Conversion;
  }
  std::string Input = Provider.ConsumeRandomLengthString(kLongestInput);

  char *Placed = reinterpret_cast<char *>(gPage.AtEnd(Input.size() + 1));
  std::memcpy(Placed, Input.c_str(), Input.size() + 1);
  std::array<std::array<unsigned char, kLongestInput + 8>, kFields> OurFields, HostFields;
  for (auto &Field : OurFields) Field.fill(0x5A);
  for (auto &Field : HostFields) Field.fill(0x5A);
  int Count = HostSscanf(Input.c_str(), Host.c_str(), HostFields[0].data(), HostFields[1].data(), HostFields[2].data(),
                         HostFields[3].data(), HostFields[4].data(), HostFields[5].data());
  int OurCount = Companion::sscanf(Placed, Ours.c_str(), OurFields[0].data(), OurFields[1].data(), OurFields[2].data(),
                                   OurFields[3].data(), OurFields[4].data(), OurFields[5].data());
  FUZZ_CHECK(OurCount == Count, "sscanf (\"%s\", \"%s\"): %d, the host %d", Input.c_str(), Ours.c_str(), OurCount, Count);
  for (size_t Field = 0; Field < kFields; Field++) {
    FUZZ_CHECK(OurFields[Field] == HostFields[Field], "sscanf (\"%s\", \"%s\"): field %zu differs", Input.c_str(), Ours.c_str(), Field);
  }
  return 0;
}
