// strspn, strcspn, strchr, strrchr, strcmp, strncasecmp and memcmp through the table, on two
// exact-size texts, each in the heap or against a faulting page, against the reference byte
// loops, run on the fuzzer's own copies of the texts. Every input runs every variant of the
// routines this processor can run.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include <Variant.h>

#include "FuzzDriver.h"
#include <ReferenceLoops.h>

namespace {
// The longest text: with its NUL and up to 63 bytes of slack it still fits a page.
constexpr size_t kLongest = GuardedPages::kPage - 64;

int Signed(char Byte) { return static_cast<signed char>(Byte); }
int Unsigned(char Byte) { return static_cast<unsigned char>(Byte); }

// Where Found lies in Text, -1 for none.
ptrdiff_t IndexIn(std::string_view Text, const char *Found) { return Found == nullptr ? -1 : Found - Text.data(); }

// The sought value for strchr and strrchr: often a byte of the text (as a signed or unsigned
// char would widen, or with bits above the low 8), sometimes any int.
int SoughtValue(FuzzedDataProvider &Data, std::string_view Text) {
  char Byte = Text.empty() ? '\0' : Text[Data.ConsumeIntegralInRange<size_t>(0, Text.size() - 1)];
  switch (Data.ConsumeIntegralInRange(0, 3)) {
    case 0: return Signed(Byte);
    case 1: return Unsigned(Byte);
    case 2: return Unsigned(Byte) + 256 * Data.ConsumeIntegralInRange(-4, 4);
    default: return Data.ConsumeIntegral<int>();
  }
}

// A second text that is often the first with letters' case flipped and a different ending, so
// that the comparisons get past their first byte.
std::string SecondText(FuzzedDataProvider &Data, const std::string &First) {
  if (Data.ConsumeBool()) return Data.ConsumeRandomLengthString(kLongest);
  std::string Second = First.substr(0, Data.ConsumeIntegralInRange<size_t>(0, First.size()));
  for (char &Byte : Second) {
    if (std::isalpha(Unsigned(Byte)) && Data.ConsumeBool()) Byte ^= 0x20;
  }
  return Second + Data.ConsumeRandomLengthString(kLongest - Second.size());
}

Placement Where(FuzzedDataProvider &Data) { return static_cast<Placement>(Data.ConsumeIntegralInRange(0, 2)); }

// The count for strncasecmp: 0, around the texts' lengths, or far beyond them.
size_t CountFor(FuzzedDataProvider &Data, size_t Longest) {
  switch (Data.ConsumeIntegralInRange(0, 2)) {
    case 0: return Data.ConsumeIntegralInRange<size_t>(0, Longest + 2);
    case 1: return ~size_t{0} - Data.ConsumeIntegralInRange<size_t>(0, 2);
    default: return Data.ConsumeIntegral<size_t>();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Input, size_t Size) {
  static auto Strspn = EXPORTED(strspn, strspn);
  static auto Strcspn = EXPORTED(strcspn, strcspn);
  static auto Strchr = EXPORTED(strchr, strchr);
  static auto Strrchr = EXPORTED(strrchr, strrchr);
  static auto Strcmp = EXPORTED(strcmp, strcmp);
  static auto Strncasecmp = EXPORTED(strncasecmp, strncasecmp);
  static auto Memcmp = EXPORTED(memcmp, memcmp);
  static GuardedPages FirstPage, SecondPage;
  BeginInput();

  FuzzedDataProvider Data(Input, Size);
  Placement FirstWhere = Where(Data), SecondWhere = Where(Data);
  std::string FirstBytes = Data.ConsumeRandomLengthString(kLongest);
  std::string SecondBytes = SecondText(Data, FirstBytes);
  // As C strings: up to the first NUL, which then is the last byte of the copy.
  std::string_view First(FirstBytes.c_str()), Second(SecondBytes.c_str());
  int Value = SoughtValue(Data, First);
  size_t Count = CountFor(Data, std::max(First.size(), Second.size()));
  size_t Slack = Data.ConsumeIntegralInRange<size_t>(0, 63);

  // Placed afresh for each variant: the memcmp ranges take the same pages.
  for (int Variant = 0; Variant < LibcVariantCount && LibC::SelectVariant(LIBC_VARIANT(Variant)); Variant++) {
    const char *Name = kLibcVariantNames[Variant];
    PlacedCopy A(FirstPage, FirstWhere, First.data(), First.size() + 1, Slack);
    PlacedCopy B(SecondPage, SecondWhere, Second.data(), Second.size() + 1, Slack);
    const char *Text = A.Chars();

    size_t Span = Strspn(Text, B.Chars());
    FUZZ_CHECK(Span == Reference::Span(First.data(), Second.data(), true), "%s strspn: %zu", Name, Span);
    size_t ComplementSpan = Strcspn(Text, B.Chars());
    FUZZ_CHECK(ComplementSpan == Reference::Span(First.data(), Second.data(), false), "%s strcspn: %zu", Name,
               ComplementSpan);

    ptrdiff_t Expected = IndexIn(First, Reference::Strchr(First.data(), Value));
    const char *Found = Strchr(Text, Value);
    FUZZ_CHECK(Found == (Expected < 0 ? nullptr : Text + Expected), "%s strchr %d: index %td, expected %td", Name, Value,
               Found == nullptr ? -1 : Found - Text, Expected);
    Expected = IndexIn(First, Reference::Strrchr(First.data(), Value));
    Found = Strrchr(Text, Value);
    FUZZ_CHECK(Found == (Expected < 0 ? nullptr : Text + Expected), "%s strrchr %d: index %td, expected %td", Name,
               Value, Found == nullptr ? -1 : Found - Text, Expected);

    int Order = Strcmp(Text, B.Chars());
    int ExpectedOrder = Reference::Strcmp(First.data(), Second.data());
    FUZZ_CHECK(Order == ExpectedOrder, "%s strcmp: %d, expected %d", Name, Order, ExpectedOrder);
    Order = Strncasecmp(Text, B.Chars(), Count);
    ExpectedOrder = Reference::Strncasecmp(First.data(), Second.data(), Count);
    FUZZ_CHECK(Order == ExpectedOrder, "%s strncasecmp (count %zu): %d, expected %d", Name, Count, Order, ExpectedOrder);

    // memcmp on the raw bytes, NULs and all, each range exactly as long as the count.
    size_t Common = std::min(FirstBytes.size(), SecondBytes.size());
    PlacedCopy RangeA(FirstPage, FirstWhere, FirstBytes.data(), Common);
    PlacedCopy RangeB(SecondPage, SecondWhere, SecondBytes.data(), Common);
    Order = Memcmp(RangeA.Bytes(), RangeB.Bytes(), Common);
    ExpectedOrder = (int)Reference::Compare(reinterpret_cast<const unsigned char *>(FirstBytes.data()),
                                            reinterpret_cast<const unsigned char *>(SecondBytes.data()), Common);
    FUZZ_CHECK(Order == ExpectedOrder, "%s memcmp (count %zu): %d, expected %d", Name, Common, Order, ExpectedOrder);
    FUZZ_CHECK(Memcmp(RangeA.Bytes(), RangeA.Bytes(), Common) == 0, "%s memcmp of a range with itself", Name);
  }

  ExpectPoolBalanced();
  return 0;
}
