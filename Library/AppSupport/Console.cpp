/** @file
  Console text for our applications.
**/
#include "Console.h"

// Formats printf-like text and sends it to the firmware console or, on x64, to the first serial
// port. Characters pass from ConsolePrintList through the padding helpers to PutCharacter, which
// collects them in one shared buffer, and Flush hands that to the chosen output. ConsoleInitialize
// has to run first for console output: without it, and without the serial port selected, text is
// discarded. The buffer and the output choice are plain statics with no locking.
static EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL  *mConOut;
static BOOLEAN                          mSerial;

// Output collects here and goes to the firmware a line (or a full buffer) at a time.
static CHAR16  mBuffer[160];
// Characters waiting in mBuffer, at most 159, so there is room for the terminator Flush adds.
static UINTN   mUsed;

VOID
ConsoleInitialize (
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  mConOut = SystemTable->ConOut;
}

#if defined (__x86_64__)
// The first serial port's registers, as the PC lays them out.
static constexpr UINT16  kSerialData         = 0x3F8;
static constexpr UINT16  kSerialLineStatus   = 0x3FD;
static constexpr UINT8   kSerialTransmitIdle = 0x20;    // in the line status: it takes a byte

VOID
ConsoleToSerialPort (
  VOID
  )
{
  // From here on Flush bypasses mConOut, so printing no longer calls the firmware. Nothing here
  // switches back.
  mSerial = TRUE;
}

static VOID
SerialWrite (
  CHAR16  Character
  )
{
  UINT8  Status;

  do {
    // Polls without a timeout, so a port that never reports ready holds the caller here.
    __asm__ __volatile__ ("inb %1, %0" : "=a" (Status) : "Nd" (kSerialLineStatus));
  } while ((Status & kSerialTransmitIdle) == 0);

  __asm__ __volatile__ ("outb %0, %1" : : "a" ((UINT8)Character), "Nd" (kSerialData));
}
#endif

static VOID
Flush (
  VOID
  )
{
  // OutputString takes a NUL-terminated string and no length; the serial path counts characters
  // instead.
  mBuffer[mUsed] = u'\0';
  if (mSerial) {
 #if defined (__x86_64__)
    for (UINTN Index = 0; Index < mUsed; Index++) {
      SerialWrite (mBuffer[Index]);
    }
 #endif
  } else if ((mConOut != NULL) && (mUsed > 0)) {
    mConOut->OutputString (mConOut, mBuffer);
  }

  mUsed = 0;
}

static VOID
PutCharacter (
  CHAR8  Character
  )
{
  if (Character == '\n') {
    // Puts the carriage return in front of the line feed, since the UEFI console's line feed only
    // moves down a row. The recursion is one level deep because '\r' is not '\n'.
    PutCharacter ('\r');
  }

  if (mUsed + 1 >= sizeof (mBuffer) / sizeof (mBuffer[0])) {
    Flush ();
  }

  // Going through UINT8 stops sign extension: a byte of 0xE9 becomes 0x00E9, not 0xFFE9.
  mBuffer[mUsed++] = (CHAR16)(UINT8)Character;
  if (Character == '\n') {
    Flush ();
  }
}

// A negative Width pads on the right.
static VOID
PutPadded (
  const CHAR8  *Text,
  UINTN        Length,
  INTN         Width,
  CHAR8        Pad
  )
{
  // The cast keeps the comparison signed; otherwise a negative Width would turn into a huge count.
  // With Length 3, Width 8 puts five pads in front, and Width -8 puts five spaces behind.
  for ( ; Width > (INTN)Length; Width--) {
    PutCharacter (Pad);
  }

  for (UINTN Index = 0; Index < Length; Index++) {
    PutCharacter (Text[Index]);
  }

  for ( ; -Width > (INTN)Length; Width++) {
    PutCharacter (' ');
  }
}

static VOID
PutNumber (
  UINT64   Value,
  BOOLEAN  Negative,
  UINT32   Base,
  INTN     Width,
  CHAR8    Pad
  )
{
  // Filled from the end, as the lowest digit comes out first. The longest case, 20 decimal digits
  // and a sign, needs 21 places.
  CHAR8  Digits[24];
  UINTN  Next = sizeof (Digits);

  // Testing after the first digit makes 0 print as "0".
  do {
    Digits[--Next] = "0123456789abcdef"[Value % Base];
    Value         /= Base;
  } while (Value != 0);

  if (Negative) {
    Digits[--Next] = '-';
  }

  PutPadded (&Digits[Next], sizeof (Digits) - Next, Width, Pad);
}

