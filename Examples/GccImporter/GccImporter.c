/** @file
  An importing UEFI application in C, compiled and linked by GCC (mingw-w64, which writes PE32+
  images and calls in the Microsoft x64 convention, the UEFI one, by default) against the
  installed libcDLL SDK only: its C headers and the import library as the SDK ships it. It
  calls the C names across the binary interface (32-bit int, 64-bit size_t and time_t, the
  56-byte struct tm, varargs, a comparator that qsort calls back, errno through
  __errno_location), prints one line per check and a closing "N passed, N failed". It runs
  through DllImportRunImage, which resolves the names first and releases them as it returns.

  Built with -DGCC_IMPORTER_WRONG_TM it reads gmtime's records through a struct tm without
  tm_wday, as an importer with a wrong header would: its gmtime checks must then fail.
  GCC_IMPORTER_BUILD_TIME, the host's clock at build time (-DGCC_IMPORTER_BUILD_TIME=$(date +%s)LL),
  bounds what time () may return; without it time () need only be later than 2024.
**/
#include <DllImport.h>

#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <float.h>
#include <locale.h>
#include <math.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

//
// The two UEFI members this image touches, declared here as an image with its own firmware
// headers would have them: the system table's ConOut and its OutputString.
//
typedef unsigned short CHAR16;

struct TEXT_OUTPUT {
  void                  *Reset;
  unsigned long long    (*OutputString)(struct TEXT_OUTPUT *This, const CHAR16 *Text);
};

struct SYSTEM_TABLE {
  unsigned char         Header[24];
  CHAR16                *FirmwareVendor;
  unsigned int          FirmwareRevision;
  void                  *ConsoleInHandle;
  void                  *ConIn;
  void                  *ConsoleOutHandle;
  struct TEXT_OUTPUT    *ConOut;
};

_Static_assert (__builtin_offsetof (struct SYSTEM_TABLE, ConOut) == 64, "EFI_SYSTEM_TABLE.ConOut");

#ifdef GCC_IMPORTER_WRONG_TM
// The mismatch the ABI test must catch: struct tm with one field (tm_wday) missing.
struct IMPORTER_TM {
  int           tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_yday, tm_isdst;
  long long     tm_gmtoff;
  const char    *tm_zone;
};
#else
#define IMPORTER_TM  tm
#endif

static struct TEXT_OUTPUT  *mConOut;
static int                 mPassed;
static int                 mFailed;

//
// Console text: ASCII, '\n' as CR LF.
//
static void
Print (
  const char  *Text
  )
{
  CHAR16  Buffer[65];
  int     Length = 0;

  for ( ; *Text != '\0'; Text++) {
    if (*Text == '\n') {
      Buffer[Length++] = '\r';
    }

    Buffer[Length++] = (unsigned char)*Text;
    if (Length >= 63) {
      Buffer[Length] = 0;
      mConOut->OutputString (mConOut, Buffer);
      Length = 0;
    }
  }

  Buffer[Length] = 0;
  mConOut->OutputString (mConOut, Buffer);
}

static void
PrintNumber (
  long long  Value
  )
{
  char                Digits[24];
  int                 At        = sizeof (Digits) - 1;
  unsigned long long  Magnitude = (Value < 0) ? 0 - (unsigned long long)Value : (unsigned long long)Value;

  Digits[At] = '\0';
  do {
    Digits[--At] = (char)('0' + Magnitude % 10);
    Magnitude   /= 10;
  } while (Magnitude != 0);

  if (Value < 0) {
    Digits[--At] = '-';
  }

  Print (Digits + At);
}

//
// Checks: "ok NAME" or "FAIL NAME: got X, want Y".
//
static int
CheckNumber (
  const char  *Name,
  long long   Got,
  long long   Want
  )
{
  if (Got == Want) {
    mPassed++;
    Print ("ok ");
    Print (Name);
    Print ("\n");
    return 1;
  }

  mFailed++;
  Print ("FAIL ");
  Print (Name);
  Print (": got ");
  PrintNumber (Got);
  Print (", want ");
  PrintNumber (Want);
  Print ("\n");
  return 0;
}

