/** @file
  Text to integers: strtol, strtoul, strtoll, strtoull, strtoimax, strtoumax, atoi, atol and
  atoll.

  One worker reads the text (white space, a sign, the base's prefix, digits) into a 64-bit
  magnitude that stops growing at its largest value; each routine then clamps it to its own
  type. errno is written only on a range error or a refused base, so a conversion that succeeds
  works before DllImportConstructor too.
**/
#include "Companion.h"
#ifdef DLL_IMPORT_C_NAMES
#include <DllImport.h>
#endif

namespace Companion {
BOOLEAN
IsCSpace (
  INT32  C
  )
{
  return (C == ' ') || ((C >= '\t') && (C <= '\r'));
}

INT32
DigitValue (
  INT32  C
  )
{
  if ((C >= '0') && (C <= '9')) {
    return C - '0';
  }

  C |= 0x20;        // ASCII lower case
  return ((C >= 'a') && (C <= 'z')) ? C - 'a' + 10 : 99;
}

//
// Leading white space, a sign, then digits of Base (0: decimal, or 0x for hexadecimal, or 0 for
// octal; 16 may have the 0x too). Without a digit End is Text itself. A magnitude past 64 bits
// is kept at its largest and reported in Overflow.
//
UINT64
ParseMagnitude (
  const CHAR8  *Text,
  INT32        Base,
  const CHAR8  **End,
  BOOLEAN      *Negative,
  BOOLEAN      *Overflow
  )
{
  const CHAR8  *At = Text;
  UINT64       Magnitude = 0;

  *Negative = FALSE;
  *Overflow = FALSE;
  *End      = Text;
  while (IsCSpace ((UINT8)*At)) {
    At++;
  }

  if ((*At == '+') || (*At == '-')) {
    *Negative = *At == '-';
    At++;
  }

  // A 0x without a hexadecimal digit after it is the number 0, the x not part of it.
  if (((Base == 0) || (Base == 16)) && (At[0] == '0') && ((At[1] | 0x20) == 'x') && (DigitValue ((UINT8)At[2]) < 16)) {
    At  += 2;
    Base = 16;
  } else if (Base == 0) {
    Base = (At[0] == '0') ? 8 : 10;
  }

  const CHAR8  *Digits = At;

  for (INT32 Digit; (Digit = DigitValue ((UINT8)*At)) < Base; At++) {
    if (__builtin_mul_overflow (Magnitude, (UINT64)Base, &Magnitude) || __builtin_add_overflow (Magnitude, (UINT64)Digit, &Magnitude)) {
      *Overflow = TRUE;
    }
  }

  if (At != Digits) {
    *End = At;
  }

  return *Overflow ? ~0ULL : Magnitude;
}

VOID
SetErrno (
  INT32  Error
  )
{
 #ifdef DLL_IMPORT_C_NAMES
  if (DllImportAddress ("__errno_location") == NULL) {
    return;
  }

 #endif
  *LibC::ErrnoLocation () = Error;
}

//
// The signed result between -Most - 1 and Most, the unsigned one up to Most (negated in the
// type as C has it); past them the limit and ERANGE. A base outside 0 and 2 to 36 gives 0 and
// EINVAL.
//
static UINT64
Convert (
  const CHAR8  *Text,
  CHAR8        **End,
  INT32        Base,
  BOOLEAN      Signed,
  UINT64       Most
  )
{
  const CHAR8  *Stop = Text;
  BOOLEAN      Negative;
  BOOLEAN      Overflow;
  UINT64       Magnitude = 0;

  if ((Base < 0) || (Base == 1) || (Base > 36)) {
    SetErrno (kEINVAL);
  } else {
    Magnitude = ParseMagnitude (Text, Base, &Stop, &Negative, &Overflow);
  }

  if (End != NULL) {
    *End = (CHAR8 *)Stop;
  }

  if (Stop == Text) {
    return 0;
  }

  UINT64  Limit = (Signed && Negative) ? Most + 1 : Most;

  if (Overflow || (Magnitude > Limit)) {
    SetErrno (kERANGE);
    return Signed ? (Negative ? 0 - Limit : Limit) : Most;
  }

  return Negative ? 0 - Magnitude : Magnitude;     // each routine keeps its width of it
}

C_LONG EFIAPI
strtol (
  const CHAR8  *Text,
  CHAR8        **End,
  INT32        Base
  )
{
  return (C_LONG)Convert (Text, End, Base, TRUE, (C_ULONG)-1 / 2);
}

C_ULONG EFIAPI
strtoul (
  const CHAR8  *Text,
  CHAR8        **End,
  INT32        Base
  )
{
  return (C_ULONG)Convert (Text, End, Base, FALSE, (C_ULONG)-1);
}

INT64 EFIAPI
strtoll (
  const CHAR8  *Text,
  CHAR8        **End,
  INT32        Base
  )
{
  return (INT64)Convert (Text, End, Base, TRUE, 0x7FFFFFFFFFFFFFFFULL);
}

UINT64 EFIAPI
strtoull (
  const CHAR8  *Text,
  CHAR8        **End,
  INT32        Base
  )
{
  return Convert (Text, End, Base, FALSE, ~0ULL);
}

INT64 EFIAPI
strtoimax (
  const CHAR8  *Text,
  CHAR8        **End,
  INT32        Base
  )
{
  return strtoll (Text, End, Base);
}

UINT64 EFIAPI
strtoumax (
  const CHAR8  *Text,
  CHAR8        **End,
  INT32        Base
  )
{
  return strtoull (Text, End, Base);
}

INT32 EFIAPI
atoi (
  const CHAR8  *Text
  )
{
  return (INT32)strtol (Text, NULL, 10);
}

C_LONG EFIAPI
atol (
  const CHAR8  *Text
  )
{
  return strtol (Text, NULL, 10);
}

INT64 EFIAPI
atoll (
  const CHAR8  *Text
  )
{
  return strtoll (Text, NULL, 10);
}
} // namespace Companion