VOID
ConsolePrintList (
  const CHAR8        *Format,
  __builtin_va_list  Arguments
  )
{
  for ( ; *Format != '\0'; Format++) {
    if (*Format != '%') {
      PutCharacter (*Format);
      continue;
    }

    CHAR8    Pad   = ' ';
    INTN     Width = 0;
    BOOLEAN  Left  = FALSE;
    BOOLEAN  Long  = FALSE;

    // Either '-' or '0' is taken as a flag, not both: in "%-08d" the 0 is read as part of the
    // width, giving 8 with spaces on the right.
    if (*++Format == '-') {
      Left = TRUE;
      Format++;
    } else if (*Format == '0') {
      Pad = '0';
      Format++;
    }

    for ( ; *Format >= '0' && *Format <= '9'; Format++) {
      Width = Width * 10 + (*Format - '0');
    }

    Width = Left ? -Width : Width;

    if (*Format == 'l') {
      Long = TRUE;
      Format++;
    }

    switch (*Format) {
      case 'd': {
        INT64  Value = Long ? __builtin_va_arg (Arguments, INT64) : __builtin_va_arg (Arguments, INT32);
        // Negating as unsigned also works for the lowest INT64, whose magnitude has no signed
        // representation.
        PutNumber (Value < 0 ? 0 - (UINT64)Value : (UINT64)Value, Value < 0, 10, Width, Pad);
        break;
      }
      case 'u':
      case 'x': {
        UINT64  Value = Long ? __builtin_va_arg (Arguments, UINT64) : __builtin_va_arg (Arguments, UINT32);
        PutNumber (Value, FALSE, *Format == 'u' ? 10 : 16, Width, Pad);
        break;
      }
      case 'p':
        PutPadded ("0x", 2, 0, ' ');
        // Width counts the digits after "0x" only: %16p prints 18 characters.
        PutNumber ((UINT64)(UINTN)__builtin_va_arg (Arguments, VOID *), FALSE, 16, Width, '0');
        break;
      case 'c':
        PutCharacter ((CHAR8)__builtin_va_arg (Arguments, INT32));
        break;
      case 's': {
        const CHAR8  *Text   = __builtin_va_arg (Arguments, const CHAR8 *);
        UINTN        Length = 0;

        Text = (Text == NULL) ? "(null)" : Text;
        while (Text[Length] != '\0') {
          Length++;
        }

        PutPadded (Text, Length, Width, ' ');
        break;
      }
      case '\0':
        // The format ended inside a conversion. Stepping back lets the loop's increment land on
        // the terminator again instead of beyond it.
        Format--;
        break;
      default:
        // Prints the character itself, which is how "%%" gives a percent sign; no argument is
        // consumed.
        PutCharacter (*Format);
        break;
    }
  }

  // Sends a partial line too, so no text waits between calls.
  Flush ();
}

VOID
ConsolePrint (
  const CHAR8  *Format,
  ...
  )
{
  __builtin_va_list  Arguments;

  __builtin_va_start (Arguments, Format);
  ConsolePrintList (Format, Arguments);
  __builtin_va_end (Arguments);
}

const CHAR8 *
StatusName (
  EFI_STATUS  Status
  )
{
  static constexpr struct {
    EFI_STATUS     Status;
    const CHAR8    *Name;
  } Names[] = {
    { EFI_SUCCESS,           "EFI_SUCCESS"           },
    { EFI_LOAD_ERROR,        "EFI_LOAD_ERROR"        },
    { EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER" },
    { EFI_UNSUPPORTED,       "EFI_UNSUPPORTED"       },
    { EFI_BAD_BUFFER_SIZE,   "EFI_BAD_BUFFER_SIZE"   },
    { EFI_BUFFER_TOO_SMALL,  "EFI_BUFFER_TOO_SMALL"  },
    { EFI_NOT_READY,         "EFI_NOT_READY"         },
    { EFI_DEVICE_ERROR,      "EFI_DEVICE_ERROR"      },
    { EFI_WRITE_PROTECTED,   "EFI_WRITE_PROTECTED"   },
    { EFI_OUT_OF_RESOURCES,  "EFI_OUT_OF_RESOURCES"  },
    { EFI_VOLUME_FULL,       "EFI_VOLUME_FULL"       },
    { EFI_NOT_FOUND,         "EFI_NOT_FOUND"         },
    { EFI_ACCESS_DENIED,     "EFI_ACCESS_DENIED"     },
    { EFI_NOT_STARTED,       "EFI_NOT_STARTED"       },
    { EFI_ALREADY_STARTED,   "EFI_ALREADY_STARTED"   },
    { EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION" },
  };

  for (const auto &Entry : Names) {
    if (Entry.Status == Status) {
      return Entry.Name;
    }
  }

  // NULL tells the caller that the code has no entry, as with EFI_CRC_ERROR; StatusText replaces
  // it with printable text.
  return NULL;
}

const CHAR8 *
StatusText (
  EFI_STATUS  Status
  )
{
  const CHAR8  *Name = StatusName (Status);

  return (Name != NULL) ? Name : "an unnamed error";
}
