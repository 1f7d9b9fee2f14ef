// The routines that work a block at a time, against byte loops written from their descriptions:
// every alignment of both arguments, lengths across several blocks, the deciding byte at every
// position, and data that ends at the last byte before a page that faults on any access or
// starts at the first byte after one. A string routine may read to the end of the aligned
// 64-byte line that holds its terminator: strings end at every offset of a page's last line, so
// that a read one byte past that line faults. The ranged routines also get exact-size copies,
// so that the sanitizer build reports a byte read outside the range. Every variant of the
// routines runs every case.
#include <Bytes.h>

#include <algorithm>
#include <random>

#include <Buffers.h>
#include "DriverFixture.h"
#include <ReferenceLoops.h>
#include "Variants.h"

namespace {
// Bytes that matter to the routines: NUL, letters of both cases, and high bytes.
unsigned char RandomByte(std::mt19937 &Random) {
  static const unsigned char kBytes[] = {0x01, 'a', 'b', 'A', 'B', 'z', 'Z', '@', '[', 0x7F, 0x80, 0xC1, 0xE9, 0xFF};
  return kBytes[Random() % sizeof kBytes];
}

// A string of Length bytes other than NUL, and its NUL.
std::vector<char> RandomString(std::mt19937 &Random, size_t Length) {
  std::vector<char> String(Length + 1, '\0');
  for (size_t Index = 0; Index < Length; Index++) String[Index] = (char)RandomByte(Random);
  return String;
}

const size_t kLengths[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 79, 80, 127, 128, 129, 200, 1000, 2047, 2048, 2055, 3001, 4096, 4103};

// Where a string may end before the fault: every offset of the last line.
constexpr size_t kLine = 64;

class BlockRoutinesTest : public DriverTest, public ::testing::WithParamInterface<LIBC_VARIANT> {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (!LibC::SelectVariant(GetParam())) GTEST_SKIP() << "this processor cannot run " << kLibcVariantNames[GetParam()];
  }

  // Two pages of room each: a copy goes from one edge of Page to the other.
  GuardedPages Page{2}, EdgePage{2}, SecondPage{2};
  std::mt19937 Random{6};
};

TEST_P(BlockRoutinesTest, CompareFindsTheFirstUnequalPairAtEveryPosition) {
  auto Memcmp = EXPORTED(memcmp, memcmp);
  for (size_t Length : kLengths) {
    for (size_t Differ = 0; Differ <= Length; Differ++) {  // Length: all pairs equal
      std::vector<unsigned char> Left(Length), Right(Length);
      for (size_t Index = 0; Index < Length; Index++) Left[Index] = Right[Index] = RandomByte(Random);
      if (Differ < Length) Right[Differ] = (unsigned char)(Left[Differ] + 1 + Random() % 255);
      INTN Expected = Reference::Compare(Left.data(), Right.data(), Length);
      ASSERT_EQ(LibC::CompareBytes(Left.data(), Right.data(), Length), Expected) << Length << " differ at " << Differ;
      ASSERT_EQ(Memcmp(Left.data(), Right.data(), Length), (INT32)Expected) << Length << " differ at " << Differ;

      // Against both page edges, each side in turn.
      // The first range also at every alignment, from the start of the page on.
      unsigned char *End = Page.AtEnd(Length), *Start = Page.AtStart() + Differ % 16;
      std::copy(Left.begin(), Left.end(), End);
      ASSERT_EQ(LibC::CompareBytes(End, Right.data(), Length), Expected);
      std::copy(Right.begin(), Right.end(), End);
      ASSERT_EQ(LibC::CompareBytes(Left.data(), End, Length), Expected);
      std::copy(Left.begin(), Left.end(), Start);
      ASSERT_EQ(LibC::CompareBytes(Start, Right.data(), Length), Expected);
      if (Differ % 7 != 0 && Length > 200) Differ += 13;  // long ranges: fewer positions
    }
  }
}

