/** @file
  The console of the system table DllImportConstructor was given: DllImportPrint, the message of
  a failed assert before its trap, and the standard streams' descriptors. Output goes out as
  UCS-2 a buffer at a time, decoded from UTF-8 with a sequence split between two writes carried
  over; input is ConIn's keys, collected into a line that is echoed and may be edited with
  backspace before Enter hands it over.
**/
#include "Companion.h"
#include <SimpleTextInput.h>

namespace Companion {
EFI_SYSTEM_TABLE  *gSystemTable;
EFI_HANDLE        gImageHandle;
EFI_STATUS        (*gReleaseImports)(EFI_HANDLE ImageHandle);
VOID              (*gCloseStreams)(BOOLEAN Flush);
VOID              (*gFlushOutput)(VOID);
VOID              (*gRunExitHandlers)(VOID);

static constexpr UINTN  kConsoleChars = 128;

//
// An output's UTF-8 decoding state: the bytes of a sequence begun but not complete, and how many
// it needs in all.
//
struct CONSOLE_DECODER {
  UINT8    Held[4];
  UINT8    HeldCount;
  UINT8    Needed;
};

static CONSOLE_DECODER  mDecoders[2];

// Where decoded characters gather before they go out.
struct CONSOLE_LINE {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL    *Output;
  CHAR16                             Wide[kConsoleChars + 3];
  UINTN                              Length;
  BOOLEAN                            Failed;
};

static VOID
SendLine (
  CONSOLE_LINE  *Line
  )
{
  if (Line->Length > 0) {
    Line->Wide[Line->Length] = u'\0';
    if (EFI_ERROR (Line->Output->OutputString (Line->Output, Line->Wide))) {
      Line->Failed = TRUE;     // warnings (an unknown glyph) are not failures
    }

    Line->Length = 0;
  }
}

static VOID
PutChar (
  CONSOLE_LINE  *Line,
  UINT32        Char
  )
{
  if (Line->Length >= kConsoleChars) {
    SendLine (Line);
  }

  if (Char == '\n') {
    Line->Wide[Line->Length++] = u'\r';
  }

  Line->Wide[Line->Length++] = (Char > 0xFFFF) ? u'\uFFFD' : (CHAR16)Char;
}

// The held bytes of a sequence that did not complete, each as Latin-1.
static VOID
PutHeld (
  CONSOLE_LINE     *Line,
  CONSOLE_DECODER  *Decoder
  )
{
  for (UINTN Index = 0; Index < Decoder->HeldCount; Index++) {
    PutChar (Line, Decoder->Held[Index]);
  }

  Decoder->HeldCount = 0;
  Decoder->Needed    = 0;
}

// A complete sequence: its character, unless it is overlong or a surrogate's.
static VOID
PutSequence (
  CONSOLE_LINE     *Line,
  CONSOLE_DECODER  *Decoder
  )
{
  static constexpr UINT32  kLeadBits[] = { 0, 0, 0x1F, 0x0F, 0x07 };
  static constexpr UINT32  kSmallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
  UINT32                   Char        = Decoder->Held[0] & kLeadBits[Decoder->Needed];

  for (UINTN Index = 1; Index < Decoder->Needed; Index++) {
    Char = (Char << 6) | (Decoder->Held[Index] & 0x3F);
  }

  if ((Char < kSmallest[Decoder->Needed]) || (Char > 0x10FFFF) || ((Char >= 0xD800) && (Char <= 0xDFFF))) {
    PutHeld (Line, Decoder);
    return;
  }

  PutChar (Line, Char);
  Decoder->HeldCount = 0;
  Decoder->Needed    = 0;
}

BOOLEAN
ConsoleWrite (
  CONSOLE_OUTPUT  Output,
  const UINT8     *Bytes,
  UINTN           Count
  )
{
  if (gSystemTable == NULL) {
    return FALSE;
  }

  CONSOLE_DECODER  *Decoder = &mDecoders[Output];
  CONSOLE_LINE     Line;

  Line.Output = (Output == ConsoleOut) ? gSystemTable->ConOut : gSystemTable->StdErr;
  Line.Length = 0;
  Line.Failed = FALSE;
  if (Line.Output == NULL) {
    return FALSE;
  }

  for (UINTN Index = 0; Index < Count; Index++) {
    UINT8  Byte = Bytes[Index];

    if (Decoder->Needed != 0) {
      if ((Byte & 0xC0) == 0x80) {
        Decoder->Held[Decoder->HeldCount++] = Byte;
        if (Decoder->HeldCount == Decoder->Needed) {
          PutSequence (&Line, Decoder);
        }

        continue;
      }

      PutHeld (&Line, Decoder);
    }

    UINT8  Needed = (Byte >= 0xC2 && Byte <= 0xDF) ? 2 : (Byte >= 0xE0 && Byte <= 0xEF) ? 3 : (Byte >= 0xF0 && Byte <= 0xF4) ? 4 : 0;

    if (Needed == 0) {
      PutChar (&Line, Byte);
    } else {
      Decoder->Held[0]   = Byte;
      Decoder->HeldCount = 1;
      Decoder->Needed    = Needed;
    }
  }

  SendLine (&Line);
  return !Line.Failed;
}

//
// The standard input: the line being typed, and what is left of the last one handed over.
//
static constexpr UINTN  kLineBytes = 512;
static constexpr UINT8  kEndOfText = 0x04;    // Ctrl-D

static UINT8  mLine[kLineBytes];
static UINTN  mLineStart;
static UINTN  mLineEnd;

static VOID
Echo (
  const CHAR16  *Text
  )
{
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL  *Out = gSystemTable->ConOut;

  if (Out != NULL) {
    Out->OutputString (Out, Text);
  }
}

// Reads keys into mLine until Enter: 1 with a line, 0 at end of file, -1 on a failure.
static INT32
CollectLine (
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL  *In
  )
{
  EFI_INPUT_KEY  Key;
  EFI_STATUS     Status;
  UINTN          Index;

  mLineStart = 0;
  mLineEnd   = 0;
  for ( ; ; ) {
    Status = In->ReadKeyStroke (In, &Key);
    if (Status == EFI_NOT_READY) {
      if (EFI_ERROR (gSystemTable->BootServices->WaitForEvent (1, &In->WaitForKey, &Index))) {
        return -1;
      }

      continue;
    }

    if (EFI_ERROR (Status)) {
      return -1;
    }

    UINT32  Char = Key.UnicodeChar;

    if ((Char == u'\r') || (Char == u'\n')) {
      mLine[mLineEnd++] = '\n';
      Echo (u"\r\n");
      return 1;
    }

    if (Char == kEndOfText) {
      return (mLineEnd == 0) ? 0 : 1;
    }

    if (Char == u'\b') {
      // One character off: its continuation bytes, then its first.
      while (mLineEnd > 0 && (mLine[mLineEnd - 1] & 0xC0) == 0x80) {
        mLineEnd--;
      }

      if (mLineEnd > 0) {
        mLineEnd--;
        Echo (u"\b \b");
      }

      continue;
    }

    // Keys without a character (arrows, function keys), and any key once the line is full
    // but for room for its '\n', are not taken.
    if ((Char == 0) || (mLineEnd + 4 > kLineBytes)) {
      continue;
    }

    if (Char < 0x80) {
      mLine[mLineEnd++] = (UINT8)Char;
    } else if (Char < 0x800) {
      mLine[mLineEnd++] = (UINT8)(0xC0 | (Char >> 6));
      mLine[mLineEnd++] = (UINT8)(0x80 | (Char & 0x3F));
    } else {
      mLine[mLineEnd++] = (UINT8)(0xE0 | (Char >> 12));
      mLine[mLineEnd++] = (UINT8)(0x80 | ((Char >> 6) & 0x3F));
      mLine[mLineEnd++] = (UINT8)(0x80 | (Char & 0x3F));
    }

    CHAR16  Shown[2] = { (CHAR16)Char, u'\0' };

    Echo (Shown);
  }
}

INT64
ConsoleRead (
  UINT8  *Bytes,
  UINTN  Count
  )
{
  if (mLineStart == mLineEnd) {
    if ((gSystemTable == NULL) || (gSystemTable->ConIn == NULL)) {
      return 0;
    }

    INT32  Collected = CollectLine (gSystemTable->ConIn);

    if (Collected <= 0) {
      return Collected;
    }
  }

  UINTN  Taken = (Count < mLineEnd - mLineStart) ? Count : mLineEnd - mLineStart;

  for (UINTN Index = 0; Index < Taken; Index++) {
    Bytes[Index] = mLine[mLineStart + Index];
  }

  mLineStart += Taken;
  return (INT64)Taken;
}

//
// DllImportPrint: what stdout holds goes out first, so that the two keep their order.
//
static VOID
FlushToConsole (
  FORMAT_SINK  *Sink
  )
{
  ConsoleWrite (ConsoleOut, (const UINT8 *)Sink->Buffer, Sink->Used);
  Sink->Used = 0;
}

// FALSE, with nothing written, when there is no console to write to.
static BOOLEAN
PrintList (
  const CHAR8  *Format,
  VA_LIST      *Arguments,
  INT64        *Length
  )
{
  if ((gSystemTable == NULL) || (gSystemTable->ConOut == NULL)) {
    return FALSE;
  }

  if (gFlushOutput != NULL) {
    gFlushOutput ();
  }

  CHAR8        Buffer[kConsoleChars];
  FORMAT_SINK  Sink = { Buffer, sizeof (Buffer), 0, 0, FlushToConsole };
  BOOLEAN      Done = FormatText (&Sink, Format, Arguments);

  FlushToConsole (&Sink);
  *Length = (INT64)Sink.Length;
  return Done;
}

INT32 EFIAPI
Print (
  const CHAR8  *Format,
  ...
  )
{
  VA_LIST  Arguments;
  INT64    Length;

  VA_START (Arguments, Format);
  BOOLEAN  Done = PrintList (Format, &Arguments, &Length);

  VA_END (Arguments);
  return (Done && (Length <= kFormatMaxLength)) ? (INT32)Length : -1;
}

//
// The trap stays in a loop, so that a debugger that steps over it stops here again; file, line
// and expression are in RCX, RDX and R8 at the ud2 (X0, X1 and X2 at AArch64's brk), as the
// exception report shows them.
//
VOID EFIAPI
AssertFailed (
  const CHAR8  *File,
  INT32        Line,
  const CHAR8  *Expression
  )
{
  Print ("ASSERT %s(%d): %s\n", File, Line, Expression);
  for ( ; ; ) {
 #if defined (__aarch64__)
    register const CHAR8  *Where __asm__ ("x0") = File;
    register UINTN        Which __asm__ ("x1") = (UINTN)Line;
    register const CHAR8  *Text __asm__ ("x2")  = Expression;

    __asm__ __volatile__ ("brk #1" : : "r" (Where), "r" (Which), "r" (Text));
 #else
    register const CHAR8  *Text __asm__ ("r8") = Expression;

    __asm__ __volatile__ ("ud2" : : "c" (File), "d" ((UINTN)Line), "r" (Text));
 #endif
  }
}
} // namespace Companion
