/** @file
  Text to floating point: strtod, strtof and atof, correctly rounded.

  A decimal text is Digits * 10^Scale. Where both are small the one multiplication or division
  of exact doubles is the rounded result; otherwise the ratio of two big integers is divided
  out to 57 bits and a remainder, which is all rounding needs. Digits past the 800th only tell
  whether any of them is nonzero: no double, nor any point halfway between two, has more than
  767 significant digits, so they cannot move the result across one. A hexadecimal text is
  binary already. Rounding is to nearest, ties to even; ERANGE is set on overflow, and on a
  result below the smallest normal number that is not exact.
**/
#include "BigNumber.h"

namespace Companion {
//
// A binary format: its significand's bits (the leading one included), its least and greatest
// exponents of a normal number, and its width.
//
struct FLOAT_FORMAT {
  INT32     Precision;
  INT32     MinExponent;
  INT32     MaxExponent;
  UINT32    Width;
};

static constexpr FLOAT_FORMAT  kDouble = { 53, -1022, 1023, 64 };
static constexpr FLOAT_FORMAT  kFloat  = { 24, -126, 127, 32 };

static constexpr UINT32  kMostDigits = 800;
static constexpr INT64   kMostExponent = 1000000;    // a text's exponent saturates here

// The text to read: Limit bytes at most (sscanf's width), and never past its terminator.
struct FLOAT_TEXT {
  const CHAR8    *Text;
  UINTN          Limit;
  UINTN          At;
};

static CHAR8
Peek (
  const FLOAT_TEXT  &Text,
  UINTN             Ahead
  )
{
  return (Text.At + Ahead < Text.Limit) ? Text.Text[Text.At + Ahead] : '\0';
}

// The word, in either case, at the text's place; the text is read no further than it matches.
static BOOLEAN
Matches (
  const FLOAT_TEXT  &Text,
  const CHAR8       *Word
  )
{
  for (UINTN Index = 0; Word[Index] != '\0'; Index++) {
    if ((Peek (Text, Index) | 0x20) != Word[Index]) {
      return FALSE;
    }
  }

  return TRUE;
}

static BOOLEAN
IsDecimal (
  CHAR8  C
  )
{
  return (C >= '0') && (C <= '9');
}

static UINT64
Infinity (
  const FLOAT_FORMAT  &Format,
  BOOLEAN             Negative
  )
{
  UINT64  Sign = (UINT64)Negative << (Format.Width - 1);

  return Sign | ((UINT64)(2 * Format.MaxExponent + 1) << (Format.Precision - 1));
}

//
// Q * 2^Exponent, and Sticky for a nonzero part below Q, rounded to the format: its bits, and
// Range set on overflow or an inexact result too small for a normal number (tiny as if the
// exponent had no bound, the test IEEE 754 makes after rounding).
//
static UINT64
Round (
  const FLOAT_FORMAT  &Format,
  BOOLEAN             Negative,
  UINT64              Q,
  INT64               Exponent,
  BOOLEAN             Sticky,
  BOOLEAN             *Range
  )
{
  INT64   Length = 64 - __builtin_clzll (Q);
  INT64   Top    = Length - 1 + Exponent;                  // Q * 2^Exponent is in [2^Top, 2^(Top+1))
  INT64   Unit   = ((Top > Format.MinExponent) ? Top : Format.MinExponent) - (Format.Precision - 1);
  INT64   Drop   = Unit - Exponent;                        // bits of Q below the unit
  UINT64  Significand;
  BOOLEAN Inexact = Sticky;

  // Rounded at Drop bits: Q's bits above, and whether to add one.
  auto Rounded = [&](INT64 Bits, UINT64 *Kept) -> BOOLEAN {
    if (Bits >= 65) {
      *Kept = 0;
      return FALSE;     // below half the unit
    }

    UINT64  Half = 1ULL << (Bits - 1);
    UINT64  Rest = (Bits == 64) ? Q : Q & ((Half << 1) - 1);

    *Kept = (Bits == 64) ? 0 : Q >> Bits;
    return (Rest > Half) || ((Rest == Half) && (Sticky || ((*Kept & 1) != 0)));
  };

  if (Drop <= 0) {
    Significand = Q << -Drop;
  } else {
    Inexact     = Inexact || (Drop >= 64) || ((Q & ((1ULL << Drop) - 1)) != 0);
    BOOLEAN  Up = Rounded (Drop, &Significand);

    Significand += Up ? 1 : 0;
  }

  if ((Significand >> Format.Precision) != 0) {
    Significand >>= 1;
    Unit++;
  }

  if (Unit + Format.Precision - 1 > Format.MaxExponent) {
    *Range = TRUE;
    return Infinity (Format, Negative);
  }

  // Tiny: below the smallest normal number even at the full precision.
  BOOLEAN  Tiny = Top < Format.MinExponent;

  if ((Top == Format.MinExponent - 1) && (Length > Format.Precision)) {
    UINT64  Full;

    Tiny = !(Rounded (Length - Format.Precision, &Full) && (((Full + 1) >> Format.Precision) != 0));
  }

  if (Inexact && Tiny) {
    *Range = TRUE;
  }

  UINT64  Leading = 1ULL << (Format.Precision - 1);
  UINT64  Biased  = (Significand >= Leading) ? (UINT64)(Unit + Format.Precision - 1 + Format.MaxExponent) : 0;

  return ((UINT64)Negative << (Format.Width - 1)) | (Biased << (Format.Precision - 1)) | (Significand & (Leading - 1));
}

// Digits[0..Count) * 10^Scale, Count at least 1 and the first digit nonzero.
static UINT64
RoundDecimal (
  const FLOAT_FORMAT  &Format,
  BOOLEAN             Negative,
  const UINT8         *Digits,
  UINT32              Count,
  INT64               Scale,
  BOOLEAN             *Range
  )
{
  static constexpr double  kPowers[] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22
  };
  INT64  Leading = Scale + Count - 1;     // the first digit's place

