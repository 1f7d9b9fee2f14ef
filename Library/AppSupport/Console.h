/** @file
  Console text for our applications, written straight to the firmware's ConOut: it works
  before any import is resolved and after the library is gone, and does not depend on what it
  checks.
**/
#pragma once

#include <Uefi.h>

VOID
ConsoleInitialize (
  EFI_SYSTEM_TABLE  *SystemTable
  );

#if defined (__x86_64__)
// From now on the text goes to the first serial port (COM1) by port I/O, the firmware's console
// being gone after ExitBootServices. The firmware has set the port up already. Port I/O is the
// PC's: AArch64 has none.
VOID
ConsoleToSerialPort (
  VOID
  );
#endif

//
// printf-like: %s %c %d %u %x %p and %%, with an optional '-' (left-justify) or '0' flag, a
// width, and 'l' for 64-bit values (%ld %lu %lx). A '\n' becomes CR LF.
//
VOID
ConsolePrint (
  const CHAR8  *Format,
  ...
  );

VOID
ConsolePrintList (
  const CHAR8        *Format,
  __builtin_va_list  Arguments
  );

// The name of a status code, e.g. "EFI_NOT_FOUND", or NULL for one without a name here.
const CHAR8 *
StatusName (
  EFI_STATUS  Status
  );

// The name of a status code for console text: "an unnamed error" for one without a name.
const CHAR8 *
StatusText (
  EFI_STATUS  Status
  );
