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
#include <DllImport.h>

//
// The driver's stubs, reached through the table whatever C name the import library gives the
// importer (several are the companion's own routines there), and called as if they returned 64
// bits: a C declaration of 32 bits would read only the low half of the result register, where
// the upper half must be 0 too.
//
#define STUB(Name, Parameters)  ((UINT64 (EFIAPI *) Parameters)DllImportAddress (#Name))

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
    { "fopen (\"\\\\startup.nsh\", \"r\")", STUB (fopen, (const char *, const char *)) ("\\startup.nsh", "r") },
    { "fclose (stream)",                    STUB (fclose, (FILE *)) ((FILE *)Record) },
    { "fread (buffer, 1, 4, stream)",       STUB (fread, (VOID *, size_t, size_t, FILE *)) (Record, 1, 4, (FILE *)Record) },
    { "fwrite (buffer, 1, 4, stream)",      STUB (fwrite, (const VOID *, size_t, size_t, FILE *)) (Record, 1, 4, (FILE *)Record) },
    { "getenv (\"PATH\")",                  STUB (getenv, (const char *)) ("PATH") },
    { "getenv (\"\")",                      STUB (getenv, (const char *)) ("") },
    { "secure_getenv (\"HOME\")",           STUB (secure_getenv, (const char *)) ("HOME") },
    { "getuid ()",                          STUB (getuid, ()) () },
    { "geteuid ()",                         STUB (geteuid, ()) () },
    { "getgid ()",                          STUB (getgid, ()) () },
    { "getegid ()",                         STUB (getegid, ()) () },
    { "getpid ()",                          STUB (getpid, ()) () },
    { "printf (\"%d %s\\n\", 42, \"x\")",   STUB (printf, (const char *, ...)) ("%d %s\n", 42, "x") },
    { "sscanf (\"12 34\", \"%d %d\", ...)", STUB (sscanf, (const char *, const char *, ...)) ("12 34", "%d %d", &First, &Second) },
    { "strerror (EINVAL)",                  STUB (strerror, (int)) (EINVAL) },
    { "strtol (\"123\", &End, 10)",         STUB (strtol, (const char *, char **, int)) ("123", &End, 10) },
    { "strtoul (\"123\", &End, 0)",         STUB (strtoul, (const char *, char **, int)) ("123", &End, 0) },
  };

  for (const auto &Stub : Results) {
    Check (Stub.Result == 0, "%s = %lx, expected 0", Stub.Call, Stub.Result);
  }

  Check (First == 7 && Second == 8, "sscanf () assigned to its arguments");
  Check (End == (char *)Record, "strtol () or strtoul () wrote the end pointer");
  Check (AllBytesAre (Record, sizeof (Record), 0x5A), "a stub wrote into the buffer it was given");
}
