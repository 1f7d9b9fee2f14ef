// The import library's companion routines against the host C library's: every overlap of a
// copy in both directions, tables of strings for the rest, data against pages that fault on any
// access, and the routines that allocate through the driver under the fake pool's accounting.
#include <Companion.h>

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <Buffers.h>
#include "DriverFixture.h"
#include <ReferenceLoops.h>
#include "Variants.h"

namespace {
using namespace std::literals;

// Most values sit on or beside a power of two, such as 15, 16 and 17 or 2047, 2048 and 2049, where
// a copy or scan that works in blocks changes from whole blocks to a remainder. 5000 makes a range
// longer than one 4096-byte page.
const size_t kLengths[] = {0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 255, 256, 2047, 2048, 2049, 4096, 5000};

// The distances by which a copy's ranges lie apart for Length: every one up to 80 bytes either
// way, and around every block multiple, the length and beyond it for longer copies.
std::vector<ptrdiff_t> Distances(size_t Length) {
  std::vector<ptrdiff_t> Result;
  auto Add = [&Result](ptrdiff_t Distance) {
    // The ranges added below overlap for short lengths, so a distance already present is skipped.
    // At Length 16 each near value falls within -80 to 80 and the result stays at 161 distances;
    // at Length 100 the values 81 to 85 and 97 to 103 join it, with their negatives.
    if (std::find(Result.begin(), Result.end(), Distance) == Result.end()) Result.push_back(Distance);
  };
  for (ptrdiff_t Distance = -80; Distance <= 80; Distance++) Add(Distance);
  for (ptrdiff_t Near : {ptrdiff_t(Length), ptrdiff_t(Length) / 2, ptrdiff_t(Length) - 1, ptrdiff_t(Length) + 1, ptrdiff_t(Length) - 17}) {
    for (ptrdiff_t Step = -2; Step <= 2; Step++) {
      Add(Near + Step);
      Add(-(Near + Step));
    }
  }
  return Result;
}

// Beyond kLengths: where an overlapping forward copy, too, goes through the string instruction.
const size_t kLongCopyLengths[] = {16383, 16384, 16401, 20000};

// The host's memmove works on one copy of a random buffer and gives the expected bytes; the
// companion's memmove then runs on the buffer itself and its memcpy on a second copy. Whole
// buffers are compared, so a byte written outside the destination fails the test as surely as a
// wrong byte within it.
TEST(CompanionCopyTest, MemmoveAndMemcpyMatchTheHostsMemmoveAtEveryOverlap) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 Random(20);
  std::vector<size_t> Lengths(std::begin(kLengths), std::end(kLengths));
  Lengths.insert(Lengths.end(), std::begin(kLongCopyLengths), std::end(kLongCopyLengths));
  for (size_t Length : Lengths) {
    for (ptrdiff_t Distance : Distances(Length)) {
      size_t Span = Length + (size_t)std::abs(Distance);
      for (size_t Start : {size_t{0}, size_t{5}, size_t{11}}) {  // alignment of the lower range
        // Span covers both ranges, and the bytes before Start and the 32 after the span belong to
        // neither, so they show stray writes. Length 16 at distance -3 with Start 5 gives a span
        // of 19 and a buffer of 56 bytes.
        std::vector<unsigned char> Buffer(Start + Span + 32);
        for (unsigned char &Byte : Buffer) Byte = (unsigned char)Random();
        unsigned char *Low = &Buffer[Start], *High = Low + std::abs(Distance);
        // A positive distance puts the destination above the source, a negative one below it. At
        // distance -3 To is Low and From is three bytes higher, the overlap that an ascending copy
        // handles; at +3 the same ascending copy would overwrite source bytes before reading them.
        unsigned char *To = Distance >= 0 ? High : Low, *From = Distance >= 0 ? Low : High;
        // Both copies are taken before any routine runs, because the companion's memmove changes
        // Buffer in place and all three copies must start from the same bytes.
        std::vector<unsigned char> Expected = Buffer, Copied = Buffer;
        ::memmove(&Expected[To - Buffer.data()], &Expected[From - Buffer.data()], Length);
        ASSERT_EQ(Companion::memmove(To, From, Length), To);
        ASSERT_EQ(Buffer, Expected) << "memmove " << Length << " bytes, to - from " << Distance;
        // memcpy is the same copy: overlapping ranges come out as memmove leaves them.
        unsigned char *CopyTo = Copied.data() + (To - Buffer.data());
        ASSERT_EQ(Companion::memcpy(CopyTo, Copied.data() + (From - Buffer.data()), Length), CopyTo);
        ASSERT_EQ(Copied, Expected) << "memcpy " << Length << " bytes, to - from " << Distance;
      }
    }
  }
}

