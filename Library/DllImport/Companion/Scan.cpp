/** @file
  Formatted input from a string: sscanf and vsscanf.

  One pass over the format. White space in it matches any amount of white space in the input,
  none included; any other byte must match the input's next one. A conversion skips the input's
  white space first (but for c, [ and n), takes the longest run that is or begins a number or
  string of its kind, up to its width, and stores it at the importers' widths, unless '*'
  suppresses that. Integers are read as strtoll or strtoull reads them (clamped at 64 bits) and
  cut to the size stored; floating-point fields as strtod reads them. Where C leaves the choice,
  the results are glibc's: a 0x with no digit after it is read as 0, a field of a float ends
  after an e or p with no digits, %3c takes what there is of the three.
**/
#include "Companion.h"

namespace Companion {
//
// The field's bytes: the input's, Width of them at most, never past its terminator.
//
struct SCAN_FIELD {
  const CHAR8    *Text;
  UINTN          Width;
};

static CHAR8
At (
  const SCAN_FIELD  &Field,
  UINTN             Index
  )
{
  return (Index < Field.Width) ? Field.Text[Index] : '\0';
}

// An integer of Base (0: decimal, 0x for hexadecimal, 0 for octal): its length, 0 for none.
static UINTN
ScanInteger (
  const SCAN_FIELD  &Field,
  INT32             Base,
  BOOLEAN           Signed,
  UINT64            *Value
  )
{
  UINTN    Length   = 0;
  BOOLEAN  Negative = FALSE;
  BOOLEAN  Overflow = FALSE;
  BOOLEAN  Digits   = FALSE;
  UINT64   Magnitude = 0;

  if ((At (Field, 0) == '+') || (At (Field, 0) == '-')) {
    Negative = At (Field, 0) == '-';
    Length++;
  }

  // The 0 of a 0x prefix is a digit: the field is a number even if no digit follows.
  if (((Base == 0) || (Base == 16)) && (At (Field, Length) == '0') && ((At (Field, Length + 1) | 0x20) == 'x')) {
    Length += 2;
    Digits  = TRUE;
    Base    = 16;
  } else if (Base == 0) {
    Base = (At (Field, Length) == '0') ? 8 : 10;
  }

  for (INT32 Digit; (Digit = DigitValue ((UINT8)At (Field, Length))) < Base; Length++) {
    Digits = TRUE;
    if (__builtin_mul_overflow (Magnitude, (UINT64)Base, &Magnitude) || __builtin_add_overflow (Magnitude, (UINT64)Digit, &Magnitude)) {
      Overflow = TRUE;
    }
  }

  if (!Digits) {
    return 0;
  }

  if (Signed) {
    UINT64  Limit = Negative ? 0x8000000000000000ULL : 0x7FFFFFFFFFFFFFFFULL;

    Magnitude = (Overflow || (Magnitude > Limit)) ? Limit : Magnitude;
  } else if (Overflow) {
    Magnitude = ~0ULL;
    Negative  = FALSE;
  }

  *Value = Negative ? 0 - Magnitude : Magnitude;
  return Length;
}

// The longest run that is or begins a floating-point number; 0 where it is none.
static UINTN
ScanFloat (
  const SCAN_FIELD  &Field
  )
{
  UINTN  Length = 0;

  if ((At (Field, 0) == '+') || (At (Field, 0) == '-')) {
    Length++;
  }

  // inf, infinity and nan, whole.
  auto Word = [&](const CHAR8 *Text) -> BOOLEAN {
    for (UINTN Index = 0; Text[Index] != '\0'; Index++) {
      if ((At (Field, Length + Index) | 0x20) != Text[Index]) {
        return FALSE;
      }
    }

    return TRUE;
  };

  if (Word ("inf")) {
    Length += 3;
    if ((At (Field, Length) | 0x20) == 'i') {
      return Word ("inity") ? Length + 5 : 0;
    }

    return Length;
  }

  if (Word ("nan")) {
    return Length + 3;
  }

  BOOLEAN      Hexadecimal = (At (Field, Length) == '0') && ((At (Field, Length + 1) | 0x20) == 'x');
  INT32        Base        = 10;
  CHAR8        Exponent    = 'e';
  BOOLEAN      Digits      = FALSE;
  BOOLEAN      Point       = FALSE;

  if (Hexadecimal) {
    // A width that ends at the x leaves the 0; an x with neither digit nor point after it is none.
    if (Length + 2 == Field.Width) {
      return Length + 1;
    }

    if ((DigitValue ((UINT8)At (Field, Length + 2)) >= 16) && (At (Field, Length + 2) != '.')) {
      return 0;
    }

    Length  += 2;
    Base     = 16;
    Exponent = 'p';
  }

  for ( ; ; Length++) {
    CHAR8  C = At (Field, Length);

    if ((C == '.') && !Point) {
      Point = TRUE;
    } else if (DigitValue ((UINT8)C) < Base) {
      Digits = TRUE;
    } else {
      break;
    }
  }

  if (!Digits) {
    return Hexadecimal ? Length : 0;
  }

  if ((At (Field, Length) | 0x20) == Exponent) {
    Length++;
    if ((At (Field, Length) == '+') || (At (Field, Length) == '-')) {
      Length++;
    }

    while ((At (Field, Length) >= '0') && (At (Field, Length) <= '9')) {
      Length++;
    }
  }

  return Length;
}

// A store of Size bytes (1, 2, 4 or 8) of Value.
static VOID
StoreInteger (
  VOID    *Target,
  UINT32  Size,
  UINT64  Value
  )
{
  switch (Size) {
    case 1:  *(UINT8 *)Target  = (UINT8)Value;
      break;
    case 2:  *(UINT16 *)Target = (UINT16)Value;
      break;
    case 4:  *(UINT32 *)Target = (UINT32)Value;
      break;
    default: *(UINT64 *)Target = Value;
      break;
  }
}

//
// The members of a %[ set: Format at the byte after the [ (and ^); past its ] on return. A ]
// first, and a - first or last, are members; a-z is the range, z-a the three bytes.
//
static const CHAR8 *
ReadSet (
  const CHAR8  *Format,
  BOOLEAN      Members[256]
  )
{
  for (UINTN Index = 0; Index < 256; Index++) {
    Members[Index] = FALSE;
  }

  for (BOOLEAN First = TRUE; (*Format != '\0') && (First || (*Format != ']')); First = FALSE, Format++) {
    UINT8  Low  = (UINT8)Format[0];
    UINT8  High = (UINT8)Format[2];

    if ((Format[1] == '-') && (High != ']') && (High != '\0') && (Low <= High)) {
      for (UINTN Byte = Low; Byte <= High; Byte++) {
        Members[Byte] = TRUE;
      }

      Format += 2;
    } else {
      Members[Low] = TRUE;
    }
  }

  return (*Format == ']') ? Format + 1 : NULL;
}

INT32 EFIAPI
vsscanf (
  const CHAR8  *Input,
  const CHAR8  *Format,
  VA_LIST      Arguments
  )
{
  const CHAR8  *Next     = Input;
  INT32        Assigned  = 0;

  while (*Format != '\0') {
    if (IsCSpace ((UINT8)*Format)) {
      while (IsCSpace ((UINT8)*Format)) {
        Format++;
      }

      while (IsCSpace ((UINT8)*Next)) {
        Next++;
      }

      continue;
    }

    if ((Format[0] != '%') || (Format[1] == '%')) {
      // A literal byte (%% is one, after the input's white space).
      if (Format[0] == '%') {
        Format++;
        while (IsCSpace ((UINT8)*Next)) {
          Next++;
        }
      }

      if (*Next == '\0') {
        return (Assigned == 0) ? -1 : Assigned;
      }

      if (*Next != *Format) {
        return Assigned;
      }

      Next++;
      Format++;
      continue;
    }

    //
    // %, then *, a width, a length and the conversion: the importers' long (C_LONG), long
    // double as double.
    //
    BOOLEAN  Suppress = *++Format == '*';
    UINTN    Width    = 0;
    UINT32   Size     = 4;
    BOOLEAN  Long     = FALSE;

    Format += Suppress ? 1 : 0;
    while ((*Format >= '0') && (*Format <= '9')) {
      Width = (Width > 0x7FFFFFFF) ? Width : Width * 10 + (UINTN)(*Format++ - '0');
    }

    Width = (Width == 0) ? ~(UINTN)0 : Width;
    switch (*Format) {
      case 'h':
        Size    = (Format[1] == 'h') ? 1 : 2;
        Format += (Size == 1) ? 2 : 1;
        break;
      case 'l':
        Long    = TRUE;
        Size    = (Format[1] == 'l') ? 8 : sizeof (C_LONG);
        Format += (Format[1] == 'l') ? 2 : 1;
        break;
      case 'L':
        Long = TRUE;
        Size = 8;
        Format++;
        break;
      case 'j':
      case 'z':
      case 't':
        Size = 8;
        Format++;
        break;
    }

    CHAR8  Conversion = *Format++;

    if (Conversion == 'n') {
      if (!Suppress) {
        StoreInteger (__builtin_va_arg (Arguments, VOID *), Size, (UINT64)(Next - Input));
      }

      continue;
    }

    if ((Conversion != 'c') && (Conversion != '[')) {
      while (IsCSpace ((UINT8)*Next)) {
        Next++;
      }
    }

    if (*Next == '\0') {
      // Input ends before the conversion: EOF unless something was assigned.
      return (Assigned == 0) ? -1 : Assigned;
    }

    SCAN_FIELD  Field = { Next, Width };
    VOID        *Target = NULL;
    UINTN       Length;

    if (!Suppress && (Conversion != '\0')) {
      Target = __builtin_va_arg (Arguments, VOID *);
    }

    switch (Conversion) {
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
      case 'p': {
        INT32   Base  = (Conversion == 'd') || (Conversion == 'u') ? 10 : (Conversion == 'i') ? 0 : (Conversion == 'o') ? 8 : 16;
        UINT64  Value = 0;

        Length = ScanInteger (Field, Base, (Conversion == 'd') || (Conversion == 'i'), &Value);
        if ((Length > 0) && (Target != NULL)) {
          StoreInteger (Target, (Conversion == 'p') ? 8 : Size, Value);
        }

        break;
      }

      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        const CHAR8  *End;
        BOOLEAN      Range;

        Length = ScanFloat (Field);
        if ((Length > 0) && (Target != NULL)) {
          if (Long) {
            *(double *)Target = ReadDouble (Next, Length, &End, &Range);
          } else {
            *(float *)Target = ReadSingle (Next, Length, &End, &Range);
          }
        }

        break;
      }

      case 'c':
        Width = (Width == ~(UINTN)0) ? 1 : Width;
        for (Length = 0; (Length < Width) && (Next[Length] != '\0'); Length++) {
          if (Target != NULL) {
            ((CHAR8 *)Target)[Length] = Next[Length];
          }
        }

        break;

      case 's':
        for (Length = 0; (Length < Width) && (Next[Length] != '\0') && !IsCSpace ((UINT8)Next[Length]); Length++) {
          if (Target != NULL) {
            ((CHAR8 *)Target)[Length] = Next[Length];
          }
        }

        if (Target != NULL) {
          ((CHAR8 *)Target)[Length] = '\0';
        }

        break;

      case '[': {
        BOOLEAN  Members[256];
        BOOLEAN  Excluded = *Format == '^';

        Format = ReadSet (Format + (Excluded ? 1 : 0), Members);
        if (Format == NULL) {
          return Assigned;    // a set without its ]
        }

        for (Length = 0; (Length < Width) && (Next[Length] != '\0') && (Members[(UINT8)Next[Length]] != Excluded); Length++) {
          if (Target != NULL) {
            ((CHAR8 *)Target)[Length] = Next[Length];
          }
        }

        if ((Length > 0) && (Target != NULL)) {
          ((CHAR8 *)Target)[Length] = '\0';
        }

        break;
      }

      default:
        return Assigned;      // a conversion C does not have
    }

    if (Length == 0) {
      return Assigned;        // a matching failure
    }

    Next     += Length;
    Assigned += (Target != NULL) ? 1 : 0;
  }

  return Assigned;
}

INT32 EFIAPI
sscanf (
  const CHAR8  *Input,
  const CHAR8  *Format,
  ...
  )
{
  VA_LIST  Arguments;

  VA_START (Arguments, Format);
  INT32  Count = vsscanf (Input, Format, Arguments);

  VA_END (Arguments);
  return Count;
}
} // namespace Companion
