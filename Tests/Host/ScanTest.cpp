// sscanf and vsscanf against the host's: every case's fields stored into buffers of a pattern,
// compared byte for byte with the result. The host reads %ld as 64 bits and %Lf as a long
// double, importers 32 bits and a double, so its format says %d and %lf there. A table of
// cases for each conversion and the edges C leaves to the library, then generated formats
// (literals, white space, conversions with * and widths and lengths) over generated inputs.
#include <Companion.h>
#include <HostScan.h>
#include <gtest/gtest.h>

#include <stdio.h>

#include <array>
#include <cstring>
#include <string>

#include "Generated.h"

namespace {
// Each call passes all eight buffers whatever the format asks for, since C ignores surplus scanf
// arguments. A format here must not assign more than eight fields: the generated ones reach five
// at most, four conversions and the closing %n.
constexpr size_t kFields = 8;
using Buffers = std::array<std::array<unsigned char, 72>, kFields>;

// The host's spelling of an importer's format.
std::string HostFormat(const std::string &Format) {
  std::string Host;
  for (size_t At = 0; At < Format.size(); At++) {
    // Drops a lone l before an integer conversion, so "%ld" becomes "%d" and both sides store 32
    // bits. In "%lld" the first l is followed by another l and the second is preceded by one, so
    // both stay, and "%lf" stays because f is not in the list. Literal text goes through the same
    // test, so a format must not hold "ld" or the like outside a conversion.
    bool Long = Format[At] == 'l' && At + 1 < Format.size() && std::strchr("diouxXn", Format[At + 1]) && (At == 0 || Format[At - 1] != 'l');
    if (Long) continue;
    Host += Format[At] == 'L' ? 'l' : Format[At];
  }
  return Host;
}

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
#pragma clang diagnostic ignored "-Wformat-security"
void ExpectAsTheHost(const std::string &Input, const std::string &Format) {
  Buffers Ours, Host;
  // Both sides start from the same pattern, so a byte that neither writes compares equal, while a
  // store that is too wide, too narrow or made to an unassigned field shows as a difference.
  for (auto &Field : Ours) Field.fill(0x5A);
  for (auto &Field : Host) Field.fill(0x5A);
  int Count = HostSscanf(Input.c_str(), HostFormat(Format).c_str(), Host[0].data(), Host[1].data(), Host[2].data(), Host[3].data(), Host[4].data(),
                       Host[5].data(), Host[6].data(), Host[7].data());
  int OurCount = Companion::sscanf(Input.c_str(), Format.c_str(), Ours[0].data(), Ours[1].data(), Ours[2].data(), Ours[3].data(),
                                   Ours[4].data(), Ours[5].data(), Ours[6].data(), Ours[7].data());
  // The assertion returns from this function only, so a caller that wants to stop has to ask for
  // the failure itself.
  ASSERT_EQ(OurCount, Count) << "sscanf (\"" << Input << "\", \"" << Format << "\")";
  for (size_t Field = 0; Field < kFields; Field++) {
    ASSERT_EQ(Ours[Field], Host[Field]) << "field " << Field << " of sscanf (\"" << Input << "\", \"" << Format << "\")";
  }
}
#pragma clang diagnostic pop

// The return value leaves %n out of its count, so the trailing %n in many rows is what shows where
// scanning stopped. A width counts the prefix too: "0x12" under "%3x%n" reads "0x1", storing 1 and
// then 3.
TEST(ScanTest, EachConversionAndItsEdgesAsTheHostReads) {
  const struct {
    const char *Input, *Format;
  } Cases[] = {
      {"1.82", "%lg"}, {"42", "%d"}, {"12 34", "%d %d"}, {"1  \n2", "%d %d%n"}, {"-17", "%i"}, {"0x1A", "%i%n"}, {"017", "%i%n"},
      {"08", "%i%n"}, {"-0", "%u%n"}, {"-1", "%u"}, {"4294967296", "%u"}, {"99999999999", "%d%n"}, {"300", "%hhd%n"},
      {"70000", "%hd"}, {"-129", "%hhi"}, {"18446744073709551616", "%lld%n"}, {"-9999999999999999999", "%lld%n"},
      {"18446744073709551616", "%llu%n"}, {"-1", "%llu"}, {"2147483648", "%ld"}, {"-5", "%zd"}, {"77", "%jo"}, {"ff", "%tx"},
      {"0xg", "%x%n"}, {"0x", "%i%n"}, {"0x12", "%2x%n"}, {"0x12", "%3x%n"}, {"-0x12", "%3x%n"}, {"12", "%1d%n"}, {" 12", "%2d%n"},
      {"-12", "%1d%n"}, {"-", "%d%n"}, {"+", "%u%n"}, {"x", "%d"}, {"0x7fff1234", "%p"}, {"deadBEEF", "%X"}, {"777", "%o"},
      {"", "%d"}, {"   ", "%d"}, {"", "%n%d"}, {"abc", "abc%d"}, {"abc", "abc%n"}, {"ab", "a b%n"}, {"a b", "ab%n"}, {" x", "x%n"},
      {"12", "%*d%n"}, {"5", "%*d%d"}, {"12 34", "%d%*d%n"}, {"1", "%d%n%n"}, {"1 ", "%d %n"}, {"%", "%%%n"}, {"  %", "%%%n"},
      {" %5", "%%%d"}, {"", "%%"}, {"1", "%d%%"}, {"a", "%%%d"},
      // Characters, strings and sets.
      {"ab", "%3c%n"}, {"ab", "%2c%n"}, {"  ab", "%c%n"}, {"abc", "%c%c%c"}, {"a", "%*c%n"}, {"  ab", "%s%n"}, {"abcdef", "%3s%n"},
      {"x", "%0s%n"}, {"  ", "%s%n"}, {"one two", "%s %s"}, {"abc", "%[a-b]%n"}, {"a-z", "%[-a]%n"}, {"]]a", "%[]]%n"},
      {"x", "%[^x]%n"}, {"", "%[a]%n"}, {"za-", "%[z-a]%n"}, {"b", "%[a-c]%n"}, {"-", "%[a-]%n"}, {"  ab", "%[a]%n"},
      {"^a", "%[^^]%n"}, {"key=value;", "%[^=]=%[^;]%n"}, {"abc", "%2[abc]%n"}, {"a]b", "%[^]]%n"},
      // Floating point.
      {"1e+x", "%lf%n"}, {"nanx", "%lf%n"}, {"infinit", "%lf%n"}, {"0x", "%lf%n"}, {"0xg", "%lf%n"}, {"1.5e", "%lf%n"},
      {"-", "%lf%n"}, {".", "%lf%n"}, {"nan(12)", "%lf%n"}, {"nan(12", "%lf%n"}, {"0x1p", "%lf%n"}, {"0x1p+", "%lf%n"},
      {"1e", "%lf%n"}, {"infx", "%lf%n"}, {"infinityx", "%lf%n"}, {"inf", "%lf%n"}, {"0x.", "%lf%n"}, {".e1", "%lf%n"},
      {"1.e1", "%lf%n"}, {"12345", "%3lf%n"}, {"1e+5", "%3lf%n"}, {"-1e5", "%2lf%n"}, {"0x1.8", "%4lf%n"}, {"nan", "%2lf%n"},
      {"infinity", "%5lf%n"}, {"i", "%lf%n"}, {"na", "%lf%n"}, {"infinix", "%lf%n"}, {"0x.p1", "%lf%n"}, {"0x.g", "%lf%n"},
      {"-0x", "%lf%n"}, {"0xp1", "%lf%n"}, {"-.", "%lf%n"}, {"0.", "%lf%n"}, {"0x1.", "%lf%n"}, {"0X.", "%lf%n"},
      {"+0x.8", "%lf%n"}, {"0x1e", "%lf%n"}, {"1.5e-", "%lf%n"}, {"00x1", "%lf%n"}, {"0x0x1", "%lf%n"}, {"1.2.3", "%lf%n"},
      {"1e5e5", "%lf%n"}, {" \n 1", "%lf%n"}, {"INFINITY", "%lf%n"}, {"NaN", "%lf%n"}, {"-inf", "%lf%n"}, {"0x", "%2lf%n"},
      {"0x1", "%2lf%n"}, {"0x1", "%3lf%n"}, {"1.5", "%1lf%n"}, {"-.5", "%2lf%n"}, {"-", "%1lf%n"}, {"3.4028236e38", "%f"},
      {"1e-46", "%e"}, {"2.4703282292062328e-324", "%lg"}, {"0x1.fffffffffffffp1023", "%la"}, {"1.82", "%Lf"}, {"1.5 2.5", "%f%lf"},
      {"1e400", "%lE"}, {"  -12.5e-3xyz", "%lG%n"}, {"1.0000000000000001110223024625156540423631668090820312500001", "%lf"},
      // Mixed, and a conversion C does not have.
      {"x=12, y=-3.5, name=abc", "x=%d, y=%lf, name=%s%n"}, {"10:20:30", "%d:%d:%d"}, {"12 abc", "%d %q"},
  };
  // A failing row does not end the loop, so one run reports each row that differs.
  for (const auto &Case : Cases) {
    ExpectAsTheHost(Case.Input, Case.Format);
  }
}

// The v-form, reached with arguments in the UEFI convention as importers pass them.
INT32 EFIAPI OursV(const char *Input, const char *Format, ...) {
  Companion::VA_LIST Arguments;
  // An EFIAPI function receives its variable arguments in the Microsoft convention, so the list
  // has to be built and ended with the ms builtins and not the host's va_start.
  __builtin_ms_va_start(Arguments, Format);
  INT32 Count = Companion::vsscanf(Input, Format, Arguments);
  __builtin_ms_va_end(Arguments);
  return Count;
}

TEST(ScanTest, VsscanfReadsAsSscanf) {
  int Number = 0;
  double Value = 0;
  char Word[8] = {};
  // The width 7 leaves room in Word for the terminating null.
  EXPECT_EQ(OursV(" 7 2.5 word", "%d%lf%7s", &Number, &Value, Word), 3);
  EXPECT_EQ(Number, 7);
  EXPECT_EQ(Value, 2.5);
  EXPECT_STREQ(Word, "word");
  // Input that ends before the first conversion gives EOF, -1, and not a count of 0.
  EXPECT_EQ(OursV("", "%d", &Number), -1);
}

// Formats of literals, white space and conversions over inputs of numbers, words and bytes.
TEST(ScanTest, GeneratedFormatsAndInputsAsTheHostReads) {
  Inputs In;
  // The order matters: the first three entries are the white space used between input parts, and
  // the last, a lone "%", is kept out of formats.
  const char *const Pieces[] = {" ", "\t", "\n", ",", ":", "=", "-", "+", ".", "x", "0x", "e", "abc", "Z", "]", "^", "nan", "inf", "%"};
  const char *const Conversions[] = {"d", "i", "u", "o", "x", "X", "n", "c", "s", "[a-f]", "[^ ,]", "e", "f", "g", "a", "E", "G", "%"};
  const char *const Lengths[] = {"", "", "hh", "h", "l", "ll", "z", "j", "t"};
  for (int64_t Count = Generated(1000000); Count > 0; Count--) {
    std::string Format, Input;
    for (uint64_t Part = 1 + In.Below(4); Part > 0; Part--) {
      if (In.OneIn(4)) {
        // The - 1 leaves out "%", which would join the text after it into an unplanned conversion.
        Format += Pieces[In.Below(std::size(Pieces) - 1)];
        continue;
      }
      std::string Conversion = Conversions[In.Below(std::size(Conversions))];
      Format += '%';
      if (Conversion == "%") {
        Format += '%';
        continue;
      }
      // C leaves %n with a star or a width undefined, so there would be no result to compare.
      if (In.OneIn(4) && Conversion != "n") Format += '*';
      if (In.OneIn(3) && Conversion != "n") Format += std::to_string(1 + In.Below(12));
      bool Float = std::strchr("efgaEG", Conversion[0]) != nullptr;
      if (Float) {
        // Half of the floating conversions get l, a quarter L and a quarter no length, which
        // stores a float.
        Format += In.OneIn(2) ? "l" : In.OneIn(2) ? "L" : "";
      } else if (std::strchr("diuoxXn", Conversion[0])) {
        Format += Lengths[In.Below(std::size(Lengths))];
      }
      Format += Conversion;
    }
    // Stores the bytes consumed, but only when everything before it matched.
    Format += "%n";
    for (uint64_t Part = In.Below(6); Part > 0; Part--) {
      char Number[48];
      switch (In.Below(4)) {
        // The shift of 0 to 63 spreads the values over all magnitudes: a shift of 60 leaves -8 to
        // 7.
        case 0: snprintf(Number, sizeof Number, "%lld", (long long)In.Bits() >> In.Below(64)); break;
        // Random bits as a double also give infinities, NaNs and subnormals as text.
        case 1: snprintf(Number, sizeof Number, In.OneIn(2) ? "%.*g" : "%.*e", (int)In.Below(20), std::bit_cast<double>(In.Bits()) ); break;
        case 2: snprintf(Number, sizeof Number, "%#llx", (unsigned long long)In.Bits() >> In.Below(64)); break;
        default: snprintf(Number, sizeof Number, "%s", Pieces[In.Below(std::size(Pieces))]); break;
      }
      Input += Number;
      // Without a separator the parts run together, so "12" and "0x1f" become "120x1f", a number
      // cut short by other text.
      if (In.OneIn(2)) Input += Pieces[In.Below(3)];
    }
    ExpectAsTheHost(Input, Format);
    // Stops at the first mismatch, which would otherwise be followed by reports from the remaining
    // rounds.
    if (HasFatalFailure()) return;
  }
}
}  // namespace
