// snprintf and its family against the host's snprintf: a table of formats and arguments, each
// into buffers of every size from 0 to past its length, so that every truncation is compared,
// the buffer ending at a page that faults on any access; generated doubles with generated
// conversions. Then what ours refuses (the host does it): conversions it does not have, and
// counts past INT_MAX.
#include <Companion.h>
#include <gtest/gtest.h>

#include <stdio.h>

#include <climits>
#include <cstring>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <Buffers.h>
#include "Generated.h"

namespace {
// The same call of ours and of the host's, into a buffer of a size.
struct Row {
  const char *Format;
  std::function<int(char *, size_t)> Ours, Host;
};

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat"
#pragma clang diagnostic ignored "-Wformat-extra-args"

#define ROW(Format, ...)                                                                                     \
  Row {                                                                                                      \
    Format, [](char *Buffer, size_t Size) { return Companion::snprintf(Buffer, Size, Format, __VA_ARGS__); }, \
        [](char *Buffer, size_t Size) { return ::snprintf(Buffer, Size, Format, __VA_ARGS__); }              \
  }
// %ld and its kin: long is 32-bit for importers, 64-bit for the host.
#define LONG_ROW(Format, Value)                                                                                   \
  Row {                                                                                                           \
    Format, [](char *Buffer, size_t Size) { return Companion::snprintf(Buffer, Size, Format, (INT32)(Value)); }, \
        [](char *Buffer, size_t Size) { return ::snprintf(Buffer, Size, Format, (long)(INT32)(Value)); }         \
  }
#define ULONG_ROW(Format, Value)                                                                                    \
  Row {                                                                                                             \
    Format, [](char *Buffer, size_t Size) { return Companion::snprintf(Buffer, Size, Format, (UINT32)(Value)); },  \
        [](char *Buffer, size_t Size) { return ::snprintf(Buffer, Size, Format, (unsigned long)(UINT32)(Value)); } \
  }

int Dummy;

const Row kRows[] = {
    ROW("plain text", 0), ROW("", 0), ROW("%%", 0), ROW("a%%b%%", 0),
    // Signed decimal: values at the edges, every flag, width and precision.
    ROW("%d", 0), ROW("%d", 1), ROW("%d", -1), ROW("%d", 42), ROW("%d", INT_MAX), ROW("%d", INT_MIN),
    ROW("%i", -77), ROW("%5d", 42), ROW("%-5d|", 42), ROW("%05d", -42), ROW("%+d", 42), ROW("%+d", -42),
    ROW("% d", 42), ROW("% d", -42), ROW("%+05d", 42), ROW("% 05d", 7), ROW("%.3d", 7), ROW("%.3d", -7),
    ROW("%.0d", 0), ROW("%.0d", 3), ROW("%+.0d", 0), ROW("%5.0d|", 0), ROW("%8.3d", -42), ROW("%-8.3d|", 42),
    ROW("%08.3d", 42), ROW("%-08d|", 42), ROW("%+ d", 5), ROW("%1d", 12345), ROW("%.10d", INT_MIN),
    // Unsigned, octal and hexadecimal.
    ROW("%u", 0u), ROW("%u", 42u), ROW("%u", UINT_MAX), ROW("%10u", 42u), ROW("%-10u|", 42u), ROW("%010u", 42u),
    ROW("%.12u", 42u), ROW("%x", 0u), ROW("%x", 255u), ROW("%x", 0xDEADBEEFu), ROW("%X", 0xDEADBEEFu),
    ROW("%#x", 255u), ROW("%#X", 255u), ROW("%#x", 0u), ROW("%#.0x", 0u), ROW("%#08x", 255u), ROW("%#.6x", 255u),
    ROW("%#-10x|", 255u), ROW("%08X", 0xABCu), ROW("%o", 0u), ROW("%o", 8u), ROW("%o", 0777u), ROW("%#o", 8u),
    ROW("%#o", 0u), ROW("%#.0o", 0u), ROW("%#5o", 8u), ROW("%.5o", 8u), ROW("%#.5o", 8u), ROW("%o", UINT_MAX),
    // Length modifiers: hh and h cut the int they are passed; ll, z, j and t are 64-bit.
    ROW("%hhd", 300), ROW("%hhd", -129), ROW("%hhu", 256 + 255), ROW("%hhx", -1), ROW("%hhi", 127),
    ROW("%hd", 70000), ROW("%hu", -1), ROW("%hx", 0x12345), ROW("%ho", 0x18000),
    ROW("%lld", INT64_MIN), ROW("%lld", INT64_MAX), ROW("%lli", -1LL), ROW("%llu", UINT64_MAX), ROW("%llx", UINT64_MAX),
    ROW("%llX", 0x0123456789ABCDEFULL), ROW("%llo", UINT64_MAX), ROW("%#llo", 1ULL << 63), ROW("%20lld|", -123456789012LL),
    ROW("%zu", SIZE_MAX), ROW("%zd", (ssize_t)-5), ROW("%zx", (size_t)0xFFFFFFFFFFULL), ROW("%jd", INTMAX_MIN),
    ROW("%ju", UINTMAX_MAX), ROW("%td", (ptrdiff_t)-12345), ROW("%tx", (ptrdiff_t)4096),
    LONG_ROW("%ld", INT32_MIN), LONG_ROW("%ld", 123456), ULONG_ROW("%lu", UINT32_MAX), ULONG_ROW("%lx", 0xCAFEF00D), ULONG_ROW("%lo", 0x80000000),
    LONG_ROW("%5ld|", -3), LONG_ROW("%li", -42),
    // Characters and strings.
    ROW("%c", 'A'), ROW("%5c|", 'B'), ROW("%-3c|", 'C'), ROW("[%c]", 0), ROW("%c", 0x141), ROW("%c%c%c", 'x', 'y', 'z'),
    ROW("%s", "hello"), ROW("%s", ""), ROW("%.3s", "hello"), ROW("%10s|", "hello"), ROW("%-10s|", "hello"),
    ROW("%.0s|", "hello"), ROW("%10.2s|", "hello"), ROW("%-*s|", 8, "ab"), ROW("%.*s|", 2, "abc"), ROW("%*s|", -6, "ab"),
    ROW("%.*s|", -1, "abc"), ROW("%s", "\xE9t\xE9"), ROW("%s", (const char *)nullptr), ROW("%10s|", (const char *)nullptr),
    // Pointers.
    ROW("%p", (void *)0x1234ABCDULL), ROW("%p", (void *)UINTPTR_MAX), ROW("%20p|", (void *)0x1234ABCDULL),
    ROW("%-20p|", (void *)0xFEDCULL), ROW("%p", (void *)nullptr), ROW("%8p|", (void *)nullptr), ROW("%p", &Dummy),
    // Widths and precisions from arguments.
    ROW("%*d|", 7, 42), ROW("%-*d|", 7, 42), ROW("%*d|", -7, 42), ROW("%.*d|", 3, 5), ROW("%.*d|", -1, 5),
    ROW("%*.*d|", 8, 4, -3), ROW("%0*d", 6, -12),
    // Mixed, and long enough to be cut by many sizes.
    ROW("%s=%d (%#x)%c;", "key", -17, 255u, '!'), ROW("%3d|%-3d|%03d", 1, 2, 3), ROW("%100d", 1),
    ROW("%-130s|%s", "left", "after"), ROW("%lld %s %llu %c %5.1s", -1LL, "mid", 18ULL, 'q', "xyz"),
    // Floating point: exact digits, ties to even, the styles' edges, every flag, inf and nan.
    ROW("%1.15g", 1.82), ROW("%f", 0.1), ROW("%.0f", 0.5), ROW("%.0f", 1.5), ROW("%.0f", 2.5), ROW("%.1f", 0.25), ROW("%.2f", 1e-300),
    ROW("%f", 1.7976931348623157e308), ROW("%.1080f", 4.9406564584124654e-324), ROW("%.760e", 4.9406564584124654e-324), ROW("%e", 0.0),
    ROW("%.0e", 9.5), ROW("%.0e", 8.5), ROW("%#.0e", 1.0), ROW("%#.0f", 3.0), ROW("%e", -1e-308), ROW("%E", 1e100), ROW("%.3e", 9.9995),
    ROW("%g", 0.0), ROW("%#g", 0.0), ROW("%g", 1e-5), ROW("%g", 1e-4), ROW("%g", 123456.0), ROW("%g", 1234567.0), ROW("%.3g", 99.95),
    ROW("%.3g", 9.995), ROW("%#.3g", 1.0), ROW("%.0g", 0.5), ROW("%G", 1e-10), ROW("%.20g", 0.1), ROW("%.17g", 2.2250738585072014e-308),
    ROW("%08.2f", -3.14159), ROW("%+08.2e", 3.14159), ROW("% -12.4f|", 2.0), ROW("%+.3G", -0.0), ROW("%-+#12.0f|", 7.0),
    ROW("%a", 1.0), ROW("%a", 0.1), ROW("%A", 1e300), ROW("%a", 0.0), ROW("%a", -0.0), ROW("%a", 4.9406564584124654e-324), ROW("%.0a", 1.5),
    ROW("%.1a", 0x1.08p0), ROW("%.1a", 0x1.18p0), ROW("%.0a", 0x1.fffffffffffffp1023), ROW("%#.0a", 1.0), ROW("%010a", -1.0), ROW("%.20a", 1.0),
    ROW("%f", __builtin_inf()), ROW("%010e|", -__builtin_inf()), ROW("%-6G|", __builtin_inf()), ROW("%+f", __builtin_nan("")),
    ROW("% a", -__builtin_nan("")), ROW("%E", __builtin_nan("")), ROW("%*.*f|", -12, 3, 2.5), ROW("%.*e", 2, 12345.0),
    ROW("%s=%.2f%%, %d", "rate", 99.995, 3), ROW("%.1f %.1f %.1f", 0.05, 0.15, 0.25),
};

// %Lf and its kin: long double is double for importers, wider on the host.
#define LONG_DOUBLE_ROW(Format, Value)                                                                        \
  Row {                                                                                                      \
    Format, [](char *Buffer, size_t Size) { return Companion::snprintf(Buffer, Size, Format, (double)(Value)); }, \
        [](char *Buffer, size_t Size) { return ::snprintf(Buffer, Size, Format, (long double)(double)(Value)); } \
  }
const Row kLongDoubleRows[] = {LONG_DOUBLE_ROW("%Lf", 1.5), LONG_DOUBLE_ROW("%.3Le", 0.1), LONG_DOUBLE_ROW("%Lg", 1e300)};
#pragma clang diagnostic pop

TEST(FormatTest, EveryRowAtEverySizeAsTheHostWritesIt) {
  GuardedPages Page;
  std::vector<Row> Rows(std::begin(kRows), std::end(kRows));
  Rows.insert(Rows.end(), std::begin(kLongDoubleRows), std::end(kLongDoubleRows));
  for (const Row &R : Rows) {
    int Length = R.Host(nullptr, 0);
    ASSERT_GE(Length, 0) << R.Format;
    EXPECT_EQ(R.Ours(nullptr, 0), Length) << R.Format << ": the length, with no buffer";
    for (size_t Size = 0; Size <= (size_t)Length + 2; Size++) {
      // Ours into a buffer that ends at the fault; the host's into a plain one.
      char *Ours = reinterpret_cast<char *>(Page.AtEnd(Size));
      std::vector<char> Host(Size + 1, 0x5A);
      std::fill_n(Ours, Size, 0x5A);
      ASSERT_EQ(R.Ours(Ours, Size), Length) << R.Format << " into " << Size;
      ASSERT_EQ(R.Host(Host.data(), Size), Length);
      ASSERT_EQ(std::string(Ours, Size), std::string(Host.data(), Size)) << R.Format << " into " << Size;
    }
  }
}

// The v-forms and sprintf, reached with arguments in the UEFI convention as importers pass them.
INT32 EFIAPI OursV(char *Buffer, size_t Size, const char *Format, ...) {
  Companion::VA_LIST Arguments;
  __builtin_ms_va_start(Arguments, Format);
  INT32 Length = Size == ~size_t{0} ? Companion::vsprintf(Buffer, Format, Arguments) : Companion::vsnprintf(Buffer, Size, Format, Arguments);
  __builtin_ms_va_end(Arguments);
  return Length;
}

TEST(FormatTest, VsnprintfVsprintfAndSprintfFormatAsSnprintf) {
  char Expected[64], Buffer[80];
  int Length = ::snprintf(Expected, sizeof Expected, "%s:%05d:%llx:%c", "v", -42, 0xABCDEFULL, 'z');
  for (size_t Size : {size_t{0}, size_t{1}, size_t{5}, size_t{64}}) {
    std::fill_n(Buffer, sizeof Buffer, 0x5A);
    ASSERT_EQ(OursV(Buffer, Size, "%s:%05d:%llx:%c", "v", -42, 0xABCDEFULL, 'z'), Length);
    if (Size > 0) {
      EXPECT_EQ(std::string(Buffer), std::string(Expected, std::min((size_t)Length, Size - 1))) << Size;
    }
    EXPECT_EQ(Buffer[Size], 0x5A) << "a byte written past the size " << Size;
  }
  std::fill_n(Buffer, sizeof Buffer, 0x5A);
  EXPECT_EQ(OursV(Buffer, ~size_t{0}, "%s:%05d:%llx:%c", "v", -42, 0xABCDEFULL, 'z'), Length);
  EXPECT_STREQ(Buffer, Expected);
  EXPECT_EQ(Buffer[Length + 1], 0x5A);
  std::fill_n(Buffer, sizeof Buffer, 0x5A);
  EXPECT_EQ(Companion::sprintf(Buffer, "%s:%05d:%llx:%c", "v", -42, 0xABCDEFULL, 'z'), Length);
  EXPECT_STREQ(Buffer, Expected);
}

TEST(FormatTest, RefusesWhatItDoesNotConvertWithTheTextBeforeItTerminated) {
  struct Case {
    const char *Format, *Kept;
  };
  const Case Cases[] = {
      {"n%n", "n"},         {"%lc", ""},        {"%ls", ""},       {"%q", ""},          {"%", ""},
      {"%2147483648d", ""}, {"%.2147483648d", ""}, {"ok %d %k", "ok 1 "},
  };
  for (const Case &C : Cases) {
    char Buffer[32];
    std::fill_n(Buffer, sizeof Buffer, 0x5A);
    EXPECT_EQ(Companion::snprintf(Buffer, sizeof Buffer, C.Format, 1, 2.5, &Dummy), -1) << C.Format;
    EXPECT_STREQ(Buffer, C.Kept) << C.Format;
  }
  // A width from '*' past INT_MAX: the most negative int.
  char Buffer[8];
  EXPECT_EQ(Companion::snprintf(Buffer, sizeof Buffer, "%*d", INT_MIN, 1), -1);
}

TEST(FormatTest, ATextLongerThanIntMaxIsRefusedButItsStartKept) {
  // Counted, not written: the buffer takes its 9 bytes, the rest only adds to the count.
  char Buffer[10];
  EXPECT_EQ(Companion::snprintf(Buffer, sizeof Buffer, "%2147483647d%d", 1, 2), -1);
  EXPECT_EQ(std::string(Buffer), std::string(9, ' '));
  EXPECT_EQ(Companion::snprintf(Buffer, sizeof Buffer, "%2147483646d%d", 1, 2), INT_MAX);
  EXPECT_EQ(Companion::snprintf(nullptr, 0, "%1000000000d%1000000000d%1000000000d", 1, 2, 3), -1);
  EXPECT_EQ(Companion::snprintf(nullptr, 0, "%.2147483647f", 1.0), -1);
}

// Doubles of every kind (random bits, every exponent, subnormals, short decimals) printed with
// random flags, widths, precisions and conversions, as the host prints them.
TEST(FormatTest, GeneratedDoublesAsTheHostPrintsThem) {
  Inputs In;
  std::vector<char> Ours(2000), Host(2000);
  for (int64_t Count = Generated(2000000); Count > 0; Count--) {
    uint64_t Bits = In.Bits();
    switch (In.Below(4)) {
      case 0: break;
      case 1: Bits = (Bits & 0x800FFFFFFFFFFFFFULL) | ((In.Below(100) + 970) << 52); break;  // near 1
      case 2: Bits &= In.OneIn(2) ? 0x800FFFFFFFFFFFFFULL : 0x80000000000FFFFFULL; break;  // subnormal
      case 3: {
        double Short = (double)In.Below(1000000) / (double)(1 + In.Below(10000));  // ties and short digits
        std::memcpy(&Bits, &Short, sizeof Bits);
      }
    }
    double Value;
    std::memcpy(&Value, &Bits, sizeof Value);
    std::string Format = "%";
    for (uint64_t Flag = In.Below(4); Flag > 0; Flag--) Format += "-+ #0"[In.Below(5)];
    if (In.OneIn(2)) Format += std::to_string(In.Below(40));
    switch (In.Below(4)) {
      case 1: Format += "." + std::to_string(In.Below(30)); break;
      case 2: Format += "."; break;
      case 3: Format += In.OneIn(10) ? "." + std::to_string(In.Below(1100)) : ""; break;
    }
    Format += "fFeEgGaA"[In.Below(8)];
    int Length = ::snprintf(Host.data(), Host.size(), Format.c_str(), Value);
    ASSERT_EQ(Companion::snprintf(Ours.data(), Ours.size(), Format.c_str(), Value), Length) << Format << " of " << std::hex << Bits;
    ASSERT_STREQ(Ours.data(), Host.data()) << Format << " of " << std::hex << Bits;
  }
}
}  // namespace
