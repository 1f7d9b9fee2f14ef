// inet_pton through the table, families 2 and 24, against a model of the accepted texts built
// another way (the text split at its separators, rather than read character by character), and
// against the host's inet_pton on the texts both accept: every text the host accepts, and
// addresses written out in RFC 4291 forms. A rejected text leaves the exact-size buffer and
// errno alone; any other family fails without reading the text or the buffer.
#include <arpa/inet.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzDriver.h"

namespace {
using AddressBytes = std::vector<uint8_t>;

std::vector<std::string_view> Split(std::string_view Text, char Separator) {
  std::vector<std::string_view> Fields;
  for (size_t Start = 0;;) {
    size_t End = Text.find(Separator, Start);
    Fields.push_back(Text.substr(Start, End == std::string_view::npos ? std::string_view::npos : End - Start));
    if (End == std::string_view::npos) return Fields;
    Start = End + 1;
  }
}

// The value of Field in Base, if it is one or more digits of that base and at most Limit.
std::optional<unsigned> Number(std::string_view Field, unsigned Base, unsigned Limit) {
  if (Field.empty()) return std::nullopt;
  unsigned Value = 0;
  for (char Character : Field) {
    unsigned Digit;
    if (Character >= '0' && Character <= '9') {
      Digit = Character - '0';
    } else if (Base == 16 && Character >= 'a' && Character <= 'f') {
      Digit = Character - 'a' + 10;
    } else if (Base == 16 && Character >= 'A' && Character <= 'F') {
      Digit = Character - 'A' + 10;
    } else {
      return std::nullopt;
    }
    if (Digit >= Base) return std::nullopt;
    Value = Value * Base + Digit;
    if (Value > Limit) return std::nullopt;  // also keeps any number of leading zeros legal
  }
  return Value;
}

// Four dot-separated decimal octets of at most 255; leading zeros allowed.
std::optional<AddressBytes> ModelIPv4(std::string_view Text) {
  std::vector<std::string_view> Fields = Split(Text, '.');
  if (Fields.size() != 4) return std::nullopt;
  AddressBytes Bytes;
  for (std::string_view Field : Fields) {
    std::optional<unsigned> Octet = Number(Field, 10, 255);
    if (!Octet) return std::nullopt;
    Bytes.push_back(static_cast<uint8_t>(*Octet));
  }
  return Bytes;
}

//
// The library's IPv6 text, from the fields between the colons. A colon closes the group before
// it; a colon with an empty field before it is the gap (at most one). A text may open with '::'
// only (that first colon closes nothing), may end in one ':' after a group or in '::', and its
// last field may be a dotted quad. Groups are hex of any length whose value fits 16 bits. The
// gap stands for the zeros that make 16 bytes; it may stand for none only at the very end.
//
std::optional<AddressBytes> ModelIPv6(std::string_view Text) {
  std::vector<std::string_view> Fields = Split(Text, ':');
  size_t First = 0;
  if (Fields.size() > 1 && Fields[0].empty()) {
    if (Fields.size() < 3 || !Fields[1].empty()) return std::nullopt;
    First = 1;
  }
  AddressBytes Before, After;
  bool Gap = false;
  for (size_t Index = First; Index < Fields.size(); Index++) {
    std::string_view Field = Fields[Index];
    bool Last = Index + 1 == Fields.size();
    AddressBytes &Into = Gap ? After : Before;
    if (Field.empty()) {
      if (Last) break;
      if (Gap) return std::nullopt;
      Gap = true;
    } else if (Last && Field.find('.') != std::string_view::npos) {
      std::optional<AddressBytes> Quad = ModelIPv4(Field);
      if (!Quad) return std::nullopt;
      Into.insert(Into.end(), Quad->begin(), Quad->end());
    } else {
      std::optional<unsigned> Group = Number(Field, 16, 0xFFFF);
      if (!Group) return std::nullopt;
      Into.push_back(static_cast<uint8_t>(*Group >> 8));
      Into.push_back(static_cast<uint8_t>(*Group));
    }
  }
  size_t Written = Before.size() + After.size();
  bool Fits = Gap ? Written < 16 || (Written == 16 && After.empty()) : Written == 16;
  if (!Fits) return std::nullopt;
  AddressBytes Bytes = Before;
  Bytes.resize(16 - After.size(), 0);
  Bytes.insert(Bytes.end(), After.begin(), After.end());
  return Bytes;
}

std::optional<AddressBytes> Model(int Family, std::string_view Text) {
  return Family == LibC::kAF_INET ? ModelIPv4(Text) : ModelIPv6(Text);
}

std::optional<AddressBytes> Host(int Family, const std::string &Text) {
  AddressBytes Bytes(Family == LibC::kAF_INET ? 4 : 16);
  if (inet_pton(Family == LibC::kAF_INET ? AF_INET : AF_INET6, Text.c_str(), Bytes.data()) != 1) return std::nullopt;
  return Bytes;
}

std::string Hex(const AddressBytes &Bytes) {
  std::string Text;
  for (uint8_t Byte : Bytes) Text += "0123456789abcdef"[Byte >> 4], Text += "0123456789abcdef"[Byte & 15];
  return Text;
}

//
// An address in one of the RFC 4291 text forms: eight groups, each with or without its leading
// zeros and in either case; optionally one run of zero groups written '::'; optionally the low
// 32 bits as a dotted quad. Or, for family 2, plain dotted decimal.
//
std::string Rfc4291Text(FuzzedDataProvider &Data, int Family, const AddressBytes &Bytes) {
  auto Decimal = [](const uint8_t *Octets) {
    return std::to_string(Octets[0]) + "." + std::to_string(Octets[1]) + "." + std::to_string(Octets[2]) + "." +
           std::to_string(Octets[3]);
  };
  if (Family == LibC::kAF_INET) return Decimal(Bytes.data());

  bool Quad = Data.ConsumeBool();
  size_t Groups = Quad ? 6 : 8;
  std::array<unsigned, 8> Value{};
  for (size_t Group = 0; Group < 8; Group++) Value[Group] = Bytes[2 * Group] << 8 | Bytes[2 * Group + 1];
  // A run of zero groups to write as '::', chosen among the ones there are.
  size_t GapStart = Groups, GapLength = 0;
  if (Data.ConsumeBool()) {
    size_t Start = Data.ConsumeIntegralInRange<size_t>(0, Groups - 1);
    size_t Length = 0;
    while (Start + Length < Groups && Value[Start + Length] == 0) Length++;
    if (Length != 0) GapStart = Start, GapLength = Data.ConsumeIntegralInRange<size_t>(1, Length);
  }
  std::string Text;
  for (size_t Group = 0; Group < Groups; Group++) {
    if (Group == GapStart) {
      Text += "::";
      Group += GapLength - 1;
      continue;
    }
    if (!Text.empty() && Text.back() != ':') Text += ':';
    char Digits[8];
    std::snprintf(Digits, sizeof Digits, Data.ConsumeBool() ? "%04x" : "%x", Value[Group]);
    for (char *Digit = Digits; *Digit != '\0'; Digit++) {
      if (Data.ConsumeBool()) *Digit = static_cast<char>(std::toupper(*Digit));
    }
    Text += Digits;
  }
  if (Quad) {
    if (!Text.empty() && Text.back() != ':') Text += ':';
    Text += Decimal(&Bytes[12]);
  }
  return Text;
}

class Parser {
 public:
  Parser()
      : InetPton(EXPORTED(inet_pton, inet_pton)), Errno(EXPORTED(__errno_location, ErrnoLocation)()) {}

