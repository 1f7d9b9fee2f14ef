/** @file
  An importing UEFI application built the gnu-efi way (the Makefile beside it): Debian's gnu-efi
  headers, start file and linker script, and the SDK's C headers and gnu-efi import library
  from pkg-config. Its code is the ELF platform's, so every C name is called in that platform's
  convention (System V, 64-bit long), as are the compiler's own calls of memcpy and memset
  (the copy and clearing loops below become such calls); the import library carries them over
  to libcDLL's routines in the UEFI one. It calls every class of routine: bytes, strings,
  character classes, heap, time and clocks, address parsing, qsort and bsearch with comparisons
  of its own, formatted text with many and wide arguments, errno and strerror; prints one line
  per check through DllImportPrint and a closing "N passed, N failed". It runs through
  DllImportRunImage, which resolves the names first and releases them as it returns.

  Built with -DGNU_EFI_IMPORTER_WITH_LIBEFI it also starts gnu-efi's library (InitializeLib)
  and prints through it, as most gnu-efi images do: libefi's memcpy and memset, which come with
  InitializeLib, then take the place of the import library's (whose definitions are weak).
**/
#include <efi.h>
#ifdef GNU_EFI_IMPORTER_WITH_LIBEFI
#include <efilib.h>
#endif

#include <DllImport.h>

#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/time.h>
#include <time.h>

static int  mPassed;
static int  mFailed;

static void
Check (
  int         Passed,
  const char  *Name,
  const char  *Detail
  )
{
  *(Passed ? &mPassed : &mFailed) += 1;
  DllImportPrint ("%s %s%s%s\n", Passed ? "ok" : "FAIL", Name, Passed ? "" : ": ", Passed ? "" : Detail);
}

// A byte copy and a clearing loop the compiler turns into calls of memcpy and memset.
static void __attribute__ ((noinline))
CopyLoop (
  unsigned char        *Destination,
  const unsigned char  *Source,
  size_t               Count
  )
{
  for (size_t Index = 0; Index < Count; Index++) {
    Destination[Index] = Source[Index];
  }
}

static void __attribute__ ((noinline))
ClearLoop (
  unsigned char  *Buffer,
  size_t         Count
  )
{
  for (size_t Index = 0; Index < Count; Index++) {
    Buffer[Index] = 0;
  }
}

static void
CheckBytes (
  void
  )
{
  static unsigned char  Source[300], Target[300];

  for (int Index = 0; Index < 300; Index++) {
    Source[Index] = (unsigned char)(Index * 7 + 1);
  }

  CopyLoop (Target, Source, sizeof (Target));
  Check (memcmp (Target, Source, sizeof (Target)) == 0, "bytes: copy loop (memcpy)", "the copy differs");
  ClearLoop (Target, 200);
  Check (Target[0] == 0 && Target[199] == 0 && Target[200] == Source[200], "bytes: clearing loop (memset)", "wrong bytes cleared");

  memcpy (Target, "abcdefgh", 8);
  memmove (Target + 2, Target, 6);
  Check (memcmp (Target, "ababcdef", 8) == 0, "bytes: memcpy, memmove", "overlapping move wrong");
  memset (Target, 0xA5, 33);
  Check (Target[32] == 0xA5 && Target[33] != 0xA5, "bytes: memset", "wrong range set");
  Check (memcmp ("\x01\x80", "\x01\x7f", 2) > 0 && memcmp ("a", "b", 0) == 0, "bytes: memcmp", "wrong order");
  // Source [250] is the only byte of its value among the first 256.
  Check (memchr (Source, Source[250], 300) == &Source[250] && memchr (Source, Source[250], 250) == NULL, "bytes: memchr", "wrong match");
}

