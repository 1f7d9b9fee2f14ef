/** @file
  The console of the system table DllImportConstructor was given: DllImportPrint, and the
  message of a failed assert before its trap. Text goes out as UCS-2, each byte widened (bytes
  above 0x7F as Latin-1), '\n' as CR LF, a buffer at a time.
**/
#include "Companion.h"

namespace Companion {
EFI_SYSTEM_TABLE  *gSystemTable;

static constexpr UINTN  kConsoleBytes = 128;

static VOID
FlushToConsole (
  FORMAT_SINK  *Sink
  )
{
  CHAR16                           Wide[2 * kConsoleBytes + 1];
  UINTN                            Length  = 0;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL  *ConOut = gSystemTable->ConOut;

  for (UINTN Index = 0; Index < Sink->Used; Index++) {
    if (Sink->Buffer[Index] == '\n') {
      Wide[Length++] = u'\r';
    }

    Wide[Length++] = (CHAR16)(UINT8)Sink->Buffer[Index];
  }

  Wide[Length] = u'\0';
  ConOut->OutputString (ConOut, Wide);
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

  CHAR8        Buffer[kConsoleBytes];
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
