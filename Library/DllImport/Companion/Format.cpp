/** @file
  Formatted text: snprintf, vsnprintf, sprintf, vsprintf, and the engine the console shares.

  One pass over the format: literal runs go out as they are, each conversion is parsed (flags,
  width, precision, length) and its argument read at the importers' widths, then put out as a
  sign or prefix, zeros, digits or text, and spaces around them. A double's digits are exact:
  those of its binary value, rounded to nearest with ties to even, as glibc prints them. Text goes to a sink: a
  caller's buffer, whose bytes beyond its room are counted but not kept, or a buffer that is
  flushed when full (the console).
**/
#include "BigNumber.h"
#include <Bytes.h>

namespace Companion {
static VOID
Put (
  FORMAT_SINK  *Sink,
  const CHAR8  *Text,
  UINTN        Count,
  BOOLEAN      Repeat
  )
{
  Sink->Length += Count;
  while (Count > 0) {
    if (Sink->Used == Sink->Size) {
      if (Sink->Flush == NULL) {
        return;     // a caller's buffer, full: the rest is only counted
      }

      Sink->Flush (Sink);
    }

    UINTN  Piece = (Count < Sink->Size - Sink->Used) ? Count : Sink->Size - Sink->Used;

    if (Repeat) {
      for (UINTN Index = 0; Index < Piece; Index++) {
        Sink->Buffer[Sink->Used + Index] = *Text;
      }
    } else {
      LibC::CopyBytes (Sink->Buffer + Sink->Used, Text, Piece);
      Text += Piece;
    }

    Sink->Used += Piece;
    Count      -= Piece;
  }
}

static VOID
PutText (
  FORMAT_SINK  *Sink,
  const CHAR8  *Text,
  UINTN        Length
  )
{
  Put (Sink, Text, Length, FALSE);
}

static VOID
PutCopies (
  FORMAT_SINK  *Sink,
  CHAR8        Byte,
  INT64        Count
  )
{
  if (Count > 0) {
    Put (Sink, &Byte, (UINTN)Count, TRUE);
  }
}

//
// One conversion as the format spells it. Width and Precision are -1 when not given. In
// the library's namespace rather than an anonymous one: the import library ships its objects
// with their symbols, and the Microsoft mangling of an anonymous namespace hashes the source's
// path, so the archive would differ from folder to folder.
//
struct CONVERSION {
  BOOLEAN    Left;        // '-'
  BOOLEAN    Plus;        // '+'
  BOOLEAN    Space;       // ' '
  BOOLEAN    Alternate;   // '#'
  BOOLEAN    Zero;        // '0'
  INT64      Width;
  INT64      Precision;
  UINT32     Size;        // bytes of the argument: 1, 2, 4 or 8 (hh, h, none or l, ll z j t)
  BOOLEAN    Wide;        // 'l' alone: for c and s, wide characters
};

// A conversion's text: spaces, a sign, a prefix, zeros for the '0' flag where it applies (to
// finite numbers), then the Length bytes Body puts.
template<typename BODY>
static VOID
PutField (
  FORMAT_SINK       *Sink,
  const CONVERSION  &Spec,
  CHAR8             Sign,
  const CHAR8       *Prefix,
  INT64             Length,
  BOOLEAN           Finite,
  BODY              Body
  )
{
  INT64  PrefixLength = 0;

  while (Prefix[PrefixLength] != '\0') {
    PrefixLength++;
  }

  INT64  Padding = Spec.Width - ((Sign != '\0') ? 1 : 0) - PrefixLength - Length;

  if (!Spec.Left && !(Spec.Zero && Finite)) {
    PutCopies (Sink, ' ', Padding);
  }

  if (Sign != '\0') {
    PutText (Sink, &Sign, 1);
  }

  PutText (Sink, Prefix, (UINTN)PrefixLength);
  if (!Spec.Left && Spec.Zero && Finite) {
    PutCopies (Sink, '0', Padding);
  }

  Body ();
  if (Spec.Left) {
    PutCopies (Sink, ' ', Padding);
  }
}

// Text padded with spaces to the width; the '0' flag does not apply to text.
static VOID
PutPadded (
  FORMAT_SINK       *Sink,
  const CONVERSION  &Spec,
  const CHAR8       *Text,
  UINTN             Length
  )
{
  PutField (Sink, Spec, '\0', "", (INT64)Length, FALSE, [&]() { PutText (Sink, Text, Length); });
}

//
// An integer: Prefix (a sign, or 0x for hexadecimal), then zeros up to the precision (or with
// the '0' flag, to the width), then the digits of Magnitude, with spaces before or after up to
// the width. A precision of 0 gives no digit for 0; octal's '#' makes the first digit a 0.
//
static VOID
PutInteger (
  FORMAT_SINK       *Sink,
  const CONVERSION  &Spec,
  UINT64            Magnitude,
  UINT32            Base,
  BOOLEAN           Upper,
  const CHAR8       *Prefix
  )
{
  const CHAR8  *Symbols = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  CHAR8        Digits[24];
  UINTN        First = sizeof (Digits);

  for ( ; Magnitude != 0; Magnitude /= Base) {
    Digits[--First] = Symbols[Magnitude % Base];
  }

  if ((First == sizeof (Digits)) && (Spec.Precision != 0)) {
    Digits[--First] = '0';
  }

  INT64  Count        = (INT64)(sizeof (Digits) - First);
  INT64  PrefixLength = 0;
  INT64  Zeros        = (Spec.Precision > Count) ? Spec.Precision - Count : 0;

  while (Prefix[PrefixLength] != '\0') {
    PrefixLength++;
  }

  if ((Base == 8) && Spec.Alternate && (Zeros == 0) && ((Count == 0) || (Digits[First] != '0'))) {
    Zeros = 1;
  }

  if (Spec.Zero && !Spec.Left && (Spec.Precision < 0) && (Spec.Width - PrefixLength - Count > Zeros)) {
    Zeros = Spec.Width - PrefixLength - Count;
  }

  INT64  Spaces = Spec.Width - PrefixLength - Zeros - Count;

  if (!Spec.Left) {
    PutCopies (Sink, ' ', Spaces);
  }

  PutText (Sink, Prefix, (UINTN)PrefixLength);
  PutCopies (Sink, '0', Zeros);
  PutText (Sink, &Digits[First], (UINTN)Count);
  if (Spec.Left) {
    PutCopies (Sink, ' ', Spaces);
  }
}

//
// Floating point. A double is Mantissa * 2^Exponent, exactly; its decimal digits come from
// that integer's digits and its fraction's, 9 at a time, as far as a conversion needs them.
// Rounding is to nearest, an exact tie to the even digit, as the default rounding mode has it.
//
struct DIGIT_SOURCE {
  CHAR8         Integer[320];     // the integer part, most significant digit first
  UINT32        IntegerCount;
  UINT32        IntegerAt;
  UINT32        IntegerLastNonzero;
  BIG_NUMBER    Fraction;         // the fraction, in FractionBits bits
  UINT32        FractionBits;
  CHAR8         Chunk[9];
  UINT32        ChunkAt;
  INT64         Position;         // of the next digit: 10^Position
};

static VOID
StartDigits (
  DIGIT_SOURCE  &Source,
  UINT64        Mantissa,
  INT32         Exponent
  )
{
  BIG_NUMBER  Whole;

  if (Exponent >= 0) {
    BigSet (Whole, Mantissa);
    BigShiftLeft (Whole, (UINT32)Exponent);
    BigSet (Source.Fraction, 0);
    Source.FractionBits = 0;
  } else {
    UINT32  Bits = (UINT32)-Exponent;

    BigSet (Whole, (Bits < 64) ? Mantissa >> Bits : 0);
    BigSet (Source.Fraction, (Bits < 64) ? Mantissa & ((1ULL << Bits) - 1) : Mantissa);
    Source.FractionBits = Bits;
  }

  // The integer's digits, 9 at a time from the least significant end.
  CHAR8   Reversed[sizeof (Source.Integer)];
  UINT32  Count = 0;

  while (!BigIsZero (Whole)) {
    UINT32  Part = BigDivide (Whole, 1000000000);

    for (UINT32 Digit = 0; Digit < 9; Digit++, Part /= 10) {
      Reversed[Count++] = (CHAR8)('0' + Part % 10);
    }
  }

  while ((Count > 0) && (Reversed[Count - 1] == '0')) {
    Count--;
  }

  Source.IntegerLastNonzero = 0;
  for (UINT32 Index = 0; Index < Count; Index++) {
    Source.Integer[Index] = Reversed[Count - 1 - Index];
    if (Source.Integer[Index] != '0') {
      Source.IntegerLastNonzero = Index;
    }
  }

  Source.IntegerCount = Count;
  Source.IntegerAt    = 0;
  Source.ChunkAt      = sizeof (Source.Chunk);
  Source.Position     = (Count > 0) ? (INT64)Count - 1 : -1;
}

static CHAR8
PeekDigit (
  DIGIT_SOURCE  &Source
  )
{
  if (Source.IntegerAt < Source.IntegerCount) {
    return Source.Integer[Source.IntegerAt];
  }

  if (Source.ChunkAt == sizeof (Source.Chunk)) {
    UINT32  Part = 0;

    if (!BigIsZero (Source.Fraction)) {
      BigMultiplyAdd (Source.Fraction, 1000000000, 0);
      Part = BigSplit (Source.Fraction, Source.FractionBits);
    }

    for (UINT32 Digit = sizeof (Source.Chunk); Digit-- > 0; Part /= 10) {
      Source.Chunk[Digit] = (CHAR8)('0' + Part % 10);
    }

    Source.ChunkAt = 0;
  }

  return Source.Chunk[Source.ChunkAt];
}

static CHAR8
NextDigit (
  DIGIT_SOURCE  &Source
  )
{
  CHAR8  Digit = PeekDigit (Source);

  if (Source.IntegerAt < Source.IntegerCount) {
    Source.IntegerAt++;
  } else {
    Source.ChunkAt++;
  }

  Source.Position--;
  return Digit;
}

// No digit after those taken is nonzero.
static BOOLEAN
RestIsZero (
  const DIGIT_SOURCE  &Source
  )
{
  if ((Source.IntegerAt < Source.IntegerCount) && (Source.IntegerAt <= Source.IntegerLastNonzero)) {
    return FALSE;
  }

  for (UINT32 Index = Source.ChunkAt; Index < sizeof (Source.Chunk); Index++) {
    if ((Source.IntegerAt >= Source.IntegerCount) && (Source.Chunk[Index] != '0')) {
      return FALSE;
    }
  }

  return BigIsZero (Source.Fraction);
}

//
// The digits a conversion keeps, at positions High down to Low: the first Stored of them held,
// the rest 0. No double has a nonzero digit below 10^-1074 or above 10^308, so the held ones
// reach every digit that can be nonzero.
//
constexpr UINT32  kKeptDigits = 1400;

struct KEPT_DIGITS {
  CHAR8     Digit[kKeptDigits];
  UINT32    Stored;
  INT64     High;
  INT64     Low;
};

static CHAR8
DigitAt (
  const KEPT_DIGITS  &Kept,
  INT64              Position
  )
{
  return ((Position <= Kept.High) && (Kept.High - Position < Kept.Stored)) ? Kept.Digit[Kept.High - Position] : '0';
}

//
// Kept.High to Kept.Low of the source's digits (0 above its first), rounded at Low by the
// digits after it. TRUE when the rounding carried past High: High is one higher then, and the
// digits read 1 and zeros.
//
static BOOLEAN
KeepDigits (
  DIGIT_SOURCE  &Source,
  KEPT_DIGITS   &Kept
  )
{
  INT64  Position = Kept.High;

  for (Kept.Stored = 0; (Position >= Kept.Low) && (Kept.Stored < kKeptDigits); Position--) {
    Kept.Digit[Kept.Stored++] = (Position > Source.Position) ? '0' : NextDigit (Source);
  }

  if (Position >= Kept.Low) {
    return FALSE;     // held to the last digit that can be nonzero: nothing is left to round
  }

  // The digit after Low, 0 when the source starts below it, and whether any after it is not 0.
  if (Kept.Low - 1 > Source.Position) {
    return FALSE;
  }

  CHAR8    Next  = NextDigit (Source);
  BOOLEAN  Exact = RestIsZero (Source);
  BOOLEAN  Odd = ((Kept.Digit[Kept.Stored - 1] - '0') & 1) != 0;

  if ((Next < '5') || ((Next == '5') && Exact && !Odd)) {
    return FALSE;
  }

  for (UINT32 Index = Kept.Stored; Index-- > 0;) {
    if (Kept.Digit[Index] != '9') {
      Kept.Digit[Index]++;
      return FALSE;
    }

    Kept.Digit[Index] = '0';
  }

  Kept.Digit[0] = '1';
  Kept.High++;
  return TRUE;
}

static VOID
PutDigits (
  FORMAT_SINK        *Sink,
  const KEPT_DIGITS  &Kept,
  INT64              From,
  INT64              To
  )
{
  if (From > Kept.High) {
    INT64  Last = (To > Kept.High) ? To : Kept.High + 1;

    PutCopies (Sink, '0', From - Last + 1);
    From = Last - 1;
  }

  INT64  StoredLow = Kept.High - (INT64)Kept.Stored + 1;
  INT64  Last      = (To > StoredLow) ? To : StoredLow;

  if (From >= Last) {
    PutText (Sink, &Kept.Digit[Kept.High - From], (UINTN)(From - Last + 1));
    From = Last - 1;
  }

  PutCopies (Sink, '0', From - To + 1);
}

// The exponent's letter, its sign and at least MinDigits decimal digits into Text (8 bytes
// hold any double's); the length.
static UINTN
ExponentText (
  CHAR8   *Text,
  CHAR8   Letter,
  INT64   Exponent,
  UINTN   MinDigits
  )
{
  UINT64  Magnitude = (UINT64)((Exponent < 0) ? -Exponent : Exponent);
  CHAR8   Reversed[8];
  UINTN   Count  = 0;
  UINTN   Length = 0;

  do {
    Reversed[Count++] = (CHAR8)('0' + Magnitude % 10);
    Magnitude        /= 10;
  } while ((Magnitude != 0) || (Count < MinDigits));

  Text[Length++] = Letter;
  Text[Length++] = (Exponent < 0) ? '-' : '+';
  while (Count > 0) {
    Text[Length++] = Reversed[--Count];
  }

  return Length;
}

// The kept digits from First down to Split, the point (unless no digit follows it and not '#'),
// the digits below down to Low, then Suffix: %e's and %f's layout.
static VOID
PutPositional (
  FORMAT_SINK        *Sink,
  const CONVERSION   &Spec,
  CHAR8              Sign,
  const KEPT_DIGITS  &Kept,
  INT64              First,
  INT64              Split,
  INT64              Low,
  const CHAR8        *Suffix,
  UINTN              SuffixLength
  )
{
  BOOLEAN  Point  = (Low < Split) || Spec.Alternate;
  INT64    Length = (First - Split + 1) + (Point ? 1 : 0) + ((Low < Split) ? Split - Low : 0) + (INT64)SuffixLength;

  PutField (
    Sink,
    Spec,
    Sign,
    "",
    Length,
    TRUE,
    [&]() {
    PutDigits (Sink, Kept, First, Split);
    if (Point) {
      PutText (Sink, ".", 1);
    }

    PutDigits (Sink, Kept, Split - 1, Low);
    PutText (Sink, Suffix, SuffixLength);
  }
    );
}

// %e: one digit, the point, the rest, and the exponent of at least two digits.
static VOID
PutExponentStyle (
  FORMAT_SINK        *Sink,
  const CONVERSION   &Spec,
  CHAR8              Sign,
  const KEPT_DIGITS  &Kept,
  INT64              Low,
  BOOLEAN            Upper
  )
{
  CHAR8  Exponent[8];
  UINTN  ExponentLength = ExponentText (Exponent, Upper ? 'E' : 'e', Kept.High, 2);

  PutPositional (Sink, Spec, Sign, Kept, Kept.High, Kept.High, Low, Exponent, ExponentLength);
}

// %f: the integer part (0 for none), the point, the fraction down to Low.
static VOID
PutFixedStyle (
  FORMAT_SINK        *Sink,
  const CONVERSION   &Spec,
  CHAR8              Sign,
  const KEPT_DIGITS  &Kept,
  INT64              Low
  )
{
  PutPositional (Sink, Spec, Sign, Kept, (Kept.High > 0) ? Kept.High : 0, 0, Low, "", 0);
}

// The lowest position from Low up to High whose digit is not 0 (High itself at most).
static INT64
LowestNonzero (
  const KEPT_DIGITS  &Kept,
  INT64              Low,
  INT64              High
  )
{
  INT64  StoredLow = Kept.High - (INT64)Kept.Stored + 1;

  Low = (Low < StoredLow) ? StoredLow : Low;
  while ((Low < High) && (DigitAt (Kept, Low) == '0')) {
    Low++;
  }

  return Low;
}

// %a: the leading hexadecimal digit, the point, the fraction's, and the binary exponent.
static VOID
PutHexadecimal (
  FORMAT_SINK       *Sink,
  const CONVERSION  &Spec,
  CHAR8             Sign,
  UINT64            Bits,
  BOOLEAN           Upper
  )
{
  const CHAR8  *Symbols = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  UINT64       Fraction = Bits & ((1ULL << 52) - 1);
  INT32        Biased   = (INT32)((Bits >> 52) & 0x7FF);
  UINT64       Whole    = (Biased == 0) ? Fraction : (1ULL << 52) | Fraction;
  INT32        Exponent = (Whole == 0) ? 0 : (Biased == 0) ? -1022 : Biased - 1023;
  INT64        Digits   = Spec.Precision;

  if (Digits < 0) {
    for (Digits = 13; (Digits > 0) && ((Fraction >> (4 * (13 - Digits)) & 0xF) == 0); Digits--) {
    }
  } else if (Digits < 13) {
    UINT32  Drop = 4 * (13 - (UINT32)Digits);
    UINT64  Rest = Whole & ((1ULL << Drop) - 1);
    UINT64  Half = 1ULL << (Drop - 1);

    Whole >>= Drop;
    if ((Rest > Half) || ((Rest == Half) && ((Whole & 1) != 0))) {
      Whole++;
    }

    Whole <<= Drop;
  }

  CHAR8    Text[8];
  UINTN    Length = ExponentText (Text, Upper ? 'P' : 'p', Exponent, 1);
  CHAR8    Lead   = Symbols[Whole >> 52];
  BOOLEAN  Point  = (Digits > 0) || Spec.Alternate;

  PutField (
    Sink,
    Spec,
    Sign,
    Upper ? "0X" : "0x",
    1 + (Point ? 1 : 0) + Digits + (INT64)Length,
    TRUE,
    [&]() {
    PutText (Sink, &Lead, 1);
    if (Point) {
      PutText (Sink, ".", 1);
    }

    for (INT64 Index = 0; Index < Digits && Index < 13; Index++) {
      PutText (Sink, &Symbols[(Whole >> (48 - 4 * Index)) & 0xF], 1);
    }

    PutCopies (Sink, '0', Digits - 13);
    PutText (Sink, Text, Length);
  }
    );
}

static VOID
PutFloat (
  FORMAT_SINK       *Sink,
  const CONVERSION  &Spec,
  CHAR8             Conversion,
  double            Value
  )
{
  UINT64   Bits  = __builtin_bit_cast (UINT64, Value);
  BOOLEAN  Upper = (Conversion >= 'A') && (Conversion <= 'Z');
  CHAR8    Style = (CHAR8)(Conversion | 0x20);
  CHAR8    Sign  = (Bits >> 63) ? '-' : Spec.Plus ? '+' : Spec.Space ? ' ' : '\0';
  INT32    Biased = (INT32)((Bits >> 52) & 0x7FF);
  UINT64   Fraction = Bits & ((1ULL << 52) - 1);

  if (Biased == 0x7FF) {
    const CHAR8  *Text = (Fraction != 0) ? (Upper ? "NAN" : "nan") : (Upper ? "INF" : "inf");

    PutField (Sink, Spec, Sign, "", 3, FALSE, [&]() { PutText (Sink, Text, 3); });
    return;
  }

  if (Style == 'a') {
    PutHexadecimal (Sink, Spec, Sign, Bits, Upper);
    return;
  }

  UINT64        Mantissa  = (Biased == 0) ? Fraction : (1ULL << 52) | Fraction;
  INT32         Exponent  = ((Biased == 0) ? 1 : Biased) - 1075;
  INT64         Precision = (Spec.Precision < 0) ? 6 : Spec.Precision;
  DIGIT_SOURCE  Source;
  KEPT_DIGITS   Kept;

  StartDigits (Source, Mantissa, Exponent);
  if (Style == 'f') {
    Kept.High = (Source.Position > 0) ? Source.Position : 0;
    Kept.Low  = -Precision;
    KeepDigits (Source, Kept);
    PutFixedStyle (Sink, Spec, Sign, Kept, Kept.Low);
    return;
  }

  // %e and %g: from the first digit that is not 0 (0 itself for 0).
  if (Style == 'g') {
    Precision = (Precision == 0) ? 1 : Precision;
    Precision--;
  }

  if (Mantissa != 0) {
    while (PeekDigit (Source) == '0') {
      NextDigit (Source);
    }
  }

  Kept.High = (Mantissa != 0) ? Source.Position : 0;
  Kept.Low  = Kept.High - Precision;
  if (KeepDigits (Source, Kept)) {
    Kept.Low++;
  }

  if (Style == 'e') {
    PutExponentStyle (Sink, Spec, Sign, Kept, Kept.Low, Upper);
    return;
  }

  // %g: %f's style for an exponent from -4 to below the precision, both without the fraction's
  // trailing zeros unless '#'.
  BOOLEAN  Fixed = (Kept.High >= -4) && (Kept.High <= Precision);
  INT64    Low   = Kept.Low;

  if (!Spec.Alternate) {
    Low = LowestNonzero (Kept, Low, Fixed ? 0 : Kept.High);
  }

  if (Fixed) {
    PutFixedStyle (Sink, Spec, Sign, Kept, Low);
  } else {
    PutExponentStyle (Sink, Spec, Sign, Kept, Low, Upper);
  }
}

// The next argument, as the conversion's size has it, sign-extended when Signed.
static UINT64
IntegerArgument (
  const CONVERSION  &Spec,
  VA_LIST           *Arguments,
  BOOLEAN           Signed
  )
{
  if (Spec.Size == 8) {
    return __builtin_va_arg (*Arguments, UINT64);
  }

  UINT32  Value = __builtin_va_arg (*Arguments, UINT32);

  switch (Spec.Size) {
    case 1:  return Signed ? (UINT64)(INT64)(INT8)Value : (UINT8)Value;
    case 2:  return Signed ? (UINT64)(INT64)(INT16)Value : (UINT16)Value;
    default: return Signed ? (UINT64)(INT64)(INT32)Value : Value;
  }
}

//
// A decimal number of the format, or an int argument for '*', as a width or precision; FALSE
// past INT_MAX.
//
static BOOLEAN
ReadCount (
  const CHAR8  **Format,
  VA_LIST      *Arguments,
  INT64        *Count
  )
{
  if (**Format == '*') {
    (*Format)++;
    *Count = __builtin_va_arg (*Arguments, INT32);
    return TRUE;
  }

  for (*Count = 0; (**Format >= '0') && (**Format <= '9'); (*Format)++) {
    *Count = *Count * 10 + (**Format - '0');
    if (*Count > kFormatMaxLength) {
      return FALSE;
    }
  }

  return TRUE;
}

//
// What follows a '%', up to its conversion letter: flags, width, precision and
// length. FALSE for a width or precision past INT_MAX.
//
static BOOLEAN
ReadConversion (
  const CHAR8  **Format,
  VA_LIST      *Arguments,
  CONVERSION   *Spec
  )
{
  *Spec = { FALSE, FALSE, FALSE, FALSE, FALSE, -1, -1, 4, FALSE };
  for ( ; ; (*Format)++) {
    switch (**Format) {
      case '-': Spec->Left      = TRUE; continue;
      case '+': Spec->Plus      = TRUE; continue;
      case ' ': Spec->Space     = TRUE; continue;
      case '#': Spec->Alternate = TRUE; continue;
      case '0': Spec->Zero      = TRUE; continue;
    }

    break;
  }

  if (((**Format >= '1') && (**Format <= '9')) || (**Format == '*')) {
    if (!ReadCount (Format, Arguments, &Spec->Width)) {
      return FALSE;
    }

    // A negative width from '*' is the '-' flag and the width.
    if (Spec->Width < 0) {
      Spec->Left  = TRUE;
      Spec->Width = -Spec->Width;
      if (Spec->Width > kFormatMaxLength) {
        return FALSE;
      }
    }
  }

  if (**Format == '.') {
    (*Format)++;
    if (!ReadCount (Format, Arguments, &Spec->Precision)) {
      return FALSE;
    }

    // A negative precision from '*' is as good as none.
    Spec->Precision = (Spec->Precision < 0) ? -1 : Spec->Precision;
  }

  switch (**Format) {
    case 'h':
      Spec->Size = ((*Format)[1] == 'h') ? 1 : 2;
      *Format   += Spec->Size == 1 ? 2 : 1;
      break;
    case 'l':
      // The importers' long (C_LONG), and long long 64-bit.
      Spec->Wide = (*Format)[1] != 'l';
      Spec->Size = Spec->Wide ? sizeof (C_LONG) : 8;
      *Format   += Spec->Wide ? 1 : 2;
      break;
    case 'z':
    case 'j':
    case 't':
      Spec->Size = 8;
      (*Format)++;
      break;
    case 'L':
      // long double is double for importers; %Lf is %f.
      Spec->Size = 8;
      (*Format)++;
      break;
  }

  return TRUE;
}

BOOLEAN
FormatText (
  FORMAT_SINK  *Sink,
  const CHAR8  *Format,
  VA_LIST      *Arguments
  )
{
  for ( ; ; Format++) {
    const CHAR8  *Literal = Format;

    while ((*Format != '\0') && (*Format != '%')) {
      Format++;
    }

    PutText (Sink, Literal, (UINTN)(Format - Literal));
    if (*Format == '\0') {
      return TRUE;
    }

    Format++;

    CONVERSION  Spec;

    if (!ReadConversion (&Format, Arguments, &Spec)) {
      return FALSE;
    }

    switch (*Format) {
      case 'd':
      case 'i': {
        INT64  Value = (INT64)IntegerArgument (Spec, Arguments, TRUE);

        PutInteger (
          Sink,
          Spec,
          (Value < 0) ? 0 - (UINT64)Value : (UINT64)Value,
          10,
          FALSE,
          (Value < 0) ? "-" : Spec.Plus ? "+" : Spec.Space ? " " : ""
          );
        break;
      }

      case 'u':
        PutInteger (Sink, Spec, IntegerArgument (Spec, Arguments, FALSE), 10, FALSE, "");
        break;

      case 'o':
        PutInteger (Sink, Spec, IntegerArgument (Spec, Arguments, FALSE), 8, FALSE, "");
        break;

      case 'x':
      case 'X': {
        UINT64  Value = IntegerArgument (Spec, Arguments, FALSE);

        PutInteger (Sink, Spec, Value, 16, *Format == 'X', (Spec.Alternate && (Value != 0)) ? ((*Format == 'X') ? "0X" : "0x") : "");
        break;
      }

      case 'p': {
        UINT64  Value = (UINT64)(UINTN)__builtin_va_arg (*Arguments, VOID *);

        if (Value == 0) {
          PutPadded (Sink, Spec, "(nil)", 5);
        } else {
          PutInteger (Sink, Spec, Value, 16, FALSE, "0x");
        }

        break;
      }

      case 'c': {
        if (Spec.Wide) {
          return FALSE;     // wide characters
        }

        CHAR8  Character = (CHAR8)__builtin_va_arg (*Arguments, INT32);

        PutPadded (Sink, Spec, &Character, 1);
        break;
      }

      case 's': {
        if (Spec.Wide) {
          return FALSE;     // wide strings
        }

        const CHAR8  *Text = __builtin_va_arg (*Arguments, const CHAR8 *);

        Text = (Text == NULL) ? "(null)" : Text;
        PutPadded (Sink, Spec, Text, (Spec.Precision < 0) ? strlen (Text) : strnlen (Text, (size_t)Spec.Precision));
        break;
      }

      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        PutFloat (Sink, Spec, *Format, __builtin_va_arg (*Arguments, double));
        break;

      case '%':
        PutText (Sink, "%", 1);
        break;

      default:
        // %n, and anything unknown.
        return FALSE;
    }
  }
}

//
// The C99 result: the whole text's length, or -1 for a refused conversion or a text longer
// than INT_MAX. The buffer is terminated where what was kept ends.
//
INT32 EFIAPI
vsnprintf (
  CHAR8        *Buffer,
  size_t       Size,
  const CHAR8  *Format,
  VA_LIST      Arguments
  )
{
  FORMAT_SINK  Sink = { Buffer, (Size == 0) ? 0 : Size - 1, 0, 0, NULL };
  VA_LIST      List;

  // A copy of its own to step through: where va_list is an array, the argument is a pointer.
  VA_COPY (List, Arguments);
  BOOLEAN  Refused = !FormatText (&Sink, Format, &List);

  VA_END (List);

  if (Size > 0) {
    Buffer[Sink.Used] = '\0';
  }

  return (Refused || ((INT64)Sink.Length > kFormatMaxLength)) ? -1 : (INT32)Sink.Length;
}

INT32 EFIAPI
snprintf (
  CHAR8        *Buffer,
  size_t       Size,
  const CHAR8  *Format,
  ...
  )
{
  VA_LIST  Arguments;

  VA_START (Arguments, Format);
  INT32  Length = vsnprintf (Buffer, Size, Format, Arguments);

  VA_END (Arguments);
  return Length;
}

// Without a size: the buffer is taken to hold whatever the format gives.
INT32 EFIAPI
vsprintf (
  CHAR8        *Buffer,
  const CHAR8  *Format,
  VA_LIST      Arguments
  )
{
  return vsnprintf (Buffer, ~(size_t)0, Format, Arguments);
}

INT32 EFIAPI
sprintf (
  CHAR8        *Buffer,
  const CHAR8  *Format,
  ...
  )
{
  VA_LIST  Arguments;

  VA_START (Arguments, Format);
  INT32  Length = vsnprintf (Buffer, ~(size_t)0, Format, Arguments);

  VA_END (Arguments);
  return Length;
}
} // namespace Companion
