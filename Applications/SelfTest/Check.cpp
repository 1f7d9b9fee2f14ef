/** @file
  The self-test's checks.
**/
#include "Check.h"

// Check and CheckStatus pass their condition to Count, which raises one of these two totals and,
// on a failure, begins the output line with the current group. The caller then ends that line with
// its own text and a newline. The outcome is returned, so a test can skip steps that depend on it.
UINTN  gChecksPassed;
UINTN  gChecksFailed;

static const CHAR8  *mGroup = "self-test";

VOID
CheckGroup (
  const CHAR8  *Name
  )
{
  mGroup = Name;
}

// On FALSE the line is left open, so the caller must print the rest and the newline.
static BOOLEAN
Count (
  BOOLEAN  Condition
  )
{
  if (Condition) {
    gChecksPassed++;
  } else {
    gChecksFailed++;
    ConsolePrint ("FAIL %s: ", mGroup);
  }

  return Condition;
}

BOOLEAN
Check (
  BOOLEAN      Condition,
  const CHAR8  *Format,
  ...
  )
{
  __builtin_va_list  Arguments;

  if (Count (Condition)) {
    return TRUE;
  }

  __builtin_va_start (Arguments, Format);
  ConsolePrintList (Format, Arguments);
  __builtin_va_end (Arguments);
  ConsolePrint ("\n");
  return FALSE;
}

BOOLEAN
CheckEqual (
  INT64        Got,
  INT64        Expected,
  const CHAR8  *What
  )
{
  return Check (Got == Expected, "%s = %ld, expected %ld", What, Got, Expected);
}

static VOID
PrintStatus (
  EFI_STATUS  Status
  )
{
  if (StatusName (Status) != NULL) {
    ConsolePrint ("%s", StatusName (Status));
  } else {
    ConsolePrint ("%lx", Status);
  }
}

BOOLEAN
CheckStatus (
  EFI_STATUS   Got,
  EFI_STATUS   Expected,
  const CHAR8  *What
  )
{
  if (Count (Got == Expected)) {
    return TRUE;
  }

  ConsolePrint ("%s returned ", What);
  PrintStatus (Got);
  ConsolePrint (", expected ");
  PrintStatus (Expected);
  ConsolePrint ("\n");
  return FALSE;
}

// An empty range gives TRUE, since no byte in it differs.
BOOLEAN
AllBytesAre (
  const VOID  *Buffer,
  UINTN       Length,
  UINT8       Value
  )
{
  for (UINTN Index = 0; Index < Length; Index++) {
    if (((const UINT8 *)Buffer)[Index] != Value) {
      return FALSE;
    }
  }

  return TRUE;
}
