/** @file
  ASCII character classes and tolower, without tables. Each range test is one unsigned 32-bit
  comparison: C - First <= Last - First, which wraps for every C below First, so arguments outside
  0 to 127 (EOF, -1, included) are never members. The letter tests of isxdigit and isalnum fold
  the case by clearing bit 5 first. Results are exactly 0 or 1.
**/
#include "LibC.h"

namespace LibC {
static constexpr UINT32  kCaseBit = 0x20;

static constexpr bool
InRange (
  INT32  C,
  CHAR8  First,
  CHAR8  Last
  )
{
  return (UINT32)C - (UINT32)First <= (UINT32)(Last - First);
}

static constexpr bool
IsLetter (
  INT32  C,
  CHAR8  LastUpper
  )
{
  return InRange ((INT32)((UINT32)C & ~kCaseBit), 'A', LastUpper);
}

INT32 EFIAPI
isdigit (
  INT32  C
  )
{
  return InRange (C, '0', '9');
}

INT32 EFIAPI
isxdigit (
  INT32  C
  )
{
  return InRange (C, '0', '9') || IsLetter (C, 'F');
}

// The space character only: tab, line feed, vertical tab, form feed and return are not members.
INT32 EFIAPI
isspace (
  INT32  C
  )
{
  return C == ' ';
}

INT32 EFIAPI
isalnum (
  INT32  C
  )
{
  return InRange (C, '0', '9') || IsLetter (C, 'Z');
}

INT32 EFIAPI
isupper (
  INT32  C
  )
{
  return InRange (C, 'A', 'Z');
}

INT32 EFIAPI
tolower (
  INT32  C
  )
{
  return InRange (C, 'A', 'Z') ? C + ('a' - 'A') : C;
}
} // namespace LibC
