/** @file
  The ASCII character classes C has beyond the ones libcDLL exports, and toupper. Arguments
  outside 0 to 127 (EOF, -1, included) are in no class; results are exactly 0 or 1.
**/
#include "Companion.h"

namespace Companion {
// First <= C <= Last, as one unsigned comparison that wraps for every C below First.
static constexpr bool
Between (
  INT32  C,
  INT32  First,
  INT32  Last
  )
{
  return (UINT32)C - (UINT32)First <= (UINT32)(Last - First);
}

INT32 EFIAPI
islower (
  INT32  C
  )
{
  return Between (C, 'a', 'z');
}

INT32 EFIAPI
isalpha (
  INT32  C
  )
{
  return Between (C, 'a', 'z') || Between (C, 'A', 'Z');
}

// The space character and the horizontal tab.
INT32 EFIAPI
isblank (
  INT32  C
  )
{
  return (C == ' ') || (C == '\t');
}

INT32 EFIAPI
iscntrl (
  INT32  C
  )
{
  return Between (C, 0, 0x1F) || (C == 0x7F);
}

// Printing characters other than the space.
INT32 EFIAPI
isgraph (
  INT32  C
  )
{
  return Between (C, '!', '~');
}

INT32 EFIAPI
isprint (
  INT32  C
  )
{
  return Between (C, ' ', '~');
}

// Printing characters that are neither letters, digits nor the space.
INT32 EFIAPI
ispunct (
  INT32  C
  )
{
  return Between (C, '!', '~') && !Between (C, '0', '9') && !isalpha (C);
}

INT32 EFIAPI
toupper (
  INT32  C
  )
{
  return Between (C, 'a', 'z') ? C - ('a' - 'A') : C;
}
} // namespace Companion