TEST(CompanionCopyTest, CopiesReachTheEdgesOfGuardedPagesAndNoFurther) {
  // The longest data is 5000 bytes, and a copy at each end of Source needs 10000 without
  // overlapping. Three 4096-byte pages hold that, two would not; Destination holds one copy at a
  // time, so two pages are enough.
  GuardedPages Source(3), Destination(2);  // room for a copy at either end of Source
  std::mt19937 Random(21);
  for (size_t Length : kLengths) {
    std::vector<unsigned char> Data(Length);
    for (unsigned char &Byte : Data) Byte = (unsigned char)Random();
    unsigned char *SourceAtEnd = Source.PlaceAtEnd(Data.data(), Length, 0);
    unsigned char *SourceAtStart = Source.PlaceAtStart(Data.data(), Length, 0);
    for (unsigned char *From : {SourceAtEnd, SourceAtStart}) {
      for (unsigned char *To : {Destination.AtEnd(Length), Destination.AtStart()}) {
        // The destination is cleared before each call, otherwise the bytes left by the previous
        // copy of the same data would let a routine that wrote nothing pass.
        std::fill_n(To, Length, 0);
        Companion::memcpy(To, From, Length);
        ASSERT_TRUE(std::equal(Data.begin(), Data.end(), To)) << "memcpy " << Length;
        std::fill_n(To, Length, 0);
        Companion::memmove(To, From, Length);
        ASSERT_TRUE(std::equal(Data.begin(), Data.end(), To)) << "memmove " << Length;
      }
    }
    // Within one page, overlapping, ending at the fault: up and down by 3.
    if (Length + 3 <= Source.Size()) {
      // The Length + 3 bytes hold the data at both positions. For Length 8 the move up writes
      // offsets 3 to 10 of 11, the last one just before the fault. It leaves the data whole at End
      // + 3, which is what the move down then reads, so the two moves must run in this order.
      unsigned char *End = Source.AtEnd(Length + 3);
      std::copy(Data.begin(), Data.end(), End);
      Companion::memmove(End + 3, End, Length);
      ASSERT_TRUE(std::equal(Data.begin(), Data.end(), End + 3)) << "memmove up " << Length;
      Companion::memmove(End, End + 3, Length);
      ASSERT_TRUE(std::equal(Data.begin(), Data.end(), End)) << "memmove down " << Length;
    }
  }
  // Nothing is touched for a count of 0, whatever the addresses.
  EXPECT_EQ(Companion::memcpy(NoAccessPage(), NoAccessPage() + 1, 0), NoAccessPage());
  EXPECT_EQ(Companion::memmove(NoAccessPage(), NoAccessPage() + 1, 0), NoAccessPage());
  EXPECT_EQ(Companion::memchr(NoAccessPage(), 0, 0), nullptr);
  EXPECT_EQ(Companion::strnlen(reinterpret_cast<const char *>(NoAccessPage()), 0), 0u);
}

TEST(CompanionScanTest, MemchrFindsTheFirstMatchInsideItsRangeOnly) {
  GuardedPages Page(3);  // room for the data at either end
  std::mt19937 Random(22);
  for (size_t Length : kLengths) {
    for (size_t Shift = 0; Shift < 16; Shift++) {
      std::vector<unsigned char> Data(Length);
      // The filler runs from 'a' to 't' only, so 0xE9 occurs once, where the next line puts it,
      // and 'z' and 0 do not occur at all. The searches below thus cover a single match, likely
      // repeated ones and certain misses.
      for (unsigned char &Byte : Data) Byte = (unsigned char)('a' + Random() % 20);
      if (Length > 0) Data[Random() % Length] = 0xE9;
      unsigned char *AtEnd = Page.PlaceAtEnd(Data.data(), Length, 0);
      unsigned char *AtStart = Page.AtStart() + Shift;
      std::copy(Data.begin(), Data.end(), AtStart);
      for (unsigned char *Bytes : {AtEnd, AtStart}) {
        // memchr converts the sought value to unsigned char, so -23 and 0x1E9 must both find the
        // 0xE9 byte: -23 + 256 is 233, which is 0xE9, and the low byte of 0x1E9 is the same. A
        // comparison made with the whole int would miss it.
        for (int Value : {0xE9, -23, 0x1E9, int{'a'}, int{'t'}, int{'z'}, 0}) {
          ASSERT_EQ(Companion::memchr(Bytes, Value, Length), ::memchr(Bytes, Value, Length)) << Length << " value " << Value;
        }
        // A match just past the range does not count.
        if (Length > 0) ASSERT_EQ(Companion::memchr(Bytes, Bytes[Length - 1], Length - 1), ::memchr(Bytes, Bytes[Length - 1], Length - 1));
      }
    }
  }
}

TEST(CompanionScanTest, StrlenAndStrnlenAtEveryAlignmentAndLength) {
  GuardedPages Page(3);  // room for the data at either end
  std::mt19937 Random(23);
  for (size_t Length : kLengths) {
    std::vector<char> String(Length + 1, '\0');
    // Random() % 255 + 1 lies between 1 and 255, so no NUL falls inside the string and its length
    // is exactly Length. Bytes above 0x7F are included, which a scan must not mistake for a
    // terminator.
    for (size_t Index = 0; Index < Length; Index++) String[Index] = (char)(1 + Random() % 255);
    for (size_t Shift = 0; Shift < 16; Shift++) {
      // The NUL as the last byte before the fault, and the string at every alignment.
      char *AtEnd = reinterpret_cast<char *>(Page.PlaceAtEnd(String.data(), Length + 1, 0));
      char *AtStart = reinterpret_cast<char *>(Page.AtStart()) + Shift;
      std::copy(String.begin(), String.end(), AtStart);
      for (const char *S : {AtEnd, AtStart}) {
        ASSERT_EQ(Companion::strlen(S), Length) << "shift " << Shift;
        // The limits stop before the NUL, exactly at it and beyond it. With the largest size_t the
        // sum of S and the limit wraps round, so a routine that computed an end address that way
        // would stop too early.
        for (size_t Limit : {size_t{0}, Length / 2, Length, Length + 1, ~size_t{0}}) {
          ASSERT_EQ(Companion::strnlen(S, Limit), ::strnlen(S, Limit)) << Length << " limit " << Limit;
        }
      }
    }
    // Without a terminator, ending at the fault: strnlen stops at its limit.
    const char *Unterminated = reinterpret_cast<const char *>(Page.PlaceAtEnd(String.data(), Length, 0));
    ASSERT_EQ(Companion::strnlen(Unterminated, Length), Length);
  }
}

