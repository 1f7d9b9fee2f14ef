// The routines that work a block at a time, against byte loops written from their descriptions:
// every alignment of both arguments, lengths across several blocks, the deciding byte at every
// position, and data that ends at the last byte before a page that faults on any access or
// starts at the first byte after one. The ranged routines also get exact-size copies, so that
// the sanitizer build reports a byte read outside the range.
#include <Bytes.h>
#include <sys/mman.h>

#include <algorithm>
#include <random>

#include "DriverFixture.h"

namespace {
// Two pages between two without any access; data goes at either edge of the two.
class GUARDED_PAGE {
 public:
  GUARDED_PAGE() {
    // All four pages start without access and the next call opens the middle two. The usable bytes
    // are offsets 4096 to 12287 from Base, and touching 4095 or 12288 faults.
    Base = static_cast<unsigned char *>(mmap(nullptr, 4 * kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(Base + kPage, 2 * kPage, PROT_READ | PROT_WRITE);
  }
  // Unmaps the two outer pages as well, since the mapping was made as one piece of four.
  ~GUARDED_PAGE() { munmap(Base, 4 * kPage); }

  // Room for Length bytes that end where the access ends, or start where it starts.
  unsigned char *AtEnd(size_t Length) { return Base + 3 * kPage - Length; }
  // Shares its two pages with AtEnd. Data at both edges stays apart up to 4096 bytes each, which
  // the longest test length of 3001 plus its shifts respects.
  unsigned char *AtStart() { return Base + kPage; }

  // Has to be a multiple of the host's page size, because mprotect takes page-aligned addresses.
  static constexpr size_t kPage = 4096;

 private:
  unsigned char *Base;
};

//
// The byte loops.
//
INTN PlainCompare(const unsigned char *Left, const unsigned char *Right, size_t Length) {
  for (size_t Index = 0; Index < Length; Index++) {
    // The result is the difference of the unsigned bytes and not just its sign: 0x01 against 0xFF
    // gives -254. The tests compare this exact value.
    if (Left[Index] != Right[Index]) return (INTN)Left[Index] - (INTN)Right[Index];
  }
  return 0;
}

const void *PlainScan(const unsigned char *Bytes, size_t Length, unsigned char Byte) {
  for (size_t Index = 0; Index < Length; Index++) {
    if (Bytes[Index] == Byte) return &Bytes[Index];
  }
  return nullptr;
}

size_t PlainLength(const char *String) {
  size_t Length = 0;
  while (String[Length] != '\0') Length++;
  return Length;
}

INT32 PlainStrcmp(const char *First, const char *Second) {
  size_t Index = 0;
  while (First[Index] != '\0' && First[Index] == Second[Index]) Index++;
  // Here the bytes count as signed, unlike in PlainCompare: 0xE9 is -23, so against 'a' (97) the
  // result is -120. If the loop stopped at a NUL in both strings, the difference is 0.
  return (INT32)(INT8)First[Index] - (INT32)(INT8)Second[Index];
}

const char *PlainStrchr(const char *String, INT32 Value) {
  // The length includes the NUL, so a search for 0 finds the terminator. Value is cut to one byte,
  // so 0xE9, -23 and 0x1E9 look for the same character.
  return static_cast<const char *>(
      PlainScan(reinterpret_cast<const unsigned char *>(String), PlainLength(String) + 1, (unsigned char)Value));
}

const char *PlainStrrchr(const char *String, INT32 Value) {
  const char *Last = nullptr;
  for (const char *Cursor = String;; Cursor++) {
    // Compares the whole Value with the sign-extended character, so -23 finds the byte 0xE9 while
    // 233 finds nothing. The match comes before the check for the end, so that a search for 0
    // returns the terminator.
    if ((INT32)(INT8)*Cursor == Value) Last = Cursor;
    if (*Cursor == '\0') return Last;
  }
}

size_t PlainSpan(const char *String, const char *Set, bool Members) {
  bool Table[256] = {};
  for (; *Set != '\0'; Set++) Table[(unsigned char)*Set] = true;
  // Makes NUL stop the count in both modes: it is no member when members are counted, and a member
  // when the others are counted. Without this the second mode could run past the end of the
  // string.
  Table[0] = !Members;
  size_t Count = 0;
  while (Table[(unsigned char)String[Count]] == Members) Count++;
  return Count;
}

// Changes ASCII capitals and nothing else. High bytes arrive here as negative numbers and pass
// through unchanged.
INT32 Fold(INT32 C) { return C >= 'A' && C <= 'Z' ? C + 32 : C; }

INT32 PlainStrncasecmp(const char *First, const char *Second, size_t Count) {
  if (Count == 0) return 0;
  for (size_t Index = 0;; Index++) {
    INT32 Left = Fold((INT8)First[Index]), Right = Fold((INT8)Second[Index]);
    if (Left != Right) return Left - Right;
    // Both ends are checked before the index moves on, so nothing at or after Count is read.
    // Looking at First alone is enough: the folded characters are equal, and only NUL folds to 0.
    if (First[Index] == '\0' || Index + 1 == Count) return 0;
  }
}

// Bytes that matter to the routines: NUL, letters of both cases, and high bytes.
unsigned char RandomByte(std::mt19937 &Random) {
  // '@' and '[' are the neighbours of 'A' and 'Z', where a wrong bound in case folding would show.
  // The list must not contain 0, or RandomString would end before its stated length.
  static const unsigned char kBytes[] = {0x01, 'a', 'b', 'A', 'B', 'z', 'Z', '@', '[', 0x7F, 0x80, 0xC1, 0xE9, 0xFF};
  return kBytes[Random() % sizeof kBytes];
}

// A string of Length bytes other than NUL, and its NUL.
std::vector<char> RandomString(std::mt19937 &Random, size_t Length) {
  std::vector<char> String(Length + 1, '\0');
  for (size_t Index = 0; Index < Length; Index++) String[Index] = (char)RandomByte(Random);
  return String;
}

// Most lengths lie on or next to a multiple of 8, 16, 32, 64 or 2048, where a routine that works
// in blocks changes from whole blocks to a remainder.
const size_t kLengths[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 79, 80, 127, 128, 129, 200, 1000, 2047, 2048, 2055, 3001};

class BlockRoutinesTest : public DriverTest {
 protected:
  // Page holds the first operand at both of its edges at once, EdgePage a copy whose NUL is the
  // last accessible byte, and SecondPage the other operand.
  GUARDED_PAGE Page, EdgePage, SecondPage;
  // The seed is fixed and gtest builds a new fixture for each test, so a failure repeats with the
  // same data.
  std::mt19937 Random{6};
};

TEST_F(BlockRoutinesTest, CompareFindsTheFirstUnequalPairAtEveryPosition) {
  auto Memcmp = EXPORTED(memcmp, memcmp);
  for (size_t Length : kLengths) {
    for (size_t Differ = 0; Differ <= Length; Differ++) {  // Length: all pairs equal
      std::vector<unsigned char> Left(Length), Right(Length);
      for (size_t Index = 0; Index < Length; Index++) Left[Index] = Right[Index] = RandomByte(Random);
      // Adds 1 to 255, which is never 0 modulo 256, so the pair at Differ is certain to be
      // unequal.
      if (Differ < Length) Right[Differ] = (unsigned char)(Left[Differ] + 1 + Random() % 255);
      INTN Expected = PlainCompare(Left.data(), Right.data(), Length);
      ASSERT_EQ(LibC::CompareBytes(Left.data(), Right.data(), Length), Expected) << Length << " differ at " << Differ;
      ASSERT_EQ(Memcmp(Left.data(), Right.data(), Length), (INT32)Expected) << Length << " differ at " << Differ;

      // Against both page edges, each side in turn.
      unsigned char *End = Page.AtEnd(Length), *Start = Page.AtStart();
      // With Length 0, End is already the first byte of the closed page, so a routine that reads
      // anything at all faults.
      std::copy(Left.begin(), Left.end(), End);
      ASSERT_EQ(LibC::CompareBytes(End, Right.data(), Length), Expected);
      std::copy(Right.begin(), Right.end(), End);
      ASSERT_EQ(LibC::CompareBytes(Left.data(), End, Length), Expected);
      std::copy(Left.begin(), Left.end(), Start);
      ASSERT_EQ(LibC::CompareBytes(Start, Right.data(), Length), Expected);
      // The loop's own increment follows, so long ranges try positions 0, 1, 15, 29 and then each
      // 14th.
      if (Differ % 7 != 0 && Length > 200) Differ += 13;  // long ranges: fewer positions
    }
  }
}

TEST_F(BlockRoutinesTest, ScanFindsTheFirstMatchAtEveryPosition) {
  for (size_t Length : kLengths) {
    for (size_t Match = 0; Match <= Length; Match++) {  // Length: no match
      std::vector<unsigned char> Bytes(Length);
      for (unsigned char &Byte : Bytes) Byte = (unsigned char)('a' + Random() % 3);
      for (size_t Index = Match; Index < Length; Index++) {
        if (Random() % 4 == 0) Bytes[Index] = 'x';  // later matches too
      }
      if (Match < Length) Bytes[Match] = 'x';
      const void *Expected = PlainScan(Bytes.data(), Length, 'x');
      // The added 0x100 must be ignored: the byte to find is the low eight bits of the value.
      ASSERT_EQ(LibC::ScanBytes(Bytes.data(), Length, 'x' + 0x100), Expected) << Length << " match at " << Match;

      unsigned char *End = Page.AtEnd(Length);
      std::copy(Bytes.begin(), Bytes.end(), End);
      // PlainScan's result points into the vector, so its offset is carried over to the copy in
      // the page.
      ASSERT_EQ(LibC::ScanBytes(End, Length, 'x'), Expected == nullptr ? nullptr : End + ((const unsigned char *)Expected - Bytes.data()));
      unsigned char *Start = Page.AtStart();
      std::copy(Bytes.begin(), Bytes.end(), Start);
      ASSERT_EQ(LibC::ScanBytes(Start, Length, 'x'), Expected == nullptr ? nullptr : Start + ((const unsigned char *)Expected - Bytes.data()));
      if (Length > 200) Match += 17;
    }
  }
}

TEST_F(BlockRoutinesTest, CopiesAndClearsWriteExactlyTheRange) {
  for (size_t Length : kLengths) {
    for (size_t To = 0; To < 24; To++) {
      for (size_t From = 0; From < 24; From++) {
        // One buffer, so that the ranges overlap whenever they are close.
        std::vector<unsigned char> Buffer(Length + 48), Expected;
        for (unsigned char &Byte : Buffer) Byte = RandomByte(Random);
        Expected = Buffer;
        // Reads from the untouched Buffer and writes to a separate vector. Expected is therefore
        // what a copy through a temporary would give, and CopyBytes must match it for overlaps in
        // either direction.
        for (size_t Index = 0; Index < Length; Index++) Expected[To + Index] = Buffer[From + Index];
        ASSERT_EQ(LibC::CopyBytes(&Buffer[To], &Buffer[From], Length), &Buffer[To]);
        ASSERT_EQ(Buffer, Expected) << "copy " << Length << " from " << From << " to " << To;
      }
      // The filler is not zero, so a byte cleared outside the range shows as clearly as one missed
      // inside it.
      std::vector<unsigned char> Buffer(Length + 24, 0x5A), Expected(Length + 24, 0x5A);
      std::fill_n(&Expected[To], Length, 0);
      ASSERT_EQ(LibC::ZeroBytes(&Buffer[To], Length), &Buffer[To]);
      ASSERT_EQ(Buffer, Expected) << "zero " << Length << " at " << To;
    }
    // Exact-size buffers and page edges on both sides.
    std::vector<unsigned char> Source(Length), Destination(Length);
    for (unsigned char &Byte : Source) Byte = RandomByte(Random);
    LibC::CopyBytes(Destination.data(), Source.data(), Length);
    ASSERT_EQ(Destination, Source);
    LibC::CopyBytes(Page.AtEnd(Length), Source.data(), Length);
    // Source and destination lie in the same two pages but do not overlap: with 3001 bytes the
    // source starts at offset 5191 of the accessible part.
    LibC::CopyBytes(Page.AtStart(), Page.AtEnd(Length), Length);
    ASSERT_TRUE(std::equal(Source.begin(), Source.end(), Page.AtStart()));
    LibC::ZeroBytes(Page.AtEnd(Length), Length);
    ASSERT_TRUE(std::all_of(Page.AtEnd(Length), Page.AtEnd(0), [](unsigned char Byte) { return Byte == 0; }));
  }
}

TEST_F(BlockRoutinesTest, StringsAtEveryAlignmentAndLength) {
  auto Strcmp = EXPORTED(strcmp, strcmp);
  auto Strchr = EXPORTED(strchr, strchr);
  auto Strrchr = EXPORTED(strrchr, strrchr);
  auto Strncasecmp = EXPORTED(strncasecmp, strncasecmp);
  for (size_t Length : kLengths) {
    for (size_t Shift = 0; Shift < 16; Shift++) {
      std::vector<char> String = RandomString(Random, Length);
      // Moving the end by Shift moves the start as well, so sixteen shifts cover each start
      // alignment modulo 16. The bytes behind the NUL may be left from earlier strings and must
      // not affect a result.
      char *At = reinterpret_cast<char *>(Page.AtEnd(Length + 1 + Shift));  // Shift bytes after the NUL
      std::copy(String.begin(), String.end(), At);
      char *Edge = reinterpret_cast<char *>(EdgePage.AtEnd(Length + 1));  // the NUL is the page's last byte
      std::copy(String.begin(), String.end(), Edge);
      char *Start = reinterpret_cast<char *>(Page.AtStart()) + Shift;
      std::copy(String.begin(), String.end(), Start);

      for (char *S : {At, Edge, Start}) {
        ASSERT_EQ(LibC::StringLength(S), Length);
        ASSERT_EQ(LibC::StringSize(S), Length + 1);
        // Holds pairs that are one byte but two numbers, such as 0xE9 and -23 or 255 and -1. The
        // strchr loop treats the two alike and the strrchr loop does not.
        for (INT32 Value : {0, INT32{'a'}, INT32{'z'}, 0xE9, -23, 0x1E9, -1, 255, 0x7F, INT32{'B'}, -128, 128}) {
          ASSERT_EQ(Strchr(S, Value), PlainStrchr(S, Value)) << Length << " shift " << Shift << " value " << Value;
          ASSERT_EQ(Strrchr(S, Value), PlainStrrchr(S, Value)) << Length << " shift " << Shift << " value " << Value;
        }
      }

      // A second string equal up to a point, then differing, ending, or running on.
      for (size_t Differ = 0; Differ <= Length + 1; Differ++) {
        // When Differ equals Length, neither branch below applies and the strings stay equal.
        // Below that, one character is replaced, at times by NUL; above it, a 'q' takes the NUL's
        // place and makes Other one longer.
        std::vector<char> Other = String;
        if (Differ < Length) {
          Other[Differ] = Random() % 4 == 0 ? '\0' : (char)RandomByte(Random);
        } else if (Differ == Length + 1) {
          Other.back() = 'q';
          Other.push_back('\0');
        }
        // The distances vary how the two strings are aligned to each other. Distance 0 puts the
        // NUL of Other on the last accessible byte.
        for (size_t OtherShift : {size_t{0}, Shift, (Shift + 5) % 16, (Shift + 9) % 16}) {
          char *Second = reinterpret_cast<char *>(SecondPage.AtEnd(Other.size() + OtherShift));
          std::copy(Other.begin(), Other.end(), Second);
          ASSERT_EQ(Strcmp(At, Second), PlainStrcmp(At, Second)) << Length << " differ at " << Differ;
          ASSERT_EQ(Strcmp(Second, At), PlainStrcmp(Second, At)) << Length << " differ at " << Differ;
          ASSERT_EQ(Strcmp(Start, Second), PlainStrcmp(Start, Second)) << Length << " differ at " << Differ;
          // The counts stop before the changed character, just after it, and beyond the end of the
          // first string. With Differ 0 the second count is 0, for which the result must be 0.
          for (size_t Count : {size_t{1}, Differ, Differ + 1, Length + 2}) {
            ASSERT_EQ(Strncasecmp(At, Second, Count), PlainStrncasecmp(At, Second, Count)) << Length << " count " << Count;
            ASSERT_EQ(Strncasecmp(Second, Start, Count), PlainStrncasecmp(Second, Start, Count)) << Length;
          }
        }
        if (Length > 200) Differ += 29;
      }
    }
  }
}

// strncasecmp reads no further than the count: texts without a terminator, ending at a page.
TEST_F(BlockRoutinesTest, StrncasecmpStopsAtTheCount) {
  auto Strncasecmp = EXPORTED(strncasecmp, strncasecmp);
  for (size_t Length : kLengths) {
    for (size_t Shift = 0; Shift < 16; Shift++) {
      std::vector<char> Text = RandomString(Random, Length);
      char *First = reinterpret_cast<char *>(Page.AtEnd(Length));
      char *Second = reinterpret_cast<char *>(SecondPage.AtEnd(Length + Shift));
      for (size_t Index = 0; Index < Length; Index++) {
        First[Index] = Text[Index];
        // About half the characters are folded, so the texts are equal when case is ignored and
        // the comparison has to run to the full count, right up to the closed page.
        Second[Index] = (char)(Random() % 2 == 0 ? Fold(Text[Index]) : Text[Index]);
      }
      ASSERT_EQ(Strncasecmp(First, Second, Length), PlainStrncasecmp(First, Second, Length)) << Length << " shift " << Shift;
      ASSERT_EQ(Strncasecmp(Second, First, Length), PlainStrncasecmp(Second, First, Length)) << Length << " shift " << Shift;
    }
  }
}

TEST_F(BlockRoutinesTest, SpansOfSetsOfEveryShape) {
  auto Strspn = EXPORTED(strspn, strspn);
  auto Strcspn = EXPORTED(strcspn, strcspn);
  // The literal starting with \x01 is split in two because a hex escape takes as many hex digits
  // as follow, and 'a' and 'b' would be read as part of it.
  const char *const Sets[] = {"", "a", "ab", "abAB", "z", "\xE9", "\x80\xFF", "\x01\x7F", "aAbBzZ@[",
                              "\x01" "ab\x7F\x80\xC1\xE9\xFF", "abcdefghijklmnopqrstuvwxyz", "a\xFF\x01\x80"};
  for (size_t Length : kLengths) {
    for (size_t Shift = 0; Shift < 16; Shift++) {
      std::vector<char> String = RandomString(Random, Length);
      char *At = reinterpret_cast<char *>(Page.AtEnd(Length + 1));
      char *Start = reinterpret_cast<char *>(Page.AtStart()) + Shift;
      for (const char *Set : Sets) {
        // Long runs of members, then a non-member, at random points.
        std::vector<char> Text = String;
        size_t SetLength = std::strlen(Set);
        // The empty set leaves the text as it is; without the check on SetLength the modulo below
        // would divide by zero.
        for (size_t Index = 0; Index < Length && SetLength > 0; Index++) {
          if (Random() % 8 != 0) Text[Index] = Set[Random() % SetLength];
        }
        std::copy(Text.begin(), Text.end(), At);
        std::copy(Text.begin(), Text.end(), Start);
        for (char *S : {At, Start}) {
          ASSERT_EQ(Strspn(S, Set), PlainSpan(S, Set, true)) << Length << " set " << Set;
          ASSERT_EQ(Strcspn(S, Set), PlainSpan(S, Set, false)) << Length << " set " << Set;
        }
      }
    }
  }
  // More runs than the block test takes: every other value.
  std::string Alternate;
  // The odd values 1 to 255 make 128 members with no two adjacent, so no range covers more than
  // one of them.
  for (int Value = 1; Value < 256; Value += 2) Alternate.push_back((char)Value);
  for (size_t Length : kLengths) {
    std::vector<char> String = RandomString(Random, Length);
    ASSERT_EQ(Strspn(String.data(), Alternate.c_str()), PlainSpan(String.data(), Alternate.c_str(), true));
    ASSERT_EQ(Strcspn(String.data(), Alternate.c_str()), PlainSpan(String.data(), Alternate.c_str(), false));
  }
}
}  // namespace
