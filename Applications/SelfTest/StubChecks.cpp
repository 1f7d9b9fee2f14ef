/** @file
  The error cell and the stubs: fixed results, no effects, except abort and stat setting errno.
**/
#include "SelfTest.h"
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

//
// A stub called as if it returned 64 bits: a C declaration of 32 bits would read only the low
// half of the result register, where the upper half must be 0 too.
//
#define WHOLE_RESULT(Routine, Parameters)  ((UINT64 (*) Parameters)(Routine))

VOID
CheckStubs (
  VOID
  )
{
  int   *Cell = __errno_location ();
  UINT8 Record[144];
  int   First  = 7;
  int   Second = 8;
  char  *End   = (char *)Record;

  Check (Cell != NULL && __errno_location () == Cell, "__errno_location () returns different addresses");

  // abort is declared void, as portable code declares it; the driver's -1 is read as int.
  errno = 0;
  CheckEqual (((int (*)(VOID))abort) (), -1, "abort ()");
  CheckEqual (errno, EINVAL, "errno after abort ()");

  *Cell = 0;
  for (UINT8 &Byte : Record) {
    Byte = 0x5A;
  }

  CheckEqual (stat ("\\EFI", (struct stat *)Record), -1, "stat (\"\\EFI\", &Record)");
  CheckEqual (*Cell, EINVAL, "the cell __errno_location returned, after stat ()");
  Check (AllBytesAre (Record, sizeof (Record), 0x5A), "stat () wrote into its record");

  //
  // Every other stub answers 0 or NULL across its whole 64-bit result.
  //
  const struct {
    const CHAR8    *Call;
    UINT64         Result;
  } Results[] = {
    { "fopen (\"\\\\startup.nsh\", \"r\")", (UINT64)(UINTN)fopen ("\\startup.nsh", "r") },
    { "fclose (stream)",                    WHOLE_RESULT (fclose, (FILE *)) ((FILE *)Record) },
    { "fread (buffer, 1, 4, stream)",       fread (Record, 1, 4, (FILE *)Record) },
    { "fwrite (buffer, 1, 4, stream)",      fwrite (Record, 1, 4, (FILE *)Record) },
    { "getenv (\"PATH\")",                  (UINT64)(UINTN)getenv ("PATH") },
    { "getenv (\"\")",                      (UINT64)(UINTN)getenv ("") },
    { "secure_getenv (\"HOME\")",           (UINT64)(UINTN)secure_getenv ("HOME") },
    { "getuid ()",                          WHOLE_RESULT (getuid, ()) () },
    { "geteuid ()",                         WHOLE_RESULT (geteuid, ()) () },
    { "getgid ()",                          WHOLE_RESULT (getgid, ()) () },
    { "getegid ()",                         WHOLE_RESULT (getegid, ()) () },
    { "getpid ()",                          WHOLE_RESULT (getpid, ()) () },
    { "printf (\"%d %s\\n\", 42, \"x\")",   WHOLE_RESULT (printf, (const char *, ...)) ("%d %s\n", 42, "x") },
    { "sscanf (\"12 34\", \"%d %d\", ...)", WHOLE_RESULT (sscanf, (const char *, const char *, ...)) ("12 34", "%d %d", &First, &Second) },
    { "strerror (EINVAL)",                  (UINT64)(UINTN)strerror (EINVAL) },
    { "strtol (\"123\", &End, 10)",         WHOLE_RESULT (strtol, (const char *, char **, int)) ("123", &End, 10) },
    { "strtoul (\"123\", &End, 0)",         WHOLE_RESULT (strtoul, (const char *, char **, int)) ("123", &End, 0) },
  };

  for (const auto &Stub : Results) {
    Check (Stub.Result == 0, "%s = %lx, expected 0", Stub.Call, Stub.Result);
  }

  Check (First == 7 && Second == 8, "sscanf () assigned to its arguments");
  Check (End == (char *)Record, "strtol () or strtoul () wrote the end pointer");
  Check (AllBytesAre (Record, sizeof (Record), 0x5A), "a stub wrote into the buffer it was given");
}