// A destination of 0x5A bytes with room for Text plus slack, compared after a call as a whole.
std::vector<char> Destination(std::string_view Text, size_t Room) {
  std::vector<char> Buffer(Room, 0x5A);
  std::copy(Text.begin(), Text.end(), Buffer.begin());
  // The terminator is written only where it fits, since a Text that fills the whole Room leaves no
  // byte for it. "xy" in a Room of 15 becomes x, y, a NUL and twelve bytes of 0x5A, among which
  // any later write shows up.
  if (Text.size() < Room) Buffer[Text.size()] = '\0';
  return Buffer;
}

TEST(CompanionStringTest, CopiesAndAppendsWriteWhatTheHostsWrite) {
  struct Case {
    std::string_view Start, Source;
    size_t Count;
  };
  // The counts fall below, on and above the source's length because strncpy treats them
  // differently: "abc" with 2 is left without a terminator, while with 9 it is padded with six
  // NULs. strncat with the same counts adds one NUL and no padding.
  const Case Cases[] = {
      {"", "", 0},          {"", "abc", 0},         {"", "abc", 2},          {"", "abc", 3},
      {"", "abc", 4},       {"", "abc", 9},         {"xy", "abc", 1},        {"xy", "abc", 5},
      {"xy", "", 3},        {"longer start", "q", 1}, {"a", "\xE9\xFF\x80", 3}, {"", "0123456789abcdefghijk", 20},
      {"0123456789abcdef", "0123456789abcdefghij", 17},
  };
  for (const Case &C : Cases) {
    std::string Source(C.Source);
    SCOPED_TRACE(testing::Message() << "start \"" << C.Start << "\" source \"" << Source << "\" count " << C.Count);
    // Room must hold the longest result of the four routines. For "xy", "abc" and 5 it is 2 + 5 +
    // 8 = 15, while strncpy writes 5 bytes and strcat ends after 6; the rest stays 0x5A in both
    // buffers if nothing writes too far.
    size_t Room = C.Start.size() + std::max(Source.size(), C.Count) + 8;
    auto Ours = Destination(C.Start, Room), Host = Ours;
    EXPECT_EQ(Companion::strcpy(Ours.data(), Source.c_str()), Ours.data());
    ::strcpy(Host.data(), Source.c_str());
    EXPECT_EQ(Ours, Host) << "strcpy";
    // The routines write in place, so both buffers are rebuilt before the next one; appending to
    // the previous result would test a different start string and could outgrow Room.
    Ours = Host = Destination(C.Start, Room);
    EXPECT_EQ(Companion::strncpy(Ours.data(), Source.c_str(), C.Count), Ours.data());
    ::strncpy(Host.data(), Source.c_str(), C.Count);
    EXPECT_EQ(Ours, Host) << "strncpy";
    Ours = Host = Destination(C.Start, Room);
    EXPECT_EQ(Companion::strcat(Ours.data(), Source.c_str()), Ours.data());
    ::strcat(Host.data(), Source.c_str());
    EXPECT_EQ(Ours, Host) << "strcat";
    Ours = Host = Destination(C.Start, Room);
    EXPECT_EQ(Companion::strncat(Ours.data(), Source.c_str(), C.Count), Ours.data());
    ::strncat(Host.data(), Source.c_str(), C.Count);
    EXPECT_EQ(Ours, Host) << "strncat";
  }
  // strncpy and strncat read no byte of the source beyond the count: a source that ends at
  // the fault without a terminator.
  GuardedPages Page;
  const char *Unterminated = reinterpret_cast<const char *>(Page.PlaceAtEnd("abcdef", 6, 0));
  char Buffer[16] = "xy";
  Companion::strncat(Buffer, Unterminated, 6);
  EXPECT_STREQ(Buffer, "xyabcdef");
  Companion::strncpy(Buffer, Unterminated, 6);
  // strncpy writes six bytes and no NUL, since the count is used up first. Offsets 6 and 7
  // therefore still hold the "ef" of the earlier "xyabcdef", and the view compares eight bytes
  // because the call itself leaves no terminator.
  EXPECT_EQ(std::string_view(Buffer, 8), "abcdefef"sv);
}

// C defines only the sign of a comparison's result, so two correct libraries may return different
// magnitudes. Both results are reduced to -1, 0 or 1 before they are compared.
int Sign(int Value) { return (Value > 0) - (Value < 0); }

// strncpy, which goes a block at a time, from sources of every length at every alignment, each
// ending just before a fault, for counts short of, at and past the terminator: what it writes is
// what the host's writes, and no byte after the count; an unterminated source is read no
// further than the count.
TEST(CompanionStringTest, StrncpyWritesWhatTheHostsWritesAtEveryAlignment) {
  GuardedPages Page(2);
  std::mt19937 Random(27);
  for (size_t Length : kLengths) {
    std::string Source(Length, 'a');
    for (char &Byte : Source) Byte = (char)(1 + Random() % 255);
    for (size_t Shift = 0; Shift < 16; Shift++) {
      char *Placed = reinterpret_cast<char *>(Page.PlaceAtEnd(Source.c_str(), Length + 1, 0)) - Shift;
      std::memmove(Placed, Placed + Shift, Length + 1);
      for (size_t Count : {Length / 2, Length, Length + 1, Length + 17, Length + 100}) {
        std::vector<char> Ours(Count + 32, 0x5A), Host = Ours;
        Companion::strncpy(Ours.data() + Shift % 3, Placed, Count);
        ::strncpy(Host.data() + Shift % 3, Placed, Count);
        ASSERT_EQ(Ours, Host) << Length << " bytes at shift " << Shift << ", count " << Count;
      }
    }
    const char *Unterminated = reinterpret_cast<const char *>(Page.PlaceAtEnd(Source.data(), Length, 0));
    std::vector<char> Ours(Length + 8, 0x5A);
    Companion::strncpy(Ours.data(), Unterminated, Length);
    ASSERT_EQ(std::string_view(Ours.data(), Length), Source);
  }
}