static int
Check (
  const char  *Name,
  int         Holds
  )
{
  return CheckNumber (Name, Holds != 0, 1);
}

static int
Sign (
  int  Value
  )
{
  return (Value > 0) - (Value < 0);
}

static const char  mPath[] = "fs0:\\EFI\\BOOT";

static void
CheckStrings (
  void
  )
{
  unsigned char  Block[40];
  unsigned char  Other[40];
  unsigned       Index;

  CheckNumber ("strcmp equal", strcmp ("firmware", "firmware"), 0);
  CheckNumber ("strcmp less", Sign (strcmp ("boot", "booted")), -1);
  CheckNumber ("strcmp compares bytes as signed", Sign (strcmp ("\x80", "a")), -1);
  CheckNumber ("strncasecmp ignores case", strncasecmp ("DXE Core", "dxe cORE", 8), 0);
  CheckNumber ("strncasecmp stops at the count", strncasecmp ("SetupX", "setupY", 5), 0);
  CheckNumber ("strncasecmp differs", Sign (strncasecmp ("pei", "PEX", 3)), -1);
  Check ("memset returns its destination", memset (Block, 0xA5, sizeof (Block)) == Block);
  memset (Other, 0xA5, sizeof (Other));
  CheckNumber ("memcmp of two filled blocks", memcmp (Block, Other, sizeof (Block)), 0);
  Other[39] = 0x5A;
  CheckNumber ("memcmp compares bytes as unsigned", Sign (memcmp (Block, Other, sizeof (Block))), 1);
  memset (Block + 3, 0, 30);
  for (Index = 0; Index < sizeof (Block) && Block[Index] == ((Index >= 3 && Index < 33) ? 0 : 0xA5); Index++) {
  }

  CheckNumber ("memset fills exactly its range", Index, sizeof (Block));
  CheckNumber ("strchr", strchr (mPath, '\\') - mPath, 4);
  CheckNumber ("strrchr", strrchr (mPath, '\\') - mPath, 8);
  Check ("strchr of a missing byte", strchr ("abc", 'x') == NULL);
  CheckNumber ("strspn", strspn ("0x1F", "0x"), 2);
  CheckNumber ("strcspn", strcspn ("key=value", "="), 3);
}

//
// qsort over records, with a comparator compiled here and called back by the driver.
//
struct RECORD {
  long long     Stamp;
  int           Priority;
  char          Name[12];
};

_Static_assert (sizeof (struct RECORD) == 24, "RECORD layout");

static int  mComparisons;

static int
CompareRecords (
  const void  *Left,
  const void  *Right
  )
{
  const struct RECORD  *A = Left;
  const struct RECORD  *B = Right;

  mComparisons++;
  if (A->Priority != B->Priority) {
    return (A->Priority > B->Priority) - (A->Priority < B->Priority);
  }

  return strcmp (A->Name, B->Name);    // an import called from inside the callback
}

static void
CheckSort (
  void
  )
{
  static struct RECORD  Records[] = {
    { 7000000001LL, 3, "Shell"    },
    { 7000000002LL, 1, "DxeCore"  },
    { 7000000003LL, 2, "Variable" },
    { 7000000004LL, 1, "Bds"      },
    { 7000000005LL, 3, "Network"  },
    { 7000000006LL, 2, "Console"  },
  };
  static const char     *Order[] = { "Bds", "DxeCore", "Console", "Variable", "Network", "Shell" };
  static const long long Stamps[] = { 7000000004LL, 7000000002LL, 7000000006LL, 7000000003LL, 7000000005LL, 7000000001LL };
  unsigned  Index;
  int       Sorted = 1;

  qsort (Records, 6, sizeof (Records[0]), CompareRecords);
  for (Index = 0; Index < 6; Index++) {
    Sorted &= strcmp (Records[Index].Name, Order[Index]) == 0 && Records[Index].Stamp == Stamps[Index];
  }

  Check ("qsort of 24-byte records by priority, then name, each record moved whole", Sorted);
  Check ("qsort called the comparator", mComparisons >= 5);
  mComparisons = 0;
  qsort (Records, 1, sizeof (Records[0]), CompareRecords);
  CheckNumber ("qsort of one record compares nothing", mComparisons, 0);
}

