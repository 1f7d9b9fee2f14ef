/** @file
  Byte and string routines, with the sign rule of each, and the ASCII character classes.
**/
#include "SelfTest.h"
#include <ctype.h>
#include <string.h>
#include <strings.h>

// The offset of a result into its string, or -1 for NULL.
static INT64
Offset (
  const char  *Found,
  const char  *String
  )
{
  // A match at the very start gives 0, so -1 stays free to mean "no match" and both outcomes fit
  // one table column.
  return (Found == NULL) ? -1 : Found - String;
}

// strcmp takes bytes signed, memcmp unsigned.
static VOID
CheckCompares (
  VOID
  )
{
  // The exact difference of the first unequal bytes is expected, not just its sign. "a" against
  // "ab" runs into the terminator, 0 - 98 = -98, and "\x80" against "a" gives -128 - 97 = -225.
  static constexpr struct {
    const char    *First;
    const char    *Second;
    int           Expected;
  } Compares[] = {
    { "abc",  "abd", -1   },
    { "a",    "ab",  -98  },
    { "\x80", "a",   -225 },   // bytes compare as signed
    { "abc",  "abc", 0    },
    { "",     "",    0    },
    { "b",    "a",   1    },
  };

  for (const auto &Case : Compares) {
    Check (strcmp (Case.First, Case.Second) == Case.Expected, "strcmp (\"%s\", \"%s\") = %d, expected %d", Case.First, Case.Second, strcmp (Case.First, Case.Second), Case.Expected);
  }

  // The same bytes give other results here: 0x80 counts as 128, so against 'a' the difference is
  // 128 - 97 = 31 and against 0x01 it is 127. Count 2 stops before 'c' and 'd' differ, and count 0
  // compares nothing, even for unequal strings.
  static constexpr struct {
    const char    *First;
    const char    *Second;
    size_t        Count;
    int           Expected;
  } ByteCompares[] = {
    { "abc",  "abd",  3, -1  },
    { "\x80", "\x01", 1, 127 },   // bytes compare as unsigned
    { "\x80", "a",    1, 31  },
    { "abc",  "abd",  2, 0   },
    { "abc",  "xyz",  0, 0   },
  };

  for (const auto &Case : ByteCompares) {
    Check (memcmp (Case.First, Case.Second, Case.Count) == Case.Expected, "memcmp (\"%s\", \"%s\", %lu) = %d, expected %d", Case.First, Case.Second, Case.Count, memcmp (Case.First, Case.Second, Case.Count), Case.Expected);
  }
}

//
// strchr matches the low 8 bits; strrchr matches the signed byte against the whole int. Both
// find the terminator for 0.
//
static VOID
CheckSearches (
  VOID
  )
{
  static const char  Path[]  = "a/b/c";
  // 'y' is no hex digit, so the escape ends at E9 and the string is three bytes long.
  static const char  Accent[] = "x\xE9y";

  // As a signed byte 0xE9 is -23. strchr cuts 233 and -23 both down to 0xE9 and finds offset 1,
  // and cuts 0x179 to 0x79, the 'y' at offset 2. strrchr compares -23 with the whole 233 and finds
  // nothing.
  static constexpr struct {
    const char    *Call;
    bool          Last;
    const char    *String;
    int           Value;
    INT64         Expected;
  } Searches[] = {
    { "strchr (\"a/b/c\", '/')",     false, Path,   '/',  1  },
    { "strrchr (\"a/b/c\", '/')",    true,  Path,   '/',  3  },
    { "strchr (\"a/b/c\", 0)",       false, Path,   0,    5  },
    { "strrchr (\"a/b/c\", 0)",      true,  Path,   0,    5  },
    { "strchr (\"a/b/c\", 'z')",     false, Path,   'z',  -1 },
    { "strrchr (\"a/b/c\", 'z')",    true,  Path,   'z',  -1 },
    { "strchr (\"x\\xE9y\", 233)",   false, Accent, 233,  1  },
    { "strchr (\"x\\xE9y\", -23)",   false, Accent, -23,  1  },
    { "strrchr (\"x\\xE9y\", -23)",  true,  Accent, -23,  1  },
    { "strrchr (\"x\\xE9y\", 233)",  true,  Accent, 233,  -1 },
    { "strchr (\"x\\xE9y\", 0x179)", false, Accent, 0x179, 2 },
  };

  for (const auto &Case : Searches) {
    INT64  Got = Offset (Case.Last ? strrchr (Case.String, Case.Value) : strchr (Case.String, Case.Value), Case.String);

    Check (Got == Case.Expected, "%s at offset %ld, expected %ld", Case.Call, Got, Case.Expected);
  }
}

// strspn and strcspn, the set's bytes taken unsigned.
static VOID
CheckSpans (
  VOID
  )
{
  // The final 'A' is written \x41 because a plain A after \xE9 would be read as another digit of
  // the escape. An empty set stops strcspn nowhere, so it counts up to the terminator: 3 for
  // "abc".
  static constexpr struct {
    bool          Complement;
    const char    *String;
    const char    *Set;
    size_t        Expected;
  } Spans[] = {
    { false, "abcde",          "cba",  3 },
    { false, "xyz",            "abc",  0 },
    { false, "",               "abc",  0 },
    { false, "\xE9\xE9\x41",   "\xE9", 2 },
    { false, "aaa",            "a",    3 },
    { true,  "abcde",          "dx",   3 },
    { true,  "abc",            "",     3 },
    { true,  "ab\xE9z",        "\xE9", 2 },
    { true,  "abc",            "a",    0 },
  };

  for (const auto &Case : Spans) {
    size_t  Got = Case.Complement ? strcspn (Case.String, Case.Set) : strspn (Case.String, Case.Set);

    Check (Got == Case.Expected, "%s (\"%s\", \"%s\") = %lu, expected %lu", Case.Complement ? "strcspn" : "strspn", Case.String, Case.Set, Got, Case.Expected);
  }
}