TEST(CompanionStringTest, ComparisonsOrderAsTheHostsDo) {
  struct Case {
    std::string_view First, Second;
  };
  // "[" and "{", "@" and "`", and 0xC9 and 0xE9 differ by 0x20 just as upper and lower case
  // letters do, yet are not ASCII letters; folding case by that bit alone would make them equal.
  // The 0x80 and 0xFF cases need bytes compared as unsigned. The sv suffix keeps the bytes after
  // an embedded NUL.
  const Case Cases[] = {
      {"", ""},       {"a", ""},          {"", "a"},          {"abc", "abc"},      {"abc", "abd"},
      {"abd", "abc"}, {"ab", "abc"},      {"abc", "ab"},      {"ABC", "abc"},      {"abc", "ABD"},
      {"a[", "A{"},   {"@", "`"},         {"Zebra", "apple"}, {"\x80", "a"},       {"a", "\xFF"},
      {"\xE9t\xE9", "\xC9T\xC9"}, {"same\0after"sv, "same\0other"sv}, {"HeLLo, World", "hello, world"},
  };
  for (const Case &C : Cases) {
    std::string First(C.First), Second(C.Second);  // each ends at its first NUL
    for (size_t Count : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{100}}) {
      EXPECT_EQ(Sign(Companion::strncmp(First.c_str(), Second.c_str(), Count)), Sign(::strncmp(First.c_str(), Second.c_str(), Count)))
          << "strncmp \"" << First << "\", \"" << Second << "\", " << Count;
    }
    EXPECT_EQ(Sign(Companion::strcasecmp(First.c_str(), Second.c_str())), Sign(::strcasecmp(First.c_str(), Second.c_str())))
        << "strcasecmp \"" << First << "\", \"" << Second << "\"";
  }
  // strncmp reads no further than the count.
  GuardedPages Page, Other;
  const char *Left = reinterpret_cast<const char *>(Page.PlaceAtEnd("abcd", 4, 0));
  const char *Right = reinterpret_cast<const char *>(Other.PlaceAtEnd("abcd", 4, 0));
  // The four bytes are equal, so no difference and no NUL ends the comparison early. Only the
  // count does, and a fifth read on either side would fault.
  EXPECT_EQ(Companion::strncmp(Left, Right, 4), 0);
}

//
// Long strings at every pair of alignments, each ending just before a fault, equal but for one
// byte (or not at all): the order, unsigned and with case folded, is the host's for counts
// that stop before, at and past the difference.
//
TEST(CompanionStringTest, LongComparisonsOrderAsTheHostsDoAtEveryAlignment) {
  GuardedPages FirstPage(2), SecondPage(2);
  std::mt19937 Random(26);
  for (size_t Length : kLengths) {
    for (size_t Round = 0; Round < 24; Round++) {
      std::string First(Length, 'a');
      for (char &Byte : First) Byte = (char)(Random() % 3 == 0 ? 0x80 + Random() % 0x7F : "aBcDeZ@["[Random() % 8]);
      std::string Second = First;
      size_t At = Length == 0 ? 0 : Random() % Length;
      if (Round % 4 != 0 && Length > 0) Second[At] = (char)(Random() % 255 + 1);
      if (Round % 8 == 1) Second.resize(At);  // ends first
      char *Left = reinterpret_cast<char *>(FirstPage.PlaceAtEnd(First.c_str(), First.size() + 1, 0)) - Round % 16;
      std::memmove(Left, Left + Round % 16, First.size() + 1);  // at another alignment
      const char *Right = reinterpret_cast<const char *>(SecondPage.PlaceAtEnd(Second.c_str(), Second.size() + 1, 0));
      for (size_t Count : {At, At + 1, Length + 1, ~size_t{0}}) {
        ASSERT_EQ(Sign(Companion::strncmp(Left, Right, Count)), Sign(::strncmp(Left, Right, Count)))
            << Length << " bytes, at " << At << ", count " << Count;
      }
      for (char &Byte : Second) {  // the other case, which strcasecmp ignores
        if (Random() % 2 && std::isalpha((unsigned char)Byte)) Byte ^= 0x20;
      }
      Right = reinterpret_cast<const char *>(SecondPage.PlaceAtEnd(Second.c_str(), Second.size() + 1, 0));
      ASSERT_EQ(Sign(Companion::strcasecmp(Left, Right)), Sign(::strcasecmp(Left, Right))) << Length << " bytes, at " << At;
    }
  }
}

TEST(CompanionStringTest, SearchesFindWhatTheHostsFind) {
  struct Case {
    const char *String, *Sought;
  };
  // Each pair serves both searches: strstr takes the second string as a sequence, strpbrk as a set
  // of characters. In "abababac" the search for "ababac" fails at offset 5, and the match starts
  // at offset 2, inside the bytes already compared, so a search that resumed after the mismatch
  // would miss it.
  const Case Cases[] = {
      {"", ""},           {"", "a"},              {"abc", ""},          {"abc", "a"},        {"abc", "c"},
      {"abc", "abc"},     {"abc", "abcd"},        {"abcabd", "abd"},    {"aaab", "aab"},     {"abababac", "ababac"},
      {"xyz", "q"},       {"hello world", "o w"}, {"\xE9\xE9t\xE9", "t\xE9"}, {"mississippi", "issip"},
      {"key=value;other", "=;"}, {"a,b;c", ";,"}, {"no separators", ",;"},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(Companion::strstr(C.String, C.Sought), ::strstr(C.String, C.Sought)) << "strstr \"" << C.String << "\", \"" << C.Sought << "\"";
    EXPECT_EQ(Companion::strpbrk(C.String, C.Sought), ::strpbrk(C.String, C.Sought)) << "strpbrk \"" << C.String << "\", \"" << C.Sought << "\"";
  }
  // Matches that end at the string's last byte, before the fault.
  GuardedPages Page;
  // 16 counts the 15 letters and spaces and the NUL, so the NUL is the last readable byte.
  // "needle" starts at offset 9 and its "l" is at 13. The search for "needles" must stop on
  // meeting the NUL instead of reading on into the fault.
  const char *Text = reinterpret_cast<const char *>(Page.PlaceAtEnd("find the needle", 16, 0));
  EXPECT_EQ(Companion::strstr(Text, "needle"), Text + 9);
  EXPECT_EQ(Companion::strstr(Text, "needles"), nullptr);
  EXPECT_EQ(Companion::strpbrk(Text, "l"), Text + 13);
}

