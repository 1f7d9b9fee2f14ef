/** @file
  The C locale, the only one there is: setlocale, localeconv, strcoll and strxfrm; and the
  text of each error number, strerror.
**/
#include "Companion.h"
#include "../Include/__libcDLL_errno.h"

namespace Companion {
static constexpr INT32  kLastCategory = 5;   // LC_ALL to LC_TIME are 0 to 5

static BOOLEAN
SameText (
  const CHAR8  *Left,
  const CHAR8  *Right
  )
{
  return strncmp (Left, Right, (size_t)-1) == 0;
}

// "C" for every category; "" (the environment's locale) and "POSIX" are the C locale too.
CHAR8 *EFIAPI
setlocale (
  INT32        Category,
  const CHAR8  *Locale
  )
{
  static CHAR8  Name[] = "C";

  if ((Category < 0) || (Category > kLastCategory)) {
    return NULL;
  }

  if ((Locale == NULL) || SameText (Locale, "") || SameText (Locale, "C") || SameText (Locale, "POSIX")) {
    return Name;
  }

  return NULL;
}

lconv *EFIAPI
localeconv (
  VOID
  )
{
  static CHAR8  Point[] = ".";
  static CHAR8  None[]  = "";
  static lconv  Conventions = {
    Point, None, None, None, None, None, None, None, None, None,
    kCharMax, kCharMax, kCharMax, kCharMax, kCharMax, kCharMax, kCharMax,
    kCharMax, kCharMax, kCharMax, kCharMax, kCharMax, kCharMax, kCharMax
  };

  return &Conventions;
}

// The C locale collates as strcmp: bytes unsigned.
INT32 EFIAPI
strcoll (
  const CHAR8  *First,
  const CHAR8  *Second
  )
{
  return strncmp (First, Second, (size_t)-1);
}

size_t EFIAPI
strxfrm (
  CHAR8        *Destination,
  const CHAR8  *Source,
  size_t       Size
  )
{
  size_t  Length = strlen (Source);

  if (Length < Size) {
    memcpy (Destination, Source, Length + 1);
  }

  return Length;
}

//
// Every number errno.h names, with its text.
//
struct ERROR_TEXT {
  INT32          Number;
  const CHAR8    *Text;
};

static constexpr ERROR_TEXT  kErrorTexts[] = {
  { 0,                 "Success"                                   },
#define ERROR_TEXT(Name, Number, Text)  { Number, Text },
  __LIBCDLL_ERRNO_VALUES (ERROR_TEXT)
#undef ERROR_TEXT
};

CHAR8 *EFIAPI
strerror (
  INT32  Error
  )
{
  static CHAR8  Unknown[32];

  for (const ERROR_TEXT &Row : kErrorTexts) {
    if (Row.Number == Error) {
      return const_cast<CHAR8 *> (Row.Text);
    }
  }

  snprintf (Unknown, sizeof (Unknown), "Unknown error %d", Error);
  return Unknown;
}
} // namespace Companion