static void
CheckStrings (
  void
  )
{
  char  Buffer[64];
  char  *Next;

  Check (strlen ("libcDLL") == 7 && strnlen ("libcDLL", 3) == 3, "strings: strlen, strnlen", "wrong length");
  Check (strcmp ("abc", "abd") < 0 && strcmp ("abc", "abc") == 0 && strncmp ("abcx", "abcy", 3) == 0,
    "strings: strcmp, strncmp", "wrong order");
  Check (strncasecmp ("HeLLo", "hello", 5) == 0 && strcasecmp ("A", "b") < 0, "strings: strncasecmp, strcasecmp", "case not ignored");
  const char  *Path = "a/b/c";

  Check (strchr (Path, '/') == Path + 1 && strrchr (Path, '/') == Path + 3 && strchr (Path, 'z') == NULL,
    "strings: strchr, strrchr", "wrong match");
  Check (strspn ("123abc", "0123456789") == 3 && strcspn ("abc;def", ";,") == 3, "strings: strspn, strcspn", "wrong span");
  Check (strstr ("the needle in", "needle") != NULL && strpbrk ("key=value", "=:") != NULL, "strings: strstr, strpbrk", "not found");
  strcpy (Buffer, "gnu");
  strcat (Buffer, "-efi");
  strncat (Buffer, " and more", 4);
  Check (strcmp (Buffer, "gnu-efi and") == 0, "strings: strcpy, strcat, strncat", Buffer);
  strcpy (Buffer, "one,two;three");
  Check (strcmp (strtok_r (Buffer, ",;", &Next), "one") == 0 && strcmp (strtok_r (NULL, ",;", &Next), "two") == 0,
    "strings: strtok_r", "wrong token");
  char  *Copy = strdup ("duplicate");

  Check (Copy != NULL && strcmp (Copy, "duplicate") == 0, "strings: strdup", "wrong copy");
  free (Copy);
  Check (isdigit ('7') && isalpha ('q') && isspace (' ') && !isspace ('\t') && isxdigit ('F') && !isupper ('a') && toupper ('a') == 'A' && tolower ('Q') == 'q',
    "strings: character classes", "wrong class");
}

static void
CheckHeap (
  void
  )
{
  unsigned char  *Block = malloc (100);

  Check (Block != NULL && ((uintptr_t)Block % 8) == 0, "heap: malloc", "no 8-byte aligned block");
  if (Block == NULL) {
    return;
  }

  for (int Index = 0; Index < 100; Index++) {
    Block[Index] = (unsigned char)Index;
  }

  unsigned char  *Larger = realloc (Block, 100000);

  Check (Larger != NULL && Larger[0] == 0 && Larger[99] == 99, "heap: realloc", "contents lost");
  free (Larger != NULL ? Larger : Block);
  int  *Zeros = calloc (1000, sizeof (int));

  Check (Zeros != NULL && Zeros[0] == 0 && Zeros[999] == 0, "heap: calloc", "not cleared");
  free (Zeros);
}

static void
CheckTime (
  void
  )
{
  time_t          Now = time (NULL);
  struct timeval  Value;
  struct tm       Broken;

  // After 2023 and before 2100: the virtual machine's clock is the host's.
  Check (Now > 1672531200LL && Now < 4102444800LL, "time: time", "implausible time");
  Check (gettimeofday (&Value, NULL) == 0 && Value.tv_sec >= Now && Value.tv_sec < Now + 60, "time: gettimeofday", "differs from time");
  time_t     Epoch   = 951782400;   // 2000-02-29 00:00:00 UTC, a Tuesday
  struct tm  *Record = gmtime (&Epoch);

  Check (Record != NULL && Record->tm_year == 100 && Record->tm_mon == 1 && Record->tm_mday == 29 && Record->tm_wday == 2 && Record->tm_yday == 59,
    "time: gmtime", "wrong fields");
  free (Record);
  Check (gmtime_r (&Epoch, &Broken) == &Broken && Broken.tm_mday == 29, "time: gmtime_r", "wrong fields");
  struct timespec  Real;

  Check (clock_gettime (CLOCK_REALTIME, &Real) == 0 && Real.tv_sec >= Now && Real.tv_sec <= Now + 60 && Real.tv_nsec >= 0 && Real.tv_nsec < 1000000000,
    "time: clock_gettime (CLOCK_REALTIME)", "differs from time");
}

static int  mComparisons;

static int
CompareLongs (
  const void  *Left,
  const void  *Right
  )
{
  long  A = *(const long *)Left;
  long  B = *(const long *)Right;

  mComparisons++;
  return (A > B) - (A < B);
}

static void
CheckSort (
  void
  )
{
  // 64-bit longs, some beyond 32 bits: the comparison reads them at the platform's width.
  long  Values[] = { 42, -7, 5000000000L, 0, -5000000000L, 42, 13, 1 };
  long  Sorted[] = { -5000000000L, -7, 0, 1, 13, 42, 42, 5000000000L };
  long  Key      = 13;

  qsort (Values, 8, sizeof (long), CompareLongs);
  Check (memcmp (Values, Sorted, sizeof (Values)) == 0 && mComparisons > 0, "sort: qsort with a comparison of ours", "wrong order");
  Check (bsearch (&Key, Values, 8, sizeof (long), CompareLongs) == &Values[4], "sort: bsearch", "not found");
}

static int
FormatList (
  char        *Buffer,
  size_t      Size,
  const char  *Format,
  ...
  )
{
  va_list  Arguments;

  va_start (Arguments, Format);
  int  Length = vsnprintf (Buffer, Size, Format, Arguments);

  va_end (Arguments);
  return Length;
}