// Texts of two or three letters, where periodic patterns and near misses abound.
TEST(CompanionStringTest, StrstrFindsWhatTheHostsFindInTextsOfFewLetters) {
  std::mt19937 Random(24);
  for (int Round = 0; Round < 40000; Round++) {
    const char *Letters = Round % 2 == 0 ? "ab" : "abc";
    size_t Count = Round % 2 == 0 ? 2 : 3;
    std::string Text(Random() % 64, 'a'), Sought(Random() % 12, 'a');
    for (char &Byte : Text) Byte = Letters[Random() % Count];
    for (char &Byte : Sought) Byte = Letters[Random() % Count];
    if (Round % 3 == 0 && Sought.size() <= Text.size()) {
      // The + 1 allows the last possible position and keeps the divisor above zero when both
      // strings have the same length. With a Text of 10 and a Sought of 4, At runs from 0 to 6.
      // The replacement has the length it replaces, so Text does not grow.
      size_t At = Random() % (Text.size() - Sought.size() + 1);
      Text.replace(At, Sought.size(), Sought);  // present at least once
    }
    ASSERT_EQ(Companion::strstr(Text.c_str(), Sought.c_str()), ::strstr(Text.c_str(), Sought.c_str()))
        << "\"" << Text << "\", \"" << Sought << "\"";
  }
}

// Long texts of few letters, with the byte after the sought string's cut now rare and now
// common, ending just before the fault: the windows passed over a block at a time are those the
// search would pass one by one.
TEST(CompanionStringTest, StrstrFindsWhatTheHostsFindInLongTextsAtThePageEnd) {
  GuardedPages Page(2);
  std::mt19937 Random(25);
  for (int Round = 0; Round < 3000; Round++) {
    std::string Text(1 + Random() % 3000, 'a'), Sought(1 + Random() % 9, 'a');
    unsigned Rare = 1 + Random() % 40;  // one byte in Rare is a 'z'
    for (char &Byte : Text) Byte = Random() % Rare == 0 ? 'z' : "abc"[Random() % 3];
    for (char &Byte : Sought) Byte = Random() % 3 == 0 ? 'z' : "abc"[Random() % 3];
    if (Round % 2 == 0 && Sought.size() <= Text.size()) {
      Text.replace(Random() % (Text.size() - Sought.size() + 1), Sought.size(), Sought);
    }
    const char *Placed = reinterpret_cast<const char *>(Page.PlaceAtEnd(Text.c_str(), Text.size() + 1, 0));
    const char *Found = ::strstr(Placed, Sought.c_str());
    ASSERT_EQ(Companion::strstr(Placed, Sought.c_str()), Found) << "\"" << Text << "\", \"" << Sought << "\"";
  }
}

// A text with no terminator before the fault, the sought string near its start: strstr reads on
// only a little past the match, not to the text's end as a length taken first would.
TEST(CompanionStringTest, StrstrReadsTheTextOnlyAsFarAsTheSearchGets) {
  GuardedPages Page(2);
  std::string Text(4096, 'x');
  Text.replace(100, 6, "needle");
  const char *Placed = reinterpret_cast<const char *>(Page.PlaceAtEnd(Text.data(), Text.size(), 0));
  EXPECT_EQ(Companion::strstr(Placed, "needle"), Placed + 100);
  EXPECT_EQ(Companion::strstr(Placed, "xneedlex"), Placed + 99);
}

TEST(CompanionStringTest, TokensComeAsTheHostsStrtokRGivesThem) {
  struct Case {
    const char *Text, *Separators;
  };
  const Case Cases[] = {
      {"", ","},        {",,,", ","},             {"a", ","},          {"a,b,,c,", ","},
      {",lead", ","},   {"one two\tthree", " \t"}, {"no-separator", ""}, {"x=1; y=2;;z", "; ="},
  };
  for (const Case &C : Cases) {
    // Tokenizing writes NULs over separators in the text, so each of the three runs needs its own
    // writable copy.
    std::vector<char> Ours = CString(C.Text), Host = CString(C.Text), Plain = CString(C.Text);
    char *OurNext = nullptr, *HostNext = nullptr;
    std::vector<std::string> OurTokens, HostTokens, PlainTokens;
    for (char *Token = Companion::strtok_r(Ours.data(), C.Separators, &OurNext); Token != nullptr;
         Token = Companion::strtok_r(nullptr, C.Separators, &OurNext)) {
      OurTokens.push_back(Token);
    }
    for (char *Token = ::strtok_r(Host.data(), C.Separators, &HostNext); Token != nullptr;
         Token = ::strtok_r(nullptr, C.Separators, &HostNext)) {
      HostTokens.push_back(Token);
    }
    // strtok takes no position from the caller and keeps its own between calls, so this loop must
    // run to its NULL before another text is started. Its tokens are held against those of the
    // host's strtok_r.
    for (char *Token = Companion::strtok(Plain.data(), C.Separators); Token != nullptr; Token = Companion::strtok(nullptr, C.Separators)) {
      PlainTokens.push_back(Token);
    }
    EXPECT_EQ(OurTokens, HostTokens) << "\"" << C.Text << "\"";
    EXPECT_EQ(PlainTokens, HostTokens) << "strtok \"" << C.Text << "\"";
    EXPECT_EQ(Ours, Host) << "the text as left, \"" << C.Text << "\"";
    // Once the text is used up, further calls keep returning NULL.
    EXPECT_EQ(Companion::strtok_r(nullptr, C.Separators, &OurNext), nullptr);
  }
}

