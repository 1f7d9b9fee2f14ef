// strspn, strcspn, strchr, strrchr, strcmp, strncasecmp and memcmp through the table, on two
// exact-size texts, each in the heap or against a faulting page, against plain references that
// take bytes as each routine does: memcmp, strchr and the span sets unsigned; strcmp,
// strncasecmp and strrchr signed.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "FuzzDriver.h"

namespace {
// The longest text: with its NUL and up to 15 bytes of slack it still fits a page.
constexpr size_t kLongest = GuardedPage::kSize - 16;

int Signed(char Byte) { return static_cast<signed char>(Byte); }
int Unsigned(char Byte) { return static_cast<unsigned char>(Byte); }
int FoldAscii(int Value) { return Value >= 'A' && Value <= 'Z' ? Value - 'A' + 'a' : Value; }

// The byte at Index of a NUL-terminated text, its terminator and whatever follows read as NUL.
char At(std::string_view Text, size_t Index) { return Index < Text.size() ? Text[Index] : '\0'; }

size_t ReferenceSpan(std::string_view Text, std::string_view Set, bool OfMembers) {
  size_t Count = 0;
  while (Count < Text.size() && (Set.find(Text[Count]) != std::string_view::npos) == OfMembers) Count++;
  return Count;
}

// Index of the first byte equal to Value's low 8 bits, the terminator included; -1 for none.
ptrdiff_t ReferenceStrchr(std::string_view Text, int Value) {
  char Sought = static_cast<char>(Value & 0xFF);
  if (Sought == '\0') return static_cast<ptrdiff_t>(Text.size());
  size_t Found = Text.find(Sought);
  return Found == std::string_view::npos ? -1 : static_cast<ptrdiff_t>(Found);
}

// Index of the last byte that, taken signed, equals the whole of Value; the terminator included.
ptrdiff_t ReferenceStrrchr(std::string_view Text, int Value) {
  if (Value == 0) return static_cast<ptrdiff_t>(Text.size());
  for (size_t Index = Text.size(); Index > 0; Index--) {
    if (Signed(Text[Index - 1]) == Value) return static_cast<ptrdiff_t>(Index - 1);
  }
  return -1;
}

int ReferenceStrcmp(std::string_view First, std::string_view Second) {
  for (size_t Index = 0;; Index++) {
    char Left = At(First, Index), Right = At(Second, Index);
    if (Left != Right || Left == '\0') return Signed(Left) - Signed(Right);
  }
}

int ReferenceStrncasecmp(std::string_view First, std::string_view Second, size_t Count) {
  for (size_t Index = 0; Index < Count; Index++) {
    int Left = FoldAscii(Signed(At(First, Index))), Right = FoldAscii(Signed(At(Second, Index)));
    if (Left != Right) return Left - Right;
    if (At(First, Index) == '\0') return 0;
  }
  return 0;
}

int ReferenceMemcmp(std::string_view First, std::string_view Second, size_t Count) {
  auto Mismatch = std::mismatch(First.begin(), First.begin() + Count, Second.begin());
  return Mismatch.first == First.begin() + Count ? 0 : Unsigned(*Mismatch.first) - Unsigned(*Mismatch.second);
}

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
  static GuardedPage FirstPage, SecondPage;
  BeginInput();

  FuzzedDataProvider Data(Input, Size);
  Placement FirstWhere = Where(Data), SecondWhere = Where(Data);
  std::string FirstBytes = Data.ConsumeRandomLengthString(kLongest);
  std::string SecondBytes = SecondText(Data, FirstBytes);
  // As C strings: up to the first NUL, which then is the last byte of the copy.
  std::string_view First(FirstBytes.c_str()), Second(SecondBytes.c_str());
  int Value = SoughtValue(Data, First);
  size_t Count = CountFor(Data, std::max(First.size(), Second.size()));
  size_t Slack = Data.ConsumeIntegralInRange<size_t>(0, 15);

  PlacedCopy A(FirstPage, FirstWhere, First.data(), First.size() + 1, Slack);
  PlacedCopy B(SecondPage, SecondWhere, Second.data(), Second.size() + 1, Slack);
  const char *Text = A.Chars();

  size_t Span = Strspn(Text, B.Chars());
  FUZZ_CHECK(Span == ReferenceSpan(First, Second, true), "strspn: %zu", Span);
  size_t ComplementSpan = Strcspn(Text, B.Chars());
  FUZZ_CHECK(ComplementSpan == ReferenceSpan(First, Second, false), "strcspn: %zu", ComplementSpan);

  ptrdiff_t Expected = ReferenceStrchr(First, Value);
  const char *Found = Strchr(Text, Value);
  FUZZ_CHECK(Found == (Expected < 0 ? nullptr : Text + Expected), "strchr %d: index %td, expected %td", Value,
             Found == nullptr ? -1 : Found - Text, Expected);
  Expected = ReferenceStrrchr(First, Value);
  Found = Strrchr(Text, Value);
  FUZZ_CHECK(Found == (Expected < 0 ? nullptr : Text + Expected), "strrchr %d: index %td, expected %td", Value,
             Found == nullptr ? -1 : Found - Text, Expected);

  int Order = Strcmp(Text, B.Chars());
  FUZZ_CHECK(Order == ReferenceStrcmp(First, Second), "strcmp: %d, expected %d", Order, ReferenceStrcmp(First, Second));
  Order = Strncasecmp(Text, B.Chars(), Count);
  FUZZ_CHECK(Order == ReferenceStrncasecmp(First, Second, Count), "strncasecmp (count %zu): %d, expected %d", Count,
             Order, ReferenceStrncasecmp(First, Second, Count));

  // memcmp on the raw bytes, NULs and all, each range exactly as long as the count.
  size_t Common = std::min(FirstBytes.size(), SecondBytes.size());
  PlacedCopy RangeA(FirstPage, FirstWhere, FirstBytes.data(), Common);
  PlacedCopy RangeB(SecondPage, SecondWhere, SecondBytes.data(), Common);
  Order = Memcmp(RangeA.Bytes(), RangeB.Bytes(), Common);
  FUZZ_CHECK(Order == ReferenceMemcmp(FirstBytes, SecondBytes, Common), "memcmp (count %zu): %d, expected %d",
             Common, Order, ReferenceMemcmp(FirstBytes, SecondBytes, Common));
  FUZZ_CHECK(Memcmp(RangeA.Bytes(), RangeA.Bytes(), Common) == 0, "memcmp of a range with itself");

  ExpectPoolBalanced();
  return 0;
}