// strncasecmp folds ASCII letters only, and stops at the count.
static VOID
CheckCaseCompares (
  VOID
  )
{
  // "ABC" and "abd" must fold before they are subtracted: 'c' - 'd' = -1, where unfolded bytes
  // would already differ at 'A' - 'a' = -32. The count 10 for "Hello" lies past both terminators,
  // so the compare has to end at the terminator.
  static constexpr struct {
    const char    *First;
    const char    *Second;
    size_t        Count;
    int           Expected;
  } CaseCompares[] = {
    { "a",     "ab",    5,  -98 },
    { "ab",    "a",     5,  98  },
    { "ABC",   "abd",   3,  -1  },
    { "abc",   "ABD",   2,  0   },
    { "Hello", "hELLO", 10, 0   },
    { "x",     "y",     0,  0   },
    { "\xE9",  "a",     1,  -120 },   // signed bytes: -23 - 'a'
  };

  for (const auto &Case : CaseCompares) {
    int  Got = strncasecmp (Case.First, Case.Second, Case.Count);

    Check (Got == Case.Expected, "strncasecmp (\"%s\", \"%s\", %lu) = %d, expected %d", Case.First, Case.Second, Case.Count, Got, Case.Expected);
  }
}

//
// memset writes the low 8 bits of its value into exactly the bytes it is given.
//
static VOID
CheckMemset (
  VOID
  )
{
  // Room for the 4096-byte fill at offset 2 with two guard bytes on either side: 2 + 4096 + 2 =
  // 4100.
  UINT8  Bytes[4100];

  // 0xEE is none of the values written below (0x41, 0, 0xAB), so a stray write by any of the calls
  // shows.
  for (UINT8 &Byte : Bytes) {
    Byte = 0xEE;
  }

  Check (memset (&Bytes[1], 0x141, 3) == &Bytes[1], "memset did not return its destination");
  Check (Bytes[0] == 0xEE && AllBytesAre (&Bytes[1], 3, 0x41) && AllBytesAre (&Bytes[4], sizeof (Bytes) - 4, 0xEE), "memset (&Bytes[1], 0x141, 3) wrote other bytes than three 0x41");
  // This builds on the call before: byte 1 must still hold its 0x41, while bytes 2 and 3 change
  // from 0x41 to 0.
  memset (&Bytes[2], 0, 4096);
  Check (Bytes[0] == 0xEE && Bytes[1] == 0x41 && AllBytesAre (&Bytes[2], 4096, 0) && AllBytesAre (&Bytes[4098], 2, 0xEE), "memset (&Bytes[2], 0, 4096) wrote other bytes than 4096 zeros");
  size_t  Nothing = 0;

  Check (memset (Bytes, 0xAB, Nothing) == Bytes && Bytes[0] == 0xEE, "memset with count 0 wrote a byte");
}

VOID
CheckStrings (
  VOID
  )
{
  // No group relies on data left by another, so their order is free.
  CheckCompares ();
  CheckSearches ();
  CheckSpans ();
  CheckCaseCompares ();
  CheckMemset ();
}

//
// The classes, by their definition: ASCII ranges only, results exactly 0 or 1.
//
static int
IsDigit (
  int  C
  )
{
  return C >= '0' && C <= '9';
}

static int
IsUpper (
  int  C
  )
{
  return C >= 'A' && C <= 'Z';
}

static int
IsLower (
  int  C
  )
{
  return C >= 'a' && C <= 'z';
}

static int
IsAlnum (
  int  C
  )
{
  return IsDigit (C) || IsUpper (C) || IsLower (C);
}

static int
IsXDigit (
  int  C
  )
{
  return IsDigit (C) || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

static int
IsSpace (
  int  C
  )
{
  // Only the space itself counts. Tab, newline and the other control characters that standard C
  // counts as white space are expected to give 0, so an isspace that accepts them fails.
  return C == ' ';
}

static int
ToLower (
  int  C
  )
{
  // Values outside 'A' to 'Z' come back unchanged, EOF as -1 and 0x80 to 0xFF as they are; 'A'
  // (65) becomes 97.
  return IsUpper (C) ? C + 32 : C;
}

VOID
CheckClasses (
  VOID
  )
{
  // Each row pairs an imported routine with its model above. The results are compared for
  // equality, so a class routine that answers "true" with a nonzero value other than 1 fails.
  static constexpr struct {
    const char    *Name;
    int (*Routine)(int);
    int (*Expected)(int);
  } Classes[] = {
    { "isalnum",  isalnum,  IsAlnum  },
    { "isdigit",  isdigit,  IsDigit  },
    { "isspace",  isspace,  IsSpace  },
    { "isupper",  isupper,  IsUpper  },
    { "isxdigit", isxdigit, IsXDigit },
    { "tolower",  tolower,  ToLower  },
  };

  // Every value a caller may pass: EOF (-1) and every unsigned char, 0x80 to 0xFF included.
  for (const auto &Class : Classes) {
    // Declared outside the loop because the check after it reads where the loop stopped.
    int  C;

    // The work is all in the condition: it stops at the first value on which the two disagree, and
    // reaches 256 only when all 257 agree.
    for (C = -1; C <= 255 && Class.Routine (C) == Class.Expected (C); C++) {
    }

    // After a full pass C is 256, which is outside the range these routines accept, so the message
    // then takes 0 instead of calling them with it. After a mismatch both are called again to
    // report their results.
    Check (C > 255, "%s (%d) = %d, expected %d", Class.Name, C, C > 255 ? 0 : Class.Routine (C), C > 255 ? 0 : Class.Expected (C));
  }
}