static void
CheckFormat (
  void
  )
{
  char  Buffer[128];
  int   Length;

  const char  *Expected = "-12 5000000000 -9000000000000 text z 4000000000 beef 77 0x1000    ab|";

  // More arguments than registers, of every width, so that some come on the stack.
  Length = snprintf (Buffer, sizeof (Buffer), "%d %ld %lld %s %c %u %x %zu %p %5.2s|",
             -12, 5000000000L, -9000000000000LL, "text", 'z', 4000000000u, 0xBEEFu, (size_t)77, (void *)0x1000, "abcdef");
  Check (Length == (int)strlen (Expected) && strcmp (Buffer, Expected) == 0, "format: snprintf", Buffer);
  Length = snprintf (Buffer, 8, "%s", "truncated text");
  Check (Length == 14 && strcmp (Buffer, "truncat") == 0, "format: snprintf cut short", Buffer);
  Length = FormatList (Buffer, sizeof (Buffer), "%s=%ld, %d", "list", -5000000000L, 99);
  Check (Length == 20 && strcmp (Buffer, "list=-5000000000, 99") == 0, "format: vsnprintf", Buffer);
}

static void
CheckOthers (
  void
  )
{
  unsigned char  Address[4];

  Check (inet_pton (AF_INET, "192.168.7.21", Address) == 1 && Address[0] == 192 && Address[3] == 21, "inet: inet_pton", "wrong address");
  Check (labs (-5000000000L) == 5000000000L && abs (-3) == 3 && llabs (-4LL) == 4, "numbers: labs at 64 bits, abs, llabs", "wrong magnitude");
  errno = 0;
  errno = ERANGE;
  Check (*__errno_location () == ERANGE, "errno: through __errno_location", "not kept");
  Check (strerror (ERANGE) != NULL && strlen (strerror (ERANGE)) > 0, "errno: strerror", "no text");
  errno = 0;
}

// The companion's own routines in this build's (System V) convention: setjmp and longjmp, the
// 64-bit long of lround, the 128-bit division GCC calls __udivti3 for, and math.h.
static jmp_buf  mJump;

static void JumpFrom (int Depth);
static void (*volatile mJumpFrom)(int) = JumpFrom;

static void
JumpFrom (
  int  Depth
  )
{
  if (Depth == 0) {
    longjmp (mJump, 7);
  }

  mJumpFrom (Depth - 1);
}

static void
CheckCompanion (
  void
  )
{
  volatile unsigned __int128  Wide = ((unsigned __int128)0x0123456789ABCDEFULL << 64) | 0xFEDCBA9876543210ULL;
  volatile unsigned __int128  Divisor = 0x1000000000000001ULL;
  volatile double             Two = 2;
  volatile int                Kept = 41;
  int                         Result = setjmp (mJump);

  if (Result == 0) {
    Kept = 42;
    JumpFrom (20);
  }

  Check (Result == 7 && Kept == 42, "setjmp: longjmp from 20 frames down", "wrong value");
  Check (Wide / Divisor == 0x123456789ABCDEFEULL && Wide % Divisor == 0x0CA8641FDB975312ULL, "helpers: __udivti3 and __umodti3", "wrong quotient");
  Check (lround (-Two * 2.5e9 - 0.5) == -5000000001L, "math: lround at 64 bits", "wrong long");
  Check (sqrt (Two) == 0x1.6a09e667f3bcdp+0 && fabs (sin (Two * 5e21) + 0x1.b453ab76bf397p-1) < 1e-15, "math: sqrt, sin", "wrong value");
}

// The image's own entry, run by DllImportRunImage once every name is resolved: the names are
// released again as it returns.
static unsigned long long
Main (
  void  *ImageHandle,
  void  *SystemTable
  )
{
#ifdef GNU_EFI_IMPORTER_WITH_LIBEFI
  InitializeLib (ImageHandle, SystemTable);
  Print (L"gnu-efi's library started\n");
#else
  (void)ImageHandle;
  (void)SystemTable;
#endif
  CheckBytes ();
  CheckStrings ();
  CheckHeap ();
  CheckTime ();
  CheckSort ();
  CheckFormat ();
  CheckOthers ();
  CheckCompanion ();
  DllImportPrint ("%d passed, %d failed\n", mPassed, mFailed);
  return EFI_SUCCESS;
}

EFI_STATUS
efi_main (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS  Status = DllImportRunImage (ImageHandle, SystemTable, Main);

  if (EFI_ERROR (Status)) {
    DllImportPrint ("FAIL imports: DllImportRunImage returned 0x%llx\n0 passed, 1 failed\n", (unsigned long long)Status);
  }

  return Status;
}
