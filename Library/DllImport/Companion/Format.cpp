/** @file
  Formatted text: snprintf, vsnprintf, sprintf, vsprintf, and the engine the console shares.

  One pass over the format: literal runs go out as they are, each conversion is parsed (flags,
  width, precision, length) and its argument read at the importers' widths, then put out as a
  sign or prefix, zeros, digits or text, and spaces around them. Text goes to a sink: a
  caller's buffer, whose bytes beyond its room are counted but not kept, or a buffer that is
  flushed when full (the console).
**/
#include "Companion.h"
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
// One conversion as its specification has it. Width and Precision are -1 when not given. In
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

// Text padded with spaces to the width; the '0' flag does not apply to text.
static VOID
PutPadded (
  FORMAT_SINK       *Sink,
  const CONVERSION  &Spec,
  const CHAR8       *Text,
  UINTN             Length
  )
{
  INT64  Spaces = Spec.Width - (INT64)Length;

  if (!Spec.Left) {
    PutCopies (Sink, ' ', Spaces);
  }

  PutText (Sink, Text, Length);
  if (Spec.Left) {
    PutCopies (Sink, ' ', Spaces);
  }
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
// The specification after a '%', up to its conversion letter: flags, width, precision and
// length. FALSE for a width or precision past INT_MAX, or the length L.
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
      return FALSE;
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

      case '%':
        PutText (Sink, "%", 1);
        break;

      default:
        // Floating point, %n, and anything unknown.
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