  if (Leading > 310) {
    *Range = TRUE;
    return Infinity (Format, Negative);
  }

  if (Leading < -330) {
    *Range = TRUE;
    return (UINT64)Negative << (Format.Width - 1);
  }

  UINT64  Small = 0;

  for (UINT32 Index = 0; Index < Count && Index < 19; Index++) {
    Small = Small * 10 + Digits[Index];
  }

  //
  // Exact operands, so one rounded operation: the double's up to 15 digits and 10^22, the
  // float's up to 7 digits and 10^10.
  //
  if ((Format.Width == 64) && (Count <= 15) && (Scale >= -22) && (Scale <= 22)) {
    double  Value = (Scale >= 0) ? (double)Small * kPowers[Scale] : (double)Small / kPowers[-Scale];

    return __builtin_bit_cast (UINT64, Value) | ((UINT64)Negative << 63);
  }

  if ((Format.Width == 32) && (Count <= 7) && (Scale >= -10) && (Scale <= 10)) {
    float  Value = (Scale >= 0) ? (float)Small * (float)kPowers[Scale] : (float)Small / (float)kPowers[-Scale];

    return __builtin_bit_cast (UINT32, Value) | ((UINT32)Negative << 31);
  }

  //
  // Numerator / Denominator = the text's value, scaled by 2^Shift so that the quotient has 56
  // or 57 bits and the remainder says what lies below them.
  //
  BIG_NUMBER  Numerator;
  BIG_NUMBER  Denominator;

  BigSet (Numerator, 0);
  for (UINT32 Index = 0; Index < Count; Index += 9) {
    UINT32  Part   = 0;
    UINT32  Factor = 1;

    for (UINT32 Digit = Index; Digit < Count && Digit < Index + 9; Digit++) {
      Part    = Part * 10 + Digits[Digit];
      Factor *= 10;
    }

    BigMultiplyAdd (Numerator, Factor, Part);
  }

  BigSet (Denominator, 1);
  if (Scale >= 0) {
    BigMultiplyByPowerOfTen (Numerator, (UINT32)Scale);
  } else {
    BigMultiplyByPowerOfTen (Denominator, (UINT32)-Scale);
  }

  INT64  Shift = (INT64)BigBitLength (Denominator) - (INT64)BigBitLength (Numerator) + 56;

  if (Shift >= 0) {
    BigShiftLeft (Numerator, (UINT32)Shift);
  } else {
    BigShiftLeft (Denominator, (UINT32)-Shift);
  }

  UINT64  Q = BigDivideWhole (Numerator, Denominator);