TEST_P(BlockRoutinesTest, CopiesAndClearsWriteExactlyTheRange) {
  auto Memset = EXPORTED(memset, memset);
  for (size_t Length : kLengths) {
    for (size_t To = 0; To < 24; To++) {
      for (size_t From = 0; From < 24; From++) {
        // One buffer, so that the ranges overlap whenever they are close.
        std::vector<unsigned char> Buffer(Length + 48), Expected;
        for (unsigned char &Byte : Buffer) Byte = RandomByte(Random);
        Expected = Buffer;
        for (size_t Index = 0; Index < Length; Index++) Expected[To + Index] = Buffer[From + Index];
        ASSERT_EQ(LibC::CopyBytes(&Buffer[To], &Buffer[From], Length), &Buffer[To]);
        ASSERT_EQ(Buffer, Expected) << "copy " << Length << " from " << From << " to " << To;
      }
      std::vector<unsigned char> Buffer(Length + 24, 0x5A), Expected(Length + 24, 0x5A);
      std::fill_n(&Expected[To], Length, 0);
      ASSERT_EQ(LibC::ZeroBytes(&Buffer[To], Length), &Buffer[To]);
      ASSERT_EQ(Buffer, Expected) << "zero " << Length << " at " << To;
      std::fill_n(&Expected[To], Length, 0xC3);
      ASSERT_EQ(Memset(&Buffer[To], 0x7C3, Length), &Buffer[To]);  // the low 8 bits only
      ASSERT_EQ(Buffer, Expected) << "memset " << Length << " at " << To;
    }
    // Exact-size buffers and page edges on both sides.
    std::vector<unsigned char> Source(Length), Destination(Length);
    for (unsigned char &Byte : Source) Byte = RandomByte(Random);
    LibC::CopyBytes(Destination.data(), Source.data(), Length);
    ASSERT_EQ(Destination, Source);
    LibC::CopyBytes(Page.AtEnd(Length), Source.data(), Length);
    LibC::CopyBytes(Page.AtStart(), Page.AtEnd(Length), Length);
    ASSERT_TRUE(std::equal(Source.begin(), Source.end(), Page.AtStart()));
    LibC::ZeroBytes(Page.AtEnd(Length), Length);
    ASSERT_TRUE(std::all_of(Page.AtEnd(Length), Page.AtEnd(0), [](unsigned char Byte) { return Byte == 0; }));
    Memset(Page.AtEnd(Length), 0xA5, Length);
    Memset(Page.AtStart(), 0xA5, Length);
    Memset(Destination.data(), 0xA5, Length);
    ASSERT_TRUE(std::all_of(Page.AtEnd(Length), Page.AtEnd(0), [](unsigned char Byte) { return Byte == 0xA5; }));
    ASSERT_TRUE(std::all_of(Page.AtStart(), Page.AtStart() + Length, [](unsigned char Byte) { return Byte == 0xA5; }));
  }
}

TEST_P(BlockRoutinesTest, StringsAtEveryAlignmentAndLength) {
  auto Strcmp = EXPORTED(strcmp, strcmp);
  auto Strchr = EXPORTED(strchr, strchr);
  auto Strrchr = EXPORTED(strrchr, strrchr);
  auto Strncasecmp = EXPORTED(strncasecmp, strncasecmp);
  for (size_t Length : kLengths) {
    for (size_t Shift = 0; Shift < kLine; Shift++) {
      std::vector<char> String = RandomString(Random, Length);
      char *At = reinterpret_cast<char *>(Page.AtEnd(Length + 1 + Shift));  // Shift bytes after the NUL
      std::copy(String.begin(), String.end(), At);
      char *Edge = reinterpret_cast<char *>(EdgePage.AtEnd(Length + 1));  // the NUL is the page's last byte
      std::copy(String.begin(), String.end(), Edge);
      char *Start = reinterpret_cast<char *>(Page.AtStart()) + Shift;
      std::copy(String.begin(), String.end(), Start);

      for (char *S : {At, Edge, Start}) {
        for (INT32 Value : {0, INT32{'a'}, INT32{'z'}, 0xE9, -23, 0x1E9, -1, 255, 0x7F, INT32{'B'}, -128, 128}) {
          ASSERT_EQ(Strchr(S, Value), Reference::Strchr(S, Value)) << Length << " shift " << Shift << " value " << Value;
          ASSERT_EQ(Strrchr(S, Value), Reference::Strrchr(S, Value)) << Length << " shift " << Shift << " value " << Value;
        }
      }

      // A second string equal up to a point, then differing, ending, or running on.
      for (size_t Differ = 0; Differ <= Length + 1; Differ++) {
        std::vector<char> Other = String;
        if (Differ < Length) {
          Other[Differ] = Random() % 4 == 0 ? '\0' : (char)RandomByte(Random);
        } else if (Differ == Length + 1) {
          Other.back() = 'q';
          Other.push_back('\0');
        }
        for (size_t OtherShift : {size_t{0}, Shift, (Shift + 5) % kLine, (Shift + 41) % kLine}) {
          char *Second = reinterpret_cast<char *>(SecondPage.AtEnd(Other.size() + OtherShift));
          std::copy(Other.begin(), Other.end(), Second);
          ASSERT_EQ(Strcmp(At, Second), Reference::Strcmp(At, Second)) << Length << " differ at " << Differ;
          ASSERT_EQ(Strcmp(Second, At), Reference::Strcmp(Second, At)) << Length << " differ at " << Differ;
          ASSERT_EQ(Strcmp(Start, Second), Reference::Strcmp(Start, Second)) << Length << " differ at " << Differ;
          for (size_t Count : {size_t{1}, Differ, Differ + 1, Length + 2}) {
            ASSERT_EQ(Strncasecmp(At, Second, Count), Reference::Strncasecmp(At, Second, Count)) << Length << " count " << Count;
            ASSERT_EQ(Strncasecmp(Second, Start, Count), Reference::Strncasecmp(Second, Start, Count)) << Length;
          }
        }
        if (Length > 200) Differ += 29;
      }
    }
  }
}