// strpbrk and strtok_r take the driver's spans in the variant DllImportConstructor chooses: in
// each variant, sets of two bytes up to a block's worth and beyond it, texts ending at every
// offset of a page's last line and the sets before a fault too, against the reference span and
// the host's strtok_r.
class CompanionVariantTest : public ::testing::TestWithParam<LIBC_VARIANT> {
 protected:
  void SetUp() override {
    if (!LibC::SelectVariant(GetParam())) GTEST_SKIP() << "this processor cannot run " << kLibcVariantNames[GetParam()];
  }
  void TearDown() override { LibC::ChooseVariant(); }
};

TEST_P(CompanionVariantTest, StrpbrkAndStrtokFindWhatTheReferenceFinds) {
  const char *const Sets[] = {"ab", ",;", "\x80\xFF", "aAbBzZ@[", "\x01" "ACEGIacegz\x80\xC1\xE9\xFF",
                              "abcdefghijklmno", "abcdefghijklmnop", "abcdefghijklmnopqrstuvwxyz"};
  GuardedPages Page(2), SetPage;
  std::mt19937 Random(28);
  for (size_t Length : kLengths) {
    for (size_t Shift = 0; Shift < 64; Shift++) {
      for (const char *Literal : Sets) {
        size_t SetLength = std::strlen(Literal);
        const char *Set = reinterpret_cast<const char *>(SetPage.PlaceAtEnd(Literal, SetLength + 1, Shift % 17));
        // Mostly bytes outside the set, members now and then: tokens of every length.
        std::string Text(Length, 'q');
        for (char &Byte : Text) Byte = Random() % 6 == 0 ? Literal[Random() % SetLength] : "xyQ\x7F"[Random() % 4];
        char *Placed = reinterpret_cast<char *>(Page.PlaceAtEnd(Text.c_str(), Length + 1, Shift));
        size_t Stop = Reference::Span(Placed, Set, false);
        ASSERT_EQ(Companion::strpbrk(Placed, Set), Placed[Stop] == '\0' ? nullptr : Placed + Stop) << Length << " set " << Literal;
        std::vector<char> Host = CString(Text);
        char *OurNext = nullptr, *HostNext = nullptr;
        char *Ours = Companion::strtok_r(Placed, Set, &OurNext), *Theirs = ::strtok_r(Host.data(), Set, &HostNext);
        while (Ours != nullptr && Theirs != nullptr) {
          ASSERT_EQ(Ours - Placed, Theirs - Host.data()) << Length << " set " << Literal;
          Ours = Companion::strtok_r(nullptr, Set, &OurNext);
          Theirs = ::strtok_r(nullptr, Set, &HostNext);
        }
        ASSERT_EQ(Ours, nullptr) << Length << " set " << Literal;
        ASSERT_EQ(Theirs, nullptr) << Length << " set " << Literal;
        ASSERT_TRUE(std::equal(Host.begin(), Host.end(), Placed)) << Length << " set " << Literal;
      }
      if (Length > 256) Shift += 7;
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Variants, CompanionVariantTest, ::testing::ValuesIn(AllVariants()), VariantName);

TEST(CompanionCTypeTest, ClassesAgreeWithTheHostsInTheCLocale) {
  struct Class {
    const char *Name;
    // The companion's routines use the EFIAPI calling convention, which can differ from the
    // host's, so the two sides need separate pointer types.
    INT32(EFIAPI *Ours)(INT32);
    int (*Host)(int);
  };
  const Class Classes[] = {
      {"isalpha", Companion::isalpha, ::isalpha}, {"isblank", Companion::isblank, ::isblank},
      {"iscntrl", Companion::iscntrl, ::iscntrl}, {"isgraph", Companion::isgraph, ::isgraph},
      {"islower", Companion::islower, ::islower}, {"isprint", Companion::isprint, ::isprint},
      {"ispunct", Companion::ispunct, ::ispunct},
  };
  // The host's classification functions are defined for EOF, here -1, and for the values of
  // unsigned char, so this range is as far as they can be asked.
  for (int C = -1; C <= 255; C++) {
    for (const Class &Each : Classes) {
      // The host may return any nonzero value for a member of a class, whereas the companion must
      // return exactly 1, so the host's answer is reduced to 0 or 1 first.
      ASSERT_EQ(Each.Ours(C), Each.Host(C) != 0 ? 1 : 0) << Each.Name << " (" << C << ")";
    }
    ASSERT_EQ(Companion::toupper(C), ::toupper(C)) << "toupper (" << C << ")";
  }
  // Beyond unsigned char: in no class, and left as they are.
  for (int C : {256, 0x141, 0x161, -2, -128, INT32_MIN, INT32_MAX}) {
    for (const Class &Each : Classes) EXPECT_EQ(Each.Ours(C), 0) << Each.Name << " (" << C << ")";
    EXPECT_EQ(Companion::toupper(C), C);
  }
}

INT32 EFIAPI CompareInts(const VOID *Left, const VOID *Right) {
  int A = *static_cast<const int *>(Left), B = *static_cast<const int *>(Right);
  // The two comparisons give -1, 0 or 1 without the overflow that A - B could cause; for 2 and 5
  // the result is 0 - 1 = -1.
  return (A > B) - (A < B);
}
// The host's bsearch needs a comparator in its own calling convention. Forwarding to CompareInts
// keeps one ordering for both searches.
int HostCompareInts(const void *Left, const void *Right) { return CompareInts(Left, Right); }

TEST(CompanionStdlibTest, BsearchFindsEveryElementAndNoMissingOne) {
  for (size_t Count = 0; Count <= 40; Count++) {
    std::vector<int> Sorted(Count + 1);  // never empty: the host's bsearch wants an address even for none
    // The values 1, 4, 7 and so on leave two missing keys between neighbours. For two elements the
    // keys run from -1 to 8, so the loop meets both elements, the gap between them and keys below
    // the first and above the last.
    for (size_t Index = 0; Index < Count; Index++) Sorted[Index] = (int)(3 * Index + 1);
    for (int Key = -1; Key <= (int)(3 * Count + 2); Key++) {
      void *Ours = Companion::bsearch(&Key, Sorted.data(), Count, sizeof(int), CompareInts);
      void *Host = ::bsearch(&Key, Sorted.data(), Count, sizeof(int), HostCompareInts);
      ASSERT_EQ(Ours, Host) << Count << " elements, key " << Key;  // distinct keys: one answer
    }
  }
  // Equal elements: one of them.
  std::vector<int> Equal(9, 5);
  int Key = 5;
  // Which of several equal elements bsearch returns is unspecified, so only the value found is
  // checked, not its address or the host's choice.
  auto *Found = static_cast<int *>(Companion::bsearch(&Key, Equal.data(), Equal.size(), sizeof(int), CompareInts));
  ASSERT_NE(Found, nullptr);
  EXPECT_EQ(*Found, 5);
}

TEST(CompanionStdlibTest, AbsoluteValuesAgreeWithTheHosts) {
  for (INT32 Value : {0, 1, -1, 42, -42, INT32_MAX, INT32_MIN + 1}) {
    EXPECT_EQ(Companion::abs(Value), ::abs(Value));
    EXPECT_EQ(Companion::labs(Value), ::labs(Value));
  }
  for (INT64 Value : {INT64{0}, INT64{-7}, INT64{1} << 40, -(INT64{1} << 40), INT64{INT64_MAX}, INT64{INT64_MIN} + 1}) {
    EXPECT_EQ(Companion::llabs(Value), ::llabs(Value));
  }
  // C leaves abs of the smallest int undefined, so the host is not asked and the expected value is
  // written out. The loops above stop one short of the minimum for the same reason.
  EXPECT_EQ(Companion::abs(INT32_MIN), INT32_MIN);  // no magnitude of its type: as it is
}

TEST(CompanionStdlibTest, RandRepeatsItsSequenceForASeedAndStaysInRange) {
  std::vector<INT32> First, Again, Other;
  Companion::srand(7);
  for (int Index = 0; Index < 1000; Index++) First.push_back(Companion::rand());
  Companion::srand(7);
  for (int Index = 0; Index < 1000; Index++) Again.push_back(Companion::rand());
  Companion::srand(8);
  for (int Index = 0; Index < 1000; Index++) Other.push_back(Companion::rand());
  EXPECT_EQ(First, Again);
  EXPECT_NE(First, Other);
  INT32 Lowest = *std::min_element(First.begin(), First.end()), Highest = *std::max_element(First.begin(), First.end());
  EXPECT_GE(Lowest, 0);
  EXPECT_LE(Highest, Companion::kRandMax);
  // Spread over the range: the top bit and low values both come up in 1000 draws.
  EXPECT_GT(Highest, Companion::kRandMax / 2);
  EXPECT_LT(Lowest, Companion::kRandMax / 2);
  // std::unique detects only neighbouring duplicates, so the draws must be sorted first. Sorting
  // loses the order in which they came, which is why the comparisons with Again and Other stand
  // earlier.
  std::sort(First.begin(), First.end());
  EXPECT_EQ(std::unique(First.begin(), First.end()), First.end()) << "a value repeats within 1000 draws";
}

// The routines that allocate: through the driver's heap on the fake pool, every block accounted.
class CompanionHeapTest : public DriverTest {};

TEST_F(CompanionHeapTest, CallocZeroesItsBlockAndRefusesAnOverflowingProduct) {
  // {0, 0} and {3, 0} ask for no bytes, and calloc must still return a block of its own that can
  // be freed. 7 x 3 must leave 21 in the eight bytes just before the block, where the size is
  // recorded.
  for (auto [Count, Size] : {std::pair<size_t, size_t>{0, 0}, {1, 1}, {7, 3}, {1000, 16}, {3, 0}}) {
    size_t Before = Firmware.AllocateCalls;
    auto *Block = static_cast<unsigned char *>(Companion::calloc(Count, Size));
    ASSERT_NE(Block, nullptr) << Count << " x " << Size;
    EXPECT_EQ(Firmware.AllocateCalls - Before, 1u);
    EXPECT_EQ(*reinterpret_cast<UINT64 *>(Block - 8), Count * Size) << "the block's recorded size";
    EXPECT_TRUE(std::all_of(Block, Block + Count * Size, [](unsigned char Byte) { return Byte == 0; }));
    LibC::free(Block);
  }
  // Products beyond size_t, and products the heap refuses: NULL, the overflowing ones without
  // asking the pool at all.
  size_t Before = Firmware.AllocateCalls;
  // 2^32 times 2^32 is 2^64, which wraps to 0 in size_t. An unchecked product would thus ask for
  // an empty block and succeed, handing the caller far less than was asked for.
  EXPECT_EQ(Companion::calloc(size_t{1} << 32, size_t{1} << 32), nullptr);
  EXPECT_EQ(Companion::calloc(~size_t{0}, 2), nullptr);
  EXPECT_EQ(Companion::calloc(3, ~size_t{0} / 2), nullptr);
  EXPECT_EQ(Firmware.AllocateCalls, Before);
  // 2^62 times 2 is 2^63, which still fits in size_t, so the overflow check passes it and the
  // refusal comes from the heap. It stands after the check of AllocateCalls because that check
  // covers the overflowing products alone.
  EXPECT_EQ(Companion::calloc(size_t{1} << 62, 2), nullptr);
  FailEachAllocation<int>([] { return 0; }, [](int &, bool Failing) {
    void *Block = Companion::calloc(10, 10);
    EXPECT_EQ(Block == nullptr, Failing);
    LibC::free(Block);
  });
}

TEST_F(CompanionHeapTest, StrdupAndStrndupCopyIntoBlocksOfTheirOwn) {
  struct Case {
    std::string_view Text;
    size_t Limit;
  };
  const Case Cases[] = {{"", 0}, {"", 5}, {"abc", 0}, {"abc", 2}, {"abc", 3}, {"abc", 100}, {"\xE9\xFF tail", 4}};
  for (const Case &C : Cases) {
    std::vector<char> Text = CString(C.Text);
    char *Whole = Companion::strdup(Text.data());
    char *Part = Companion::strndup(Text.data(), C.Limit);
    ASSERT_NE(Whole, nullptr);
    ASSERT_NE(Part, nullptr);
    EXPECT_NE(Whole, Text.data());
    EXPECT_EQ(std::string_view(Whole), C.Text);
    char *HostPart = ::strndup(Text.data(), C.Limit);
    EXPECT_STREQ(Part, HostPart);
    // The recorded size must follow the bytes copied, not the limit: "abc" with limit 2 records 3,
    // and with limit 100 it records 4, the whole text and its NUL.
    EXPECT_EQ(*reinterpret_cast<UINT64 *>(Part - 8), std::strlen(HostPart) + 1) << "strndup takes no more than it needs";
    ::free(HostPart);
    LibC::free(Whole);
    LibC::free(Part);
  }
  // strndup reads no byte beyond its limit.
  GuardedPages Page;
  char *Part = Companion::strndup(reinterpret_cast<const char *>(Page.PlaceAtEnd("abcd", 4, 0)), 4);
  EXPECT_STREQ(Part, "abcd");
  LibC::free(Part);
  FailEachAllocation<int>([] { return 0; }, [](int &, bool Failing) {
    char *Copy = Companion::strdup("text");
    EXPECT_EQ(Copy == nullptr, Failing);
    LibC::free(Copy);
  });
  FailEachAllocation<int>([] { return 0; }, [](int &, bool Failing) {
    char *Copy = Companion::strndup("text", 2);
    EXPECT_EQ(Copy == nullptr, Failing);
    LibC::free(Copy);
  });
}

TEST_F(CompanionHeapTest, GmtimeRFillsTheCallersRecordAndFreesGmtimesBlock) {
  for (LibC::time_t Time : {LibC::time_t{0}, LibC::time_t{951782400}, LibC::time_t{1700000000}, LibC::time_t{-1}, LibC::time_t{4102444800}, LibC::time_t{-2208988800}}) {
    LibC::tm Ours;
    // The 0x5A bytes make a field that gmtime_r leaves unset differ from the host's value, or from
    // the 0 and NULL expected of tm_gmtoff and tm_zone, instead of passing by chance.
    std::memset(&Ours, 0x5A, sizeof Ours);
    ASSERT_EQ(Companion::gmtime_r(&Time, &Ours), &Ours) << Time;
    EXPECT_EQ(Firmware.PoolImbalance(), "") << "gmtime's block is not back";
    time_t HostTime = (time_t)Time;
    struct tm Host;
    ASSERT_NE(::gmtime_r(&HostTime, &Host), nullptr);
    // The two records are different types, so their fields are gathered in the same order into two
    // vectors and compared by value; a memcmp would depend on both layouts being alike.
    EXPECT_EQ(std::vector<int>({Ours.tm_sec, Ours.tm_min, Ours.tm_hour, Ours.tm_mday, Ours.tm_mon, Ours.tm_year, Ours.tm_wday, Ours.tm_yday, Ours.tm_isdst}),
              std::vector<int>({Host.tm_sec, Host.tm_min, Host.tm_hour, Host.tm_mday, Host.tm_mon, Host.tm_year, Host.tm_wday, Host.tm_yday, Host.tm_isdst}))
        << Time;
    EXPECT_EQ(Ours.tm_gmtoff, 0);
    EXPECT_EQ(Ours.tm_zone, nullptr);
  }
  // No time, or no block for gmtime: NULL, and the caller's record as it was.
  LibC::tm Record;
  std::memset(&Record, 0x5A, sizeof Record);
  LibC::tm Untouched = Record;
  EXPECT_EQ(Companion::gmtime_r(nullptr, &Record), nullptr);
  EXPECT_EQ(std::memcmp(&Record, &Untouched, sizeof Record), 0);
  // Each run starts from a new record with the same 0x5A fill as Untouched, so after a failed
  // allocation the two must still match byte for byte. A record reused after a successful run
  // would not.
  FailEachAllocation<LibC::tm>([] { LibC::tm Fresh; std::memset(&Fresh, 0x5A, sizeof Fresh); return Fresh; },
                               [&Untouched](LibC::tm &Result, bool Failing) {
                                 LibC::time_t Time = 86400;
                                 LibC::tm *Filled = Companion::gmtime_r(&Time, &Result);
                                 EXPECT_EQ(Filled == nullptr, Failing);
                                 if (Failing) EXPECT_EQ(std::memcmp(&Result, &Untouched, sizeof Result), 0);
                                 // 86400 seconds is exactly one day after the start of 1 January
                                 // 1970, so the day of the month is 2.
                                 if (!Failing) EXPECT_EQ(Result.tm_mday, 2);
                               });
}
}  // namespace