//
// Calendar time: every field of struct tm, at known times and now.
//
struct KNOWN_TIME {
  long long    Time;
  int          Year, Month, Day, Hour, Minute, Second, Weekday, YearDay;
};

static const struct KNOWN_TIME  mKnownTimes[] = {
  { 0,          70,  0, 1,  0,  0,  0,  4, 0   },
  { 951782400,  100, 1, 29, 0,  0,  0,  2, 59  },
  { 1700000000, 123, 10, 14, 22, 13, 20, 2, 317 },
  { 4102444800, 200, 0, 1,  0,  0,  0,  5, 0   },
};

static void
CheckBrokenDown (
  const struct IMPORTER_TM  *Broken,
  const struct KNOWN_TIME   *Known
  )
{
  CheckNumber ("gmtime tm_sec", Broken->tm_sec, Known->Second);
  CheckNumber ("gmtime tm_min", Broken->tm_min, Known->Minute);
  CheckNumber ("gmtime tm_hour", Broken->tm_hour, Known->Hour);
  CheckNumber ("gmtime tm_mday", Broken->tm_mday, Known->Day);
  CheckNumber ("gmtime tm_mon", Broken->tm_mon, Known->Month);
  CheckNumber ("gmtime tm_year", Broken->tm_year, Known->Year);
#ifndef GCC_IMPORTER_WRONG_TM
  CheckNumber ("gmtime tm_wday", Broken->tm_wday, Known->Weekday);
#endif
  CheckNumber ("gmtime tm_yday", Broken->tm_yday, Known->YearDay);
  CheckNumber ("gmtime tm_isdst", Broken->tm_isdst, 0);
  CheckNumber ("gmtime tm_gmtoff", Broken->tm_gmtoff, 0);
  Check ("gmtime tm_zone is NULL", Broken->tm_zone == NULL);
}

static void
CheckTime (
  void
  )
{
  const struct IMPORTER_TM  *Broken;
  struct timeval            Value;
  time_t                    Now;
  time_t                    Stored = -1;
  unsigned                  Index;

  for (Index = 0; Index < sizeof (mKnownTimes) / sizeof (mKnownTimes[0]); Index++) {
    Print ("gmtime (");
    PrintNumber (mKnownTimes[Index].Time);
    Print (")\n");
    Broken = (const struct IMPORTER_TM *)gmtime (&mKnownTimes[Index].Time);
    if (Check ("gmtime returns a record", Broken != NULL)) {
      CheckBrokenDown (Broken, &mKnownTimes[Index]);
      free ((void *)Broken);
    }
  }

  Check ("gmtime (NULL) is NULL", gmtime (NULL) == NULL);

  Now = time (&Stored);
  CheckNumber ("time stores what it returns", Stored, Now);
#ifdef GCC_IMPORTER_BUILD_TIME
  Check ("time is within 10 minutes of the build's clock", Now > GCC_IMPORTER_BUILD_TIME - 600 && Now < GCC_IMPORTER_BUILD_TIME + 600);
#else
  // Built by the plain recipe, without the build's clock: at least later than this example.
  Check ("time is after 2024-01-01 (no GCC_IMPORTER_BUILD_TIME to compare with)", Now > 1704067200);
#endif
  Value.tv_sec  = -1;
  Value.tv_usec = -1;
  CheckNumber ("gettimeofday", gettimeofday (&Value, NULL), 0);
  Check ("gettimeofday tv_sec is time's", Value.tv_sec >= Now && Value.tv_sec <= Now + 2);
  CheckNumber ("gettimeofday tv_usec", Value.tv_usec, 0);
}