  return Round (Format, Negative, Q, -Shift, !BigIsZero (Numerator), Range);
}

// A sign, then decimal digits, saturating; 0 if there are none (nothing is read then).
static INT64
ReadExponent (
  FLOAT_TEXT  &Text
  )
{
  UINTN    Ahead    = 1;
  BOOLEAN  Negative = FALSE;

  if ((Peek (Text, Ahead) == '+') || (Peek (Text, Ahead) == '-')) {
    Negative = Peek (Text, Ahead) == '-';
    Ahead++;
  }

  if (!IsDecimal (Peek (Text, Ahead))) {
    return 0;
  }

  INT64  Exponent = 0;

  for ( ; IsDecimal (Peek (Text, Ahead)); Ahead++) {
    Exponent = Exponent * 10 + (Peek (Text, Ahead) - '0');
    Exponent = (Exponent > kMostExponent) ? kMostExponent : Exponent;
  }

  Text.At += Ahead;
  return Negative ? -Exponent : Exponent;
}

// nan, or nan(...) of letters, digits and _: a number there (as strtoull reads it) is the payload.
static UINT64
ReadNan (
  const FLOAT_FORMAT  &Format,
  BOOLEAN             Negative,
  FLOAT_TEXT          &Text,
  BOOLEAN             *Range
  )
{
  UINT64  Quiet   = 1ULL << (Format.Precision - 2);
  UINT64  Payload = 0;

  Text.At += 3;
  if (Peek (Text, 0) == '(') {
    UINTN  Length = 1;

    while ((DigitValue ((UINT8)Peek (Text, Length)) < 36) || (Peek (Text, Length) == '_')) {
      Length++;
    }

    if (Peek (Text, Length) == ')') {
      const CHAR8  *Sequence = Text.Text + Text.At + 1;
      const CHAR8  *End;
      BOOLEAN      Ignored;
      BOOLEAN      Overflow;
      UINT64       Value = ParseMagnitude (Sequence, 0, &End, &Ignored, &Overflow);

      // As strtoull reads it: ERANGE past 64 bits even where more of the sequence follows.
      Payload = (End == Text.Text + Text.At + Length) ? Value : 0;
      *Range  = Overflow;

      Text.At += Length + 1;
    }
  }

  return Infinity (Format, Negative) | Quiet | (Payload & (Quiet - 1));
}

// Hexadecimal digits, a point among them, and p with a binary exponent.
static UINT64
ReadHexadecimal (
  const FLOAT_FORMAT  &Format,
  BOOLEAN             Negative,
  FLOAT_TEXT          &Text,
  BOOLEAN             *Range
  )
{
  UINT64   Q        = 0;
  INT64    Exponent = 0;
  UINT32   Held     = 0;
  BOOLEAN  Sticky   = FALSE;
  BOOLEAN  Point    = FALSE;

  for (Text.At += 2; ; Text.At++) {
    CHAR8  C = Peek (Text, 0);

    if ((C == '.') && !Point) {
      Point = TRUE;
      continue;
    }

    INT32  Digit = DigitValue ((UINT8)C);

    if (Digit >= 16) {
      break;
    }

    if (Held < 15) {
      // 15 digits, 60 bits: more than either format keeps, with room.
      Held     += ((Q != 0) || (Digit != 0)) ? 1 : 0;
      Q         = Q * 16 + (UINT64)Digit;
      Exponent -= Point ? 4 : 0;
    } else {
      Sticky    = Sticky || (Digit != 0);
      Exponent += Point ? 0 : 4;
    }
  }

  if ((Peek (Text, 0) | 0x20) == 'p') {
    Exponent += ReadExponent (Text);
  }

  return (Q == 0) ? (UINT64)Negative << (Format.Width - 1) : Round (Format, Negative, Q, Exponent, Sticky, Range);
}