  // inet_pton of Text into an exact-size buffer, which must keep its contents on a rejection;
  // the result's bytes, or nullopt. errno must not change.
  std::optional<AddressBytes> Parse(int Family, const std::string &Text, uint8_t Fill) {
    std::vector<char> String(Text.c_str(), Text.c_str() + Text.size() + 1);
    AddressBytes Buffer(Family == LibC::kAF_INET ? 4 : 16, Fill);
    *Errno = kErrnoBefore;
    int Result = InetPton(Family, String.data(), Buffer.data());
    FUZZ_CHECK(*Errno == kErrnoBefore, "'%s': errno set to %d", Text.c_str(), *Errno);
    FUZZ_CHECK(Result == 0 || Result == 1, "'%s': result %d", Text.c_str(), Result);
    if (Result == 1) return Buffer;
    for (uint8_t Byte : Buffer) FUZZ_CHECK(Byte == Fill, "'%s' was rejected, yet the buffer was written", Text.c_str());
    return std::nullopt;
  }

  // Any other family: -1 and EAFNOSUPPORT, the text and the buffer not even read.
  void ExpectUnsupported(int Family, GuardedPages &Page) {
    *Errno = kErrnoBefore;
    int Result = InetPton(Family, reinterpret_cast<const char *>(Page.NoAccess()), Page.NoAccess());
    FUZZ_CHECK(Result == -1 && *Errno == LibC::kEAFNOSUPPORT, "family %d: result %d, errno %d", Family, Result, *Errno);
  }