// The import library's clocks, local time and the C locale on the firmware's own clock and Stall.
static void
CheckClocks (
  void
  )
{
  struct timespec  Real;
  struct timespec  Before;
  struct timespec  After;
  struct tm        Local;
  struct tm        Copy;
  char             Text[32];
  time_t           Now = time (NULL);
  long long        Elapsed;

  CheckNumber ("clock_gettime (CLOCK_REALTIME)", clock_gettime (CLOCK_REALTIME, &Real), 0);
  Check ("CLOCK_REALTIME is time's", Real.tv_sec >= Now && Real.tv_sec <= Now + 2 && Real.tv_nsec >= 0 && Real.tv_nsec < 1000000000);
  CheckNumber ("clock_gettime (CLOCK_MONOTONIC)", clock_gettime (CLOCK_MONOTONIC, &Before), 0);
  CheckNumber ("usleep (50000)", usleep (50000), 0);
  clock_gettime (CLOCK_MONOTONIC, &After);
  Elapsed = (After.tv_sec - Before.tv_sec) * 1000000000LL + (After.tv_nsec - Before.tv_nsec);
  Print ("CLOCK_MONOTONIC across usleep (50000): ");
  PrintNumber (Elapsed / 1000);
  Print (" us\n");
  // The counter's rate is measured against Stall on a processor QEMU may take away at any
  // moment on a loaded host: the check asks for the right order, not the last millisecond.
  Check ("CLOCK_MONOTONIC counts the 50 ms slept", Elapsed >= 30000000LL && Elapsed < 5000000000LL);
  CheckNumber ("clock_gettime of an unknown clock", clock_gettime (42, &Real), -1);
  CheckNumber ("its errno", errno, EINVAL);

  Check ("localtime_r", localtime_r (&Now, &Local) == &Local);
  Copy = Local;
  Check ("mktime takes localtime's record back", mktime (&Copy) == Now);
  CheckNumber ("strftime %Y-%m-%d", (long long)strftime (Text, sizeof (Text), "%Y-%m-%d", &Local), 10);
  Check ("strftime's year is the record's", Text[0] == (char)('0' + (Local.tm_year + 1900) / 1000));
  Check ("setlocale (LC_ALL, \"\") is C", strcmp (setlocale (LC_ALL, ""), "C") == 0);
  Check ("localeconv's decimal point", strcmp (localeconv ()->decimal_point, ".") == 0);
}

static void
CheckHeap (
  void
  )
{
  char      *Block;
  char      *Grown;
  unsigned  Index;
  int       Kept = 1;

  Block = malloc (10);
  if (!Check ("malloc (10)", Block != NULL)) {
    return;
  }

  CheckNumber ("malloc blocks are 8-byte aligned", (unsigned long long)Block % 8, 0);
  CheckNumber ("the block header's size", *(const unsigned long long *)(Block - 8), 10);
  for (Index = 0; Index < 10; Index++) {
    Block[Index] = (char)('a' + Index);
  }

  Grown = realloc (Block, 100000);
  if (Check ("realloc to 100000 bytes", Grown != NULL)) {
    for (Index = 0; Index < 10; Index++) {
      Kept &= Grown[Index] == (char)('a' + Index);
    }

    Check ("realloc carries the 10 bytes over", Kept);
    Grown[99999] = 'z';
    Block = Grown;
  }

  Grown = realloc (Block, 4);
  if (Check ("realloc to 4 bytes", Grown != NULL)) {
    CheckNumber ("realloc keeps the first bytes", memcmp (Grown, "abcd", 4), 0);
    Block = Grown;
  }

  free (Block);
  free (NULL);
  Block = realloc (NULL, 0);
  Check ("realloc (NULL, 0) is a block", Block != NULL);
  free (Block);
}

