/** @file
  The self-test's checks: each counts as passed or failed, and a failed one prints one line,
  "FAIL <group>: <what went wrong>".
**/
#pragma once

#include <Console.h>

extern UINTN  gChecksPassed;
extern UINTN  gChecksFailed;

// The group named in the failure lines that follow.
VOID
CheckGroup (
  const CHAR8  *Name
  );

// Counts Condition; when it is false, prints the message (ConsolePrint's format).
BOOLEAN
Check (
  BOOLEAN      Condition,
  const CHAR8  *Format,
  ...
  );

// An integer result against the expected one; What names the expression.
BOOLEAN
CheckEqual (
  INT64        Got,
  INT64        Expected,
  const CHAR8  *What
  );

// An EFI_STATUS against the expected one, both shown by name.
BOOLEAN
CheckStatus (
  EFI_STATUS   Got,
  EFI_STATUS   Expected,
  const CHAR8  *What
  );

// Every byte of a range equal to Value.
BOOLEAN
AllBytesAre (
  const VOID  *Buffer,
  UINTN       Length,
  UINT8       Value
  );