 private:
  static constexpr int kErrnoBefore = 1234;
  decltype(&LibC::inet_pton) InetPton;
  INT32 *Errno;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Input, size_t Size) {
  static Parser Library;
  static GuardedPages Page;
  BeginInput();
  FuzzedDataProvider Data(Input, Size);

  int Family;
  switch (Data.ConsumeIntegralInRange(0, 4)) {
    case 0:
    case 1: Family = LibC::kAF_INET6; break;
    case 2:
    case 3: Family = LibC::kAF_INET; break;
    default:
      Family = Data.ConsumeIntegral<int>();
      if (Family == LibC::kAF_INET || Family == LibC::kAF_INET6) Family = 10;  // the host's AF_INET6
      Library.ExpectUnsupported(Family, Page);
      return 0;
  }
  uint8_t Fill = Data.ConsumeIntegral<uint8_t>();

  if (Data.ConsumeBool()) {
    // An address written out as the RFC does: the model, the host and the library all read it.
    AddressBytes Bytes = Data.ConsumeBytes<uint8_t>(Family == LibC::kAF_INET ? 4 : 16);
    Bytes.resize(Family == LibC::kAF_INET ? 4 : 16, 0);
    std::string Text = Rfc4291Text(Data, Family, Bytes);
    FUZZ_CHECK(Host(Family, Text) == Bytes, "the host does not read '%s' as %s", Text.c_str(), Hex(Bytes).c_str());
    FUZZ_CHECK(Model(Family, Text) == Bytes, "the model does not read '%s' as %s", Text.c_str(), Hex(Bytes).c_str());
    std::optional<AddressBytes> Parsed = Library.Parse(Family, Text, Fill);
    FUZZ_CHECK(Parsed == Bytes, "'%s': %s, expected %s", Text.c_str(), Parsed ? Hex(*Parsed).c_str() : "rejected",
               Hex(Bytes).c_str());
  } else {
    std::string Text = Data.ConsumeRemainingBytesAsString();
    Text.resize(std::strlen(Text.c_str()));
    std::optional<AddressBytes> Parsed = Library.Parse(Family, Text, Fill);
    std::optional<AddressBytes> Expected = Model(Family, Text);
    FUZZ_CHECK(Parsed == Expected, "'%s': %s, the model %s", Text.c_str(), Parsed ? Hex(*Parsed).c_str() : "rejected",
               Expected ? Hex(*Expected).c_str() : "rejects");
    // Every text the host reads is one of the standard forms, which the library must read alike.
    std::optional<AddressBytes> HostBytes = Host(Family, Text);
    if (HostBytes) {
      FUZZ_CHECK(Parsed == HostBytes, "'%s': %s, the host %s", Text.c_str(), Parsed ? Hex(*Parsed).c_str() : "rejected",
                 Hex(*HostBytes).c_str());
    }
  }
  ExpectPoolBalanced();
  return 0;
}