// strncasecmp reads no further than the line that holds the last byte of the count: texts
// without a terminator, ending at every offset of a page's last line.
TEST_P(BlockRoutinesTest, StrncasecmpStopsAtTheCount) {
  auto Strncasecmp = EXPORTED(strncasecmp, strncasecmp);
  for (size_t Length : kLengths) {
    for (size_t Shift = 0; Shift < kLine; Shift++) {
      std::vector<char> Text = RandomString(Random, Length);
      char *First = reinterpret_cast<char *>(Page.AtEnd(Length + kLine - 1 - Shift));
      char *Second = reinterpret_cast<char *>(SecondPage.AtEnd(Length + Shift));
      for (size_t Index = 0; Index < Length; Index++) {
        First[Index] = Text[Index];
        Second[Index] = (char)(Random() % 2 == 0 ? Reference::Fold(Text[Index]) : Text[Index]);
      }
      ASSERT_EQ(Strncasecmp(First, Second, Length), Reference::Strncasecmp(First, Second, Length)) << Length << " shift " << Shift;
      ASSERT_EQ(Strncasecmp(Second, First, Length), Reference::Strncasecmp(Second, First, Length)) << Length << " shift " << Shift;
    }
  }
}

TEST_P(BlockRoutinesTest, SpansOfSetsOfEveryShape) {
  auto Strspn = EXPORTED(strspn, strspn);
  auto Strcspn = EXPORTED(strcspn, strcspn);
  const char *const Sets[] = {"", "a", "ab", "abAB", "z", "\xE9", "\x80\xFF", "\x01\x7F", "aAbBzZ@[",
                              "\x01" "ab\x7F\x80\xC1\xE9\xFF", "abcdefghijklmnopqrstuvwxyz", "a\xFF\x01\x80",
                              "\x01" "ACEGIacegz\x80\xC1\xE9\xFF",  // 15 runs
                              "abcdefghijklmno", "abcdefghijklmnop"};  // a block's worth, and one more
  for (size_t Length : kLengths) {
    for (size_t Shift = 0; Shift < kLine; Shift++) {
      std::vector<char> String = RandomString(Random, Length);
      char *At = reinterpret_cast<char *>(Page.AtEnd(Length + 1 + Shift));
      char *Start = reinterpret_cast<char *>(Page.AtStart()) + Shift;
      for (const char *Literal : Sets) {
        // The set too ends at every offset of a page's last line, or starts a page.
        size_t SetLength = std::strlen(Literal);
        char *Set = reinterpret_cast<char *>(Shift % 4 == 3 ? EdgePage.AtStart() + Shift : EdgePage.AtEnd(SetLength + 1 + (Shift * 7) % kLine));
        std::copy(Literal, Literal + SetLength + 1, Set);
        // Long runs of members, then a non-member, at random points; or members only, up to a
        // random point, so that long spans come up too.
        std::vector<char> Text = String;
        size_t Dense = Shift % 2 == 0 ? 0 : Random() % (Length + 1);
        for (size_t Index = 0; Index < Length && SetLength > 0; Index++) {
          if (Index < Dense || Random() % 8 != 0) Text[Index] = Set[Random() % SetLength];
        }
        std::copy(Text.begin(), Text.end(), At);
        std::copy(Text.begin(), Text.end(), Start);
        for (char *S : {At, Start}) {
          ASSERT_EQ(Strspn(S, Set), Reference::Span(S, Set, true)) << Length << " set " << Set;
          ASSERT_EQ(Strcspn(S, Set), Reference::Span(S, Set, false)) << Length << " set " << Set;
        }
      }
    }
  }
  // More runs than the block test takes: every other value.
  std::string Alternate;
  for (int Value = 1; Value < 256; Value += 2) Alternate.push_back((char)Value);
  for (size_t Length : kLengths) {
    std::vector<char> String = RandomString(Random, Length);
    ASSERT_EQ(Strspn(String.data(), Alternate.c_str()), Reference::Span(String.data(), Alternate.c_str(), true));
    ASSERT_EQ(Strcspn(String.data(), Alternate.c_str()), Reference::Span(String.data(), Alternate.c_str(), false));
  }
}
INSTANTIATE_TEST_SUITE_P(Variants, BlockRoutinesTest, ::testing::ValuesIn(AllVariants()), VariantName);
}  // namespace