static void
CheckAddresses (
  void
  )
{
  static const unsigned char  Loopback6[16] = { [15] = 1 };
  static const unsigned char  Mapped[16]    = { 0x20, 0x01, 0x0d, 0xb8, [10] = 0xff, [11] = 0xff, 192, 0, 2, 1 };
  unsigned char               Address[16];

  CheckNumber ("inet_pton IPv4", inet_pton (AF_INET, "192.0.2.33", Address), 1);
  Check ("inet_pton IPv4 bytes in network order", Address[0] == 192 && Address[1] == 0 && Address[2] == 2 && Address[3] == 33);
  CheckNumber ("inet_pton IPv6 ::1", inet_pton (AF_INET6, "::1", Address), 1);
  CheckNumber ("inet_pton IPv6 ::1 bytes", memcmp (Address, Loopback6, 16), 0);
  CheckNumber ("inet_pton IPv6 with IPv4 tail", inet_pton (AF_INET6, "2001:db8::ffff:192.0.2.1", Address), 1);
  CheckNumber ("inet_pton IPv6 with IPv4 tail bytes", memcmp (Address, Mapped, 16), 0);
  CheckNumber ("inet_pton malformed", inet_pton (AF_INET, "192.0.2", Address), 0);
  errno = 0;
  CheckNumber ("inet_pton of another family", inet_pton (99, "192.0.2.1", Address), -1);
  CheckNumber ("inet_pton of another family sets errno", errno, EAFNOSUPPORT);
}

//
// abort as the header declares it, the way portable code does (void), and here once more under
// another name for the same symbol with the int result the driver gives.
//
int       IntAbort (void) __asm__ ("abort");

static void
CheckStubs (
  void
  )
{
  FILE  *Stream;
  char  Start[4];

  // Seven arguments after the format: the last ones travel on the stack.
  CheckNumber ("printf's length", printf ("printf: %d %s %d %d %d %d %d\n", 1, "two", 3, 4, 5, 6, 7), 24);
  CheckNumber ("fwrite's count", (long long)fwrite ("fwrite\n", 1, 7, stdout), 7);
  Stream = fopen ("/startup.nsh", "rb");
  Check ("fopen opens the image's volume", Stream != NULL);
  if (Stream != NULL) {
    CheckNumber ("fread's count", (long long)fread (Start, 1, 4, Stream), 4);
    Check ("fread's bytes", memcmp (Start, "fs0:", 4) == 0);
    CheckNumber ("fclose", fclose (Stream), 0);
  }

  Check ("getenv is NULL", getenv ("PATH") == NULL && secure_getenv ("HOME") == NULL);
  Check ("the identities are 0", getuid () == 0 && geteuid () == 0 && getgid () == 0 && getegid () == 0 && getpid () == 0);
  Check ("strerror gives the text of EINVAL", strcmp (strerror (EINVAL), "Invalid argument") == 0);

  // errno is one cell, reached through __errno_location, written by stat and abort.
  Check ("__errno_location is one cell", __errno_location () == __errno_location ());
  errno = 0;
  CheckNumber ("stat fails", stat ("\\EFI", NULL), -1);
  CheckNumber ("stat sets errno", errno, EINVAL);
  errno = 0;
  CheckNumber ("abort returns -1 to its caller", IntAbort (), -1);
  errno = 0;
  abort ();   // as portable code calls it: the call returns, and the code after it runs
  CheckNumber ("abort declared void returns", errno, EINVAL);
  CheckNumber ("abort sets errno", *__errno_location (), EINVAL);
}

// The import library's number conversions: the end pointer written, C's white space, clamping.
static void
CheckNumbers (
  void
  )
{
  const char  *Text = " \t-0x7fffffffffff!";
  char        *End  = NULL;

  errno = 0;
  CheckNumber ("strtol clamps to a 32-bit long", strtol (Text, &End, 16), -2147483647 - 1);
  Check ("strtol's end pointer", End == Text + 17);
  CheckNumber ("strtol sets ERANGE", errno, ERANGE);
  CheckNumber ("strtoul of -1 is ULONG_MAX", strtoul ("-1", &End, 0), 4294967295u);
  CheckNumber ("strtoll", strtoll ("0777", &End, 0), 511);
  CheckNumber ("strtoull", (long long)strtoull ("zz", &End, 36), 35 * 36 + 35);
  CheckNumber ("atoi", atoi ("  42abc"), 42);
  Check ("no digits: the end pointer is the text", strtol ("x", &End, 10) == 0 && strcmp (End, "x") == 0);
}