//
// The longest number at the start of Text (after C's white space), as the format's bits; End
// where it stops, Text itself when there is none. Range on a range error.
//
static UINT64
ReadFloat (
  const FLOAT_FORMAT  &Format,
  const CHAR8         *Start,
  UINTN               Limit,
  const CHAR8         **End,
  BOOLEAN             *Range
  )
{
  FLOAT_TEXT  Text     = { Start, Limit, 0 };
  BOOLEAN     Negative = FALSE;
  UINT64      Bits;

  *Range = FALSE;
  while (IsCSpace ((UINT8)Peek (Text, 0))) {
    Text.At++;
  }

  if ((Peek (Text, 0) == '+') || (Peek (Text, 0) == '-')) {
    Negative = Peek (Text, 0) == '-';
    Text.At++;
  }

  if (Matches (Text, "inf")) {
    Text.At += Matches ({ Text.Text, Text.Limit, Text.At + 3 }, "inity") ? 8 : 3;
    *End     = Text.Text + Text.At;
    return Infinity (Format, Negative);
  }

  if (Matches (Text, "nan")) {
    Bits = ReadNan (Format, Negative, Text, Range);
    *End = Text.Text + Text.At;
    return Bits;
  }

  if ((Peek (Text, 0) == '0') && ((Peek (Text, 1) | 0x20) == 'x') &&
      ((DigitValue ((UINT8)Peek (Text, 2)) < 16) || ((Peek (Text, 2) == '.') && (DigitValue ((UINT8)Peek (Text, 3)) < 16))))
  {
    Bits = ReadHexadecimal (Format, Negative, Text, Range);
    *End = Text.Text + Text.At;
    return Bits;
  }

  //
  // Decimal: up to kMostDigits significant digits, whether any after them is nonzero, and the
  // scale of the last one held.
  //
  UINT8    Digits[kMostDigits + 1];
  UINT32   Count  = 0;
  INT64    Scale  = 0;
  BOOLEAN  Point  = FALSE;
  BOOLEAN  Any    = FALSE;
  BOOLEAN  Sticky = FALSE;

  for ( ; ; Text.At++) {
    CHAR8  C = Peek (Text, 0);

    if ((C == '.') && !Point) {
      Point = TRUE;
      continue;
    }

    if (!IsDecimal (C)) {
      break;
    }

    Any = TRUE;
    if ((Count == 0) && (C == '0')) {
      Scale -= Point ? 1 : 0;
      continue;
    }

    if (Count < kMostDigits) {
      Digits[Count++] = (UINT8)(C - '0');
      Scale          -= Point ? 1 : 0;
    } else {
      Sticky = Sticky || (C != '0');
      Scale += Point ? 0 : 1;
    }
  }

  if (!Any) {
    *End = Start;
    return 0;
  }

  if ((Peek (Text, 0) | 0x20) == 'e') {
    Scale += ReadExponent (Text);
  }

  *End = Text.Text + Text.At;
  if (Count == 0) {
    return (UINT64)Negative << (Format.Width - 1);
  }

  // What lies past the digits held, nonzero: a 1 after them, which no tie can equal.
  if (Sticky) {
    Digits[Count++] = 1;
    Scale--;
  }

  return RoundDecimal (Format, Negative, Digits, Count, Scale, Range);
}

double
ReadDouble (
  const CHAR8  *Text,
  UINTN        Limit,
  const CHAR8  **End,
  BOOLEAN      *Range
  )
{
  return __builtin_bit_cast (double, ReadFloat (kDouble, Text, Limit, End, Range));
}

float
ReadSingle (
  const CHAR8  *Text,
  UINTN        Limit,
  const CHAR8  **End,
  BOOLEAN      *Range
  )
{
  return __builtin_bit_cast (float, (UINT32)ReadFloat (kFloat, Text, Limit, End, Range));
}

double EFIAPI
strtod (
  const CHAR8  *Text,
  CHAR8        **End
  )
{
  const CHAR8  *Stop;
  BOOLEAN      Range;
  double       Value = ReadDouble (Text, ~(UINTN)0, &Stop, &Range);

  if (End != NULL) {
    *End = (CHAR8 *)Stop;
  }

  if (Range) {
    SetErrno (kERANGE);
  }

  return Value;
}

float EFIAPI
strtof (
  const CHAR8  *Text,
  CHAR8        **End
  )
{
  const CHAR8  *Stop;
  BOOLEAN      Range;
  float        Value = ReadSingle (Text, ~(UINTN)0, &Stop, &Range);

  if (End != NULL) {
    *End = (CHAR8 *)Stop;
  }

  if (Range) {
    SetErrno (kERANGE);
  }

  return Value;
}

double EFIAPI
atof (
  const CHAR8  *Text
  )
{
  return strtod (Text, NULL);
}
} // namespace Companion
