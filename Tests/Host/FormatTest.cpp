// snprintf and its family against the host's snprintf: a table of formats and arguments, each
// into buffers of every size from 0 to past its length, so that every truncation is compared,
// the buffer ending at a page that faults on any access. Then what ours refuses (the host does
// it): conversions it does not have, and counts past INT_MAX.
#include <Companion.h>
#include <gtest/gtest.h>

#include <stdio.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <Buffers.h>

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
};
#pragma clang diagnostic pop

TEST(FormatTest, EveryRowAtEverySizeAsTheHostWritesIt) {
  GuardedPages Page;
  for (const Row &R : kRows) {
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
      {"ab%fcd", "ab"},     {"%e", ""},         {"x%5.2gy", "x"},  {"%a", ""},          {"%Lf", ""},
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
}
}  // namespace