// Floating point in GCC-built code: the digits printed and read back, and sscanf's fields.
static void
CheckFloats (
  void
  )
{
  char    Text[64];
  char    *End = NULL;
  double  Value = 0;
  int     Count = 0;
  int     Hexadecimal = 0;
  char    Word[8];

  CheckNumber ("snprintf (\"%1.15g\", 1.82)", snprintf (Text, sizeof (Text), "%1.15g", 1.82), 4);
  Check ("snprintf's digits of 1.82", strcmp (Text, "1.82") == 0);
  snprintf (Text, sizeof (Text), "%.17g|%a|%+.3e", 0.1, 1.5, -12345.678);
  Check ("%.17g, %a and %e as glibc prints them", strcmp (Text, "0.10000000000000001|0x1.8p+0|-1.235e+04") == 0);
  Check ("strtod (\"1.82\")", strtod ("1.82xyz", &End) == 1.82 && strcmp (End, "xyz") == 0);
  Check ("strtod of the smallest subnormal", strtod ("4.9406564584124654e-324", NULL) == 4.9406564584124654e-324);
  CheckNumber ("sscanf (\"1.82\", \"%lg\")", sscanf ("1.82", "%lg", &Value), 1);
  Check ("sscanf's 1.82", Value == 1.82);
  CheckNumber ("sscanf of three fields", sscanf (" 42 -0x10 word", "%d %i %7s", &Count, &Hexadecimal, Word), 3);
  Check ("sscanf's fields", Count == 42 && Hexadecimal == -16 && strcmp (Word, "word") == 0);
}

static void
CheckClasses (
  void
  )
{
  static const struct {
    int    Byte, Alnum, Digit, Space, Upper, Xdigit, Lower;
  } Cases[] = {
    { 'A',  1, 0, 0, 1, 1, 'a'  },
    { 'g',  1, 0, 0, 0, 0, 'g'  },
    { '7',  1, 1, 0, 0, 1, '7'  },
    { 'f',  1, 0, 0, 0, 1, 'f'  },
    { 'Z',  1, 0, 0, 1, 0, 'z'  },
    { ' ',  0, 0, 1, 0, 0, ' '  },
    { '\t', 0, 0, 0, 0, 0, '\t' },
    { '@',  0, 0, 0, 0, 0, '@'  },
    { 200,  0, 0, 0, 0, 0, 200  },
  };
  unsigned  Index;
  int       Agree = 1;

  for (Index = 0; Index < sizeof (Cases) / sizeof (Cases[0]); Index++) {
    int  Byte = Cases[Index].Byte;

    Agree &= (isalnum (Byte) != 0) == Cases[Index].Alnum && (isdigit (Byte) != 0) == Cases[Index].Digit &&
             (isspace (Byte) != 0) == Cases[Index].Space && (isupper (Byte) != 0) == Cases[Index].Upper &&
             (isxdigit (Byte) != 0) == Cases[Index].Xdigit && tolower (Byte) == Cases[Index].Lower;
  }

  Check ("isalnum isdigit isspace isupper isxdigit tolower on 9 bytes", Agree);
}

//
// The import library's own routines, linked into this image with -nostdlib: math.h, the helpers
// GCC calls for 128-bit division and conversions, population counts and integer powers,
// setjmp and signal.
//
static jmp_buf                mJump;
static volatile sig_atomic_t  mRaised;

static void
Raised (
  int  Signal
  )
{
  mRaised = Signal;
}

static int
Close (
  double  Got,
  double  Expected
  )
{
  return fabs (Got - Expected) <= fabs (Expected) * 2 * DBL_EPSILON;
}

// Frames down to the jump, called through a pointer: every path of it ends in longjmp, which a
// direct call to itself would have GCC call an infinite recursion.
static void JumpBack (int Depth);
static void (*volatile mJumpBack)(int) = JumpBack;

static void
JumpBack (
  int  Depth
  )
{
  if (Depth == 0) {
    longjmp (mJump, 0);
  }

  mJumpBack (Depth - 1);
}

static void
CheckCompanion (
  void
  )
{
  volatile unsigned __int128  Wide = ((unsigned __int128)0x0123456789ABCDEFULL << 64) | 0xFEDCBA9876543210ULL;
  volatile unsigned __int128  Divisor = 0x1000000000000001ULL;
  volatile __int128           Negative = -(__int128)Wide;
  volatile double             Two = 2;
  volatile int                Jumps = 0;
  volatile int                Ten = 10;

  Check ("__udivti3 and __umodti3", Wide / Divisor == 0x123456789ABCDEFEULL && Wide % Divisor == 0x0CA8641FDB975312ULL);
  Check ("__divti3 and __modti3", Negative / (__int128)Divisor == -(__int128)0x123456789ABCDEFEULL && Negative % (__int128)Divisor == -(__int128)0x0CA8641FDB975312ULL);
  Check ("__floatuntidf and __fixunsdfti", (double)Wide == 0x1.23456789abcdfp+120 && (unsigned __int128)(Two * 0x1p99) == (unsigned __int128)1 << 100);
  CheckNumber ("__popcountdi2", __builtin_popcountll ((unsigned long long)Wide), 32);
  Check ("__powidf2", __builtin_powi (Two, Ten) == 1024 && __builtin_powi (Two, -Ten) == 0x1p-10);
  Check ("sqrt (2) correctly rounded", sqrt (Two) == 0x1.6a09e667f3bcdp+0);
  Check ("sin (1e22)", Close (sin (Two * 5e21), -0x1.b453ab76bf397p-1));
  Check ("pow, exp, log", pow (Two, 0.5) == sqrt (Two) && Close (exp (log (Two * 10)), 20) && log2 (Two * 512) == 10);
  Check ("atan2 (-1, -0.5)", Close (atan2 (-Two / 2, -Two / 4), -0x1.0468a8ace4df6p+1));
  CheckNumber ("lround (-2.5)", lround (-Two - 0.5), -3);
  Check ("float.h", DBL_MANT_DIG == 53 && FLT_MANT_DIG == 24 && FLT_MAX > 3e38f);
  Check ("isnan, isinf, signbit", isnan (sqrt (-Two)) && isinf (HUGE_VAL) && signbit (-0.0) && !signbit (Two));

  if (setjmp (mJump) == 1) {
    Jumps = Jumps + 1;
  } else {
    JumpBack (20);
  }

  CheckNumber ("longjmp (env, 0) from 20 frames down returns 1 once", Jumps, 1);
  Check ("signal installs a handler", signal (SIGTERM, Raised) == SIG_DFL);
  CheckNumber ("raise runs it", raise (SIGTERM), 0);
  CheckNumber ("the handler saw its signal", mRaised, SIGTERM);
}

// The image's own entry, which DllImportRunImage calls once every name is resolved.
static unsigned long long
RunChecks (
  void  *ImageHandle,
  void  *SystemTable
  )
{
  (void)ImageHandle;
  (void)SystemTable;
  CheckStrings ();
  CheckSort ();
  CheckTime ();
  CheckClocks ();
  CheckHeap ();
  CheckAddresses ();
  CheckStubs ();
  CheckNumbers ();
  CheckFloats ();
  CheckClasses ();
  CheckCompanion ();
  return 0;
}

unsigned long long
EfiMain (
  void                 *ImageHandle,
  struct SYSTEM_TABLE  *SystemTable
  )
{
  mConOut = SystemTable->ConOut;
  Print ("\n== GCC importer ==\n");

  // Resolves the names, runs the checks, and releases the names as the application returns.
  if (!CheckNumber ("DllImportRunImage", (long long)DllImportRunImage (ImageHandle, SystemTable, RunChecks), 0) && (mPassed == 0)) {
    Print ("libcDLL is not loaded: load DllLink.efi and libcDLL.efi first\n");
  }

  PrintNumber (mPassed);
  Print (" passed, ");
  PrintNumber (mFailed);
  Print (" failed\n");
  return 0;
}
