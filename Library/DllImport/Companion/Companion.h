/** @file
  The companion C runtime: what portable C expects of a C library beyond the names libcDLL
  exports, linked into every importer with the import library and never exported by the
  driver. Declarations follow C11 (strnlen, strtok_r, strdup, strndup, strcasecmp and gmtime_r
  follow POSIX), at the importers' widths: int and long 32-bit; long long, size_t, pointers and
  time_t 64-bit. Every routine is EFIAPI, the convention importers call in.

  In the import library each routine carries its C name (C_NAME, LibC.h), for importers and for
  the calls compilers emit on their own (memcpy and memmove for struct copies and copy loops).
  On the host they stay in namespace Companion, beside the host C library they are tested
  against.

  Only calloc, strdup, strndup and gmtime_r call into the driver (through the imports malloc,
  memset, gmtime and free), and the routines that set errno (through __errno_location), so only
  they need DllImportConstructor first; the streams, files and exit need the system table and
  image handle it records (and leave errno alone while the names are not resolved). Every
  other routine works at any time. Strings are compared as unsigned bytes, as C requires
  (libcDLL's own strcmp and strncasecmp take them signed), and case is ASCII case.
**/
#pragma once

#include <LibC.h>
#include "../Include/__libcDLL_errno.h"

// A routine the firmware calls back: the UEFI convention in every build (Elf/Convention.h).
#ifndef DLL_IMPORT_FIRMWARE_API
#define DLL_IMPORT_FIRMWARE_API  EFIAPI
#endif

namespace Companion {
using LibC::size_t;

// The importers' long: 32-bit under every UEFI compiler (LLP64), 64-bit in the gnu-efi build,
// whose importers are the ELF platform's (LP64).
#if defined (DLL_IMPORT_ELF)
typedef INT64 C_LONG;
typedef UINT64 C_ULONG;
#else
typedef INT32 C_LONG;
typedef UINT32 C_ULONG;
#endif

//
// The error numbers of errno.h, as kENOENT and so on; the driver's two are the same numbers.
//
#define COMPANION_ERROR_NUMBER(Name, Number, Text)  constexpr INT32 k##Name = Number;
__LIBCDLL_ERRNO_VALUES (COMPANION_ERROR_NUMBER)
#undef COMPANION_ERROR_NUMBER
static_assert (kEINVAL == LibC::kEINVAL && kEAFNOSUPPORT == LibC::kEAFNOSUPPORT, "errno.h has the driver's numbers");

// errno, the driver's one cell, set once the names are resolved; before, the cell is out of
// reach and left alone, so that a routine failing early returns its failure instead of trapping
// (Number.cpp).
VOID SetErrno (INT32 Error);

//
// Bytes and strings (String.cpp).
//
VOID *EFIAPI  memcpy (VOID *Destination, const VOID *Source, size_t Count) C_NAME (memcpy);
VOID *EFIAPI  memmove (VOID *Destination, const VOID *Source, size_t Count) C_NAME (memmove);
VOID *EFIAPI  memchr (const VOID *Buffer, INT32 Value, size_t Count) C_NAME (memchr);
size_t EFIAPI strlen (const CHAR8 *String) C_NAME (strlen);
size_t EFIAPI strnlen (const CHAR8 *String, size_t Limit) C_NAME (strnlen);
CHAR8 *EFIAPI strcpy (CHAR8 *Destination, const CHAR8 *Source) C_NAME (strcpy);
CHAR8 *EFIAPI strncpy (CHAR8 *Destination, const CHAR8 *Source, size_t Count) C_NAME (strncpy);
CHAR8 *EFIAPI strcat (CHAR8 *Destination, const CHAR8 *Source) C_NAME (strcat);
CHAR8 *EFIAPI strncat (CHAR8 *Destination, const CHAR8 *Source, size_t Count) C_NAME (strncat);
INT32 EFIAPI  strncmp (const CHAR8 *First, const CHAR8 *Second, size_t Count) C_NAME (strncmp);
INT32 EFIAPI  strcasecmp (const CHAR8 *First, const CHAR8 *Second) C_NAME (strcasecmp);
CHAR8 *EFIAPI strstr (const CHAR8 *String, const CHAR8 *Sought) C_NAME (strstr);
CHAR8 *EFIAPI strpbrk (const CHAR8 *String, const CHAR8 *Set) C_NAME (strpbrk);
CHAR8 *EFIAPI strtok (CHAR8 *String, const CHAR8 *Separators) C_NAME (strtok);
CHAR8 *EFIAPI strtok_r (CHAR8 *String, const CHAR8 *Separators, CHAR8 **Next) C_NAME (strtok_r);
CHAR8 *EFIAPI strdup (const CHAR8 *String) C_NAME (strdup);
CHAR8 *EFIAPI strndup (const CHAR8 *String, size_t Limit) C_NAME (strndup);

//
// Memory, numbers, searching and pseudo-random numbers (Stdlib.cpp).
//
constexpr INT32  kRandMax = 0x7FFFFFFF;

VOID *EFIAPI calloc (size_t Count, size_t Size) C_NAME (calloc);
INT32 EFIAPI abs (INT32 Value) C_NAME (abs);
C_LONG EFIAPI labs (C_LONG Value) C_NAME (labs);
INT64 EFIAPI llabs (INT64 Value) C_NAME (llabs);
VOID *EFIAPI bsearch (const VOID *Key, const VOID *Base, size_t Count, size_t Size, LibC::COMPARE_FUNCTION Compare) C_NAME (bsearch);
INT32 EFIAPI rand (VOID) C_NAME (rand);
VOID EFIAPI  srand (UINT32 Seed) C_NAME (srand);

//
// Text to numbers (Number.cpp, Strtod.cpp), at the importers' widths (C_LONG). White space
// is C's (space and \t \n \v \f \r), wider than libcDLL's isspace. errno is written only on
// a range error (ERANGE) or a refused base (EINVAL).
//
C_LONG EFIAPI strtol (const CHAR8 *Text, CHAR8 **End, INT32 Base) C_NAME (strtol);
C_ULONG EFIAPI strtoul (const CHAR8 *Text, CHAR8 **End, INT32 Base) C_NAME (strtoul);
INT64 EFIAPI  strtoll (const CHAR8 *Text, CHAR8 **End, INT32 Base) C_NAME (strtoll);
UINT64 EFIAPI strtoull (const CHAR8 *Text, CHAR8 **End, INT32 Base) C_NAME (strtoull);
INT64 EFIAPI  strtoimax (const CHAR8 *Text, CHAR8 **End, INT32 Base) C_NAME (strtoimax);
UINT64 EFIAPI strtoumax (const CHAR8 *Text, CHAR8 **End, INT32 Base) C_NAME (strtoumax);
INT32 EFIAPI  atoi (const CHAR8 *Text) C_NAME (atoi);
C_LONG EFIAPI atol (const CHAR8 *Text) C_NAME (atol);
INT64 EFIAPI  atoll (const CHAR8 *Text) C_NAME (atoll);
double EFIAPI strtod (const CHAR8 *Text, CHAR8 **End) C_NAME (strtod);
float EFIAPI  strtof (const CHAR8 *Text, CHAR8 **End) C_NAME (strtof);
double EFIAPI atof (const CHAR8 *Text) C_NAME (atof);

// What the conversions share: C's white space, a digit's value (99 for none), and the integer
// reader behind strtol.
BOOLEAN IsCSpace (INT32 C);
INT32   DigitValue (INT32 C);
UINT64  ParseMagnitude (const CHAR8 *Text, INT32 Base, const CHAR8 **End, BOOLEAN *Negative, BOOLEAN *Overflow);

// strtod and strtof within Limit bytes of Text: Range for ERANGE, errno left alone.
double  ReadDouble (const CHAR8 *Text, UINTN Limit, const CHAR8 **End, BOOLEAN *Range);
float   ReadSingle (const CHAR8 *Text, UINTN Limit, const CHAR8 **End, BOOLEAN *Range);

//
// Character classes beside libcDLL's, ASCII only, 0 or 1 (CType.cpp).
//
INT32 EFIAPI isalpha (INT32 C) C_NAME (isalpha);
INT32 EFIAPI isblank (INT32 C) C_NAME (isblank);
INT32 EFIAPI iscntrl (INT32 C) C_NAME (iscntrl);
INT32 EFIAPI isgraph (INT32 C) C_NAME (isgraph);
INT32 EFIAPI islower (INT32 C) C_NAME (islower);
INT32 EFIAPI isprint (INT32 C) C_NAME (isprint);
INT32 EFIAPI ispunct (INT32 C) C_NAME (ispunct);
INT32 EFIAPI toupper (INT32 C) C_NAME (toupper);

//
// Calendar time (Time.cpp): gmtime_r through the driver's gmtime; local time in the firmware
// clock's zone, and the rest from the calendar alone.
//
LibC::tm *EFIAPI     gmtime_r (const LibC::time_t *Time, LibC::tm *Result) C_NAME (gmtime_r);
LibC::tm *EFIAPI     localtime (const LibC::time_t *Time) C_NAME (localtime);
LibC::tm *EFIAPI     localtime_r (const LibC::time_t *Time, LibC::tm *Result) C_NAME (localtime_r);
LibC::time_t EFIAPI  mktime (LibC::tm *Record) C_NAME (mktime);
LibC::time_t EFIAPI  timegm (LibC::tm *Record) C_NAME (timegm);
double EFIAPI        difftime (LibC::time_t End, LibC::time_t Start) C_NAME (difftime);
size_t EFIAPI        strftime (CHAR8 *Buffer, size_t Size, const CHAR8 *Format, const LibC::tm *Record) C_NAME (strftime);

//
// Clocks and sleeping (Clock.cpp).
//
typedef INT32 clockid_t;
typedef INT64 clock_t;

constexpr clockid_t  kClockRealtime   = 0;
constexpr clockid_t  kClockMonotonic  = 1;
constexpr clock_t    kClocksPerSecond = 1000000;

struct timespec {
  LibC::time_t    tv_sec;
  INT32           tv_nsec;   // long, 32-bit in images
};

static_assert (sizeof (timespec) == 16, "timespec layout");

INT32 EFIAPI   clock_gettime (clockid_t Clock, timespec *Time) C_NAME (clock_gettime);
INT32 EFIAPI   clock_getres (clockid_t Clock, timespec *Resolution) C_NAME (clock_getres);
clock_t EFIAPI clock (VOID) C_NAME (clock);
INT32 EFIAPI   nanosleep (const timespec *Request, timespec *Remaining) C_NAME (nanosleep);
INT32 EFIAPI   usleep (UINT32 Microseconds) C_NAME (usleep);
UINT32 EFIAPI  sleep (UINT32 Seconds) C_NAME (sleep);

//
// The C locale and error texts (Locale.cpp).
//
constexpr CHAR8  kCharMax = 127;

struct lconv {
  CHAR8    *decimal_point;
  CHAR8    *thousands_sep;
  CHAR8    *grouping;
  CHAR8    *int_curr_symbol;
  CHAR8    *currency_symbol;
  CHAR8    *mon_decimal_point;
  CHAR8    *mon_thousands_sep;
  CHAR8    *mon_grouping;
  CHAR8    *positive_sign;
  CHAR8    *negative_sign;
  CHAR8    int_frac_digits;
  CHAR8    frac_digits;
  CHAR8    p_cs_precedes;
  CHAR8    p_sep_by_space;
  CHAR8    n_cs_precedes;
  CHAR8    n_sep_by_space;
  CHAR8    p_sign_posn;
  CHAR8    n_sign_posn;
  CHAR8    int_p_cs_precedes;
  CHAR8    int_p_sep_by_space;
  CHAR8    int_n_cs_precedes;
  CHAR8    int_n_sep_by_space;
  CHAR8    int_p_sign_posn;
  CHAR8    int_n_sign_posn;
};

CHAR8 *EFIAPI setlocale (INT32 Category, const CHAR8 *Locale) C_NAME (setlocale);
lconv *EFIAPI localeconv (VOID) C_NAME (localeconv);
INT32 EFIAPI  strcoll (const CHAR8 *First, const CHAR8 *Second) C_NAME (strcoll);
size_t EFIAPI strxfrm (CHAR8 *Destination, const CHAR8 *Source, size_t Size) C_NAME (strxfrm);
CHAR8 *EFIAPI strerror (INT32 Error) C_NAME (strerror);

//
// math.h (Math.cpp): within about half a unit in the last place, sqrt correctly rounded; the
// float forms are the double routines rounded. lround returns the importers' long.
//
// The names whose float form is the double routine of one or of two arguments rounded; Math.cpp
// writes those float forms from the same lists.
#define COMPANION_MATH_1(NAME)                                                               \
  NAME (fabs) NAME (floor) NAME (ceil) NAME (trunc) NAME (round) NAME (cbrt) NAME (exp)      \
  NAME (exp2) NAME (expm1) NAME (log) NAME (log2) NAME (log10) NAME (log1p) NAME (sin)       \
  NAME (cos) NAME (tan) NAME (asin) NAME (acos) NAME (atan) NAME (sinh) NAME (cosh)          \
  NAME (tanh)
#define COMPANION_MATH_2(NAME)                                                               \
  NAME (fmod) NAME (remainder) NAME (hypot) NAME (pow) NAME (atan2) NAME (fmin) NAME (fmax)  \
  NAME (copysign)

#define DECLARE_MATH_1(Name)                                \
  double EFIAPI Name (double X) C_NAME (Name);              \
  float EFIAPI  Name##f (float X) C_NAME (Name##f);
#define DECLARE_MATH_2(Name)                                \
  double EFIAPI Name (double X, double Y) C_NAME (Name);    \
  float EFIAPI  Name##f (float X, float Y) C_NAME (Name##f);
COMPANION_MATH_1 (DECLARE_MATH_1)
COMPANION_MATH_2 (DECLARE_MATH_2)
#undef DECLARE_MATH_1
#undef DECLARE_MATH_2

double EFIAPI sqrt (double X) C_NAME (sqrt);
double EFIAPI modf (double X, double *Whole) C_NAME (modf);
double EFIAPI frexp (double X, INT32 *Exponent) C_NAME (frexp);
double EFIAPI ldexp (double X, INT32 Exponent) C_NAME (ldexp);
double EFIAPI scalbn (double X, INT32 Exponent) C_NAME (scalbn);
C_LONG EFIAPI lround (double X) C_NAME (lround);
double EFIAPI nan (const CHAR8 *Tag) C_NAME (nan);
float EFIAPI sqrtf (float X) C_NAME (sqrtf);
float EFIAPI modff (float X, float *Whole) C_NAME (modff);
float EFIAPI frexpf (float X, INT32 *Exponent) C_NAME (frexpf);
float EFIAPI ldexpf (float X, INT32 Exponent) C_NAME (ldexpf);
float EFIAPI scalbnf (float X, INT32 Exponent) C_NAME (scalbnf);
C_LONG EFIAPI lroundf (float X) C_NAME (lroundf);
float EFIAPI nanf (const CHAR8 *Tag) C_NAME (nanf);

//
// The compilers' helpers (CompilerHelpers.cpp), under the names GCC and clang call; in the
// processor's convention, which on x86-64 passes 128-bit integers by address and returns them
// in XMM0, as both compilers do for these calls.
//
typedef unsigned __int128  UINT128;
typedef __int128           INT128;

UINT128 EFIAPI UnsignedDivide128 (UINT128 Numerator, UINT128 Divisor) C_NAME (__udivti3);
UINT128 EFIAPI UnsignedModulo128 (UINT128 Numerator, UINT128 Divisor) C_NAME (__umodti3);
INT128 EFIAPI  SignedDivide128 (INT128 Numerator, INT128 Divisor) C_NAME (__divti3);
INT128 EFIAPI  SignedModulo128 (INT128 Numerator, INT128 Divisor) C_NAME (__modti3);
INT128 EFIAPI  SignedMultiplyOverflow128 (INT128 First, INT128 Second, INT32 *Overflow) C_NAME (__muloti4);
double EFIAPI  UnsignedToDouble128 (UINT128 Value) C_NAME (__floatuntidf);
double EFIAPI  SignedToDouble128 (INT128 Value) C_NAME (__floattidf);
float EFIAPI   UnsignedToFloat128 (UINT128 Value) C_NAME (__floatuntisf);
float EFIAPI   SignedToFloat128 (INT128 Value) C_NAME (__floattisf);
UINT128 EFIAPI DoubleToUnsigned128 (double Value) C_NAME (__fixunsdfti);
INT128 EFIAPI  DoubleToSigned128 (double Value) C_NAME (__fixdfti);
UINT128 EFIAPI FloatToUnsigned128 (float Value) C_NAME (__fixunssfti);
INT128 EFIAPI  FloatToSigned128 (float Value) C_NAME (__fixsfti);
INT32 EFIAPI   PopCount32 (UINT32 Value) C_NAME (__popcountsi2);
INT32 EFIAPI   PopCount64 (UINT64 Value) C_NAME (__popcountdi2);
INT32 EFIAPI   PopCount128 (UINT128 Value) C_NAME (__popcountti2);
double EFIAPI  PowerInteger (double Base, INT32 Exponent) C_NAME (__powidf2);
float EFIAPI   PowerIntegerFloat (float Base, INT32 Exponent) C_NAME (__powisf2);

//
// Non-local jumps (Jump.cpp): setjmp and longjmp in assembly, into a buffer of 32 words (what
// each processor keeps across a call; jmp_buf in setjmp.h). On the host they are named
// CompanionSetJump and CompanionLongJump, beside the host's own.
//
#ifdef DLL_IMPORT_C_NAMES
#define JUMP_NAME(CName, HostName)  __asm__ (#CName)
#else
#define JUMP_NAME(CName, HostName)  __asm__ (#HostName)
#endif

constexpr UINTN  kJumpBufferWords = 32;

__attribute__ ((returns_twice)) INT32 EFIAPI SetJump (UINT64 *Buffer) JUMP_NAME (setjmp, CompanionSetJump);
[[noreturn]] VOID EFIAPI LongJump (UINT64 *Buffer, INT32 Value) JUMP_NAME (longjmp, CompanionLongJump);

//
// Signals (Signal.cpp): handlers that only raise calls; signal.h's numbers and markers.
//
typedef VOID (EFIAPI *SIGNAL_HANDLER)(INT32 Signal);

constexpr INT32  kSIGINT    = 2;
constexpr INT32  kSIGILL    = 4;
constexpr INT32  kSIGABRT   = 6;
constexpr INT32  kSIGFPE    = 8;
constexpr INT32  kSIGSEGV   = 11;
constexpr INT32  kSIGTERM   = 15;
constexpr INT32  kSignalLimit = 16;
inline const SIGNAL_HANDLER  kSignalDefault = (SIGNAL_HANDLER)0;
inline const SIGNAL_HANDLER  kSignalIgnore = (SIGNAL_HANDLER)1;
inline const SIGNAL_HANDLER  kSignalError = (SIGNAL_HANDLER)-1;

SIGNAL_HANDLER EFIAPI signal (INT32 Signal, SIGNAL_HANDLER Handler) C_NAME (signal);
INT32 EFIAPI          raise (INT32 Signal) C_NAME (raise);

//
// Formatted text (Format.cpp): the conversions and results stdio.h describes. The variable
// arguments come in the UEFI convention, on the host too; on AArch64 that is the processor's
// one convention, and in the gnu-efi build the ELF platform's, as every C name there.
//
#if defined (__aarch64__) || defined (DLL_IMPORT_ELF)
typedef __builtin_va_list VA_LIST;
#define VA_START(List, Last)  __builtin_va_start (List, Last)
#define VA_COPY(Copy, List)   __builtin_va_copy (Copy, List)
#define VA_END(List)          __builtin_va_end (List)
#else
typedef __builtin_ms_va_list VA_LIST;
#define VA_START(List, Last)  __builtin_ms_va_start (List, Last)
#define VA_COPY(Copy, List)   __builtin_ms_va_copy (Copy, List)
#define VA_END(List)          __builtin_ms_va_end (List)
#endif

constexpr INT64  kFormatMaxLength = 0x7FFFFFFF;   // INT_MAX: the longest text a result can give

INT32 EFIAPI snprintf (CHAR8 *Buffer, size_t Size, const CHAR8 *Format, ...) C_NAME (snprintf);
INT32 EFIAPI vsnprintf (CHAR8 *Buffer, size_t Size, const CHAR8 *Format, VA_LIST Arguments) C_NAME (vsnprintf);
INT32 EFIAPI sprintf (CHAR8 *Buffer, const CHAR8 *Format, ...) C_NAME (sprintf);
INT32 EFIAPI vsprintf (CHAR8 *Buffer, const CHAR8 *Format, VA_LIST Arguments) C_NAME (vsprintf);

// Formatted input from a string (Scan.cpp): the conversions and results stdio.h describes.
INT32 EFIAPI sscanf (const CHAR8 *Input, const CHAR8 *Format, ...) C_NAME (sscanf);
INT32 EFIAPI vsscanf (const CHAR8 *Input, const CHAR8 *Format, VA_LIST Arguments) C_NAME (vsscanf);

//
// Where the engine puts text: Size bytes of room at Buffer, of which Used are taken, and every
// byte produced counted in Length. A full buffer is emptied by Flush, or without one (a
// caller's buffer) keeps what it has while the rest is only counted.
//
struct FORMAT_SINK {
  CHAR8    *Buffer;
  UINTN    Size;
  UINTN    Used;
  UINTN    Length;
  VOID     (*Flush)(FORMAT_SINK *Sink);
};

// The format's text into Sink; FALSE at a conversion it refuses, after the text before it.
BOOLEAN
FormatText (
  FORMAT_SINK  *Sink,
  const CHAR8  *Format,
  VA_LIST      *Arguments
  );

//
// The console (Console.cpp): that of the system table DllImportConstructor was given, which it
// records here with the image's handle. DllImportPrint, failed asserts and the standard streams
// write to it: UTF-8 decoded to UCS-2 (a byte that starts no valid sequence taken as Latin-1,
// a character beyond UCS-2 as U+FFFD), '\n' as CR LF. The standard input is ConIn, a line at a
// time, echoed as it is typed.
//
extern EFI_SYSTEM_TABLE  *gSystemTable;
extern EFI_HANDLE        gImageHandle;

INT32 EFIAPI Print (const CHAR8 *Format, ...) C_NAME (DllImportPrint);

// Which output a console descriptor writes to.
enum CONSOLE_OUTPUT {
  ConsoleOut,
  ConsoleErr
};

// Count bytes to the console output; FALSE (nothing more written) when it is missing or fails.
BOOLEAN
ConsoleWrite (
  CONSOLE_OUTPUT  Output,
  const UINT8     *Bytes,
  UINTN           Count
  );

// Up to Count bytes of the line typed on ConIn: 0 at end of file (no ConIn, or Ctrl-D at the
// start of a line), -1 when the console fails.
INT64
ConsoleRead (
  UINT8  *Bytes,
  UINTN  Count
  );

//
// File descriptors (Files.cpp): 0, 1 and 2 are the console's; the others are files on the
// volume the image was loaded from, through its Simple File System. errno as POSIX gives it.
//
typedef INT64 off_t;

constexpr INT32  kOpenReadOnly  = 0x000;      // O_RDONLY and the rest, as fcntl.h has them
constexpr INT32  kOpenWriteOnly = 0x001;
constexpr INT32  kOpenReadWrite = 0x002;
constexpr INT32  kOpenAccess    = 0x003;
constexpr INT32  kOpenCreate    = 0x040;
constexpr INT32  kOpenExclusive = 0x080;
constexpr INT32  kOpenTruncate  = 0x200;
constexpr INT32  kOpenAppend    = 0x400;
constexpr INT32  kSeekSet       = 0;
constexpr INT32  kSeekCurrent   = 1;
constexpr INT32  kSeekEnd       = 2;
constexpr INT32  kMaxDescriptors = 32;
constexpr UINTN  kPathChars      = 260;       // the longest path, terminator included
constexpr UINTN  kTmpNameBytes   = 16;        // L_tmpnam
constexpr INT32  kTmpNames       = 99999;     // TMP_MAX

INT32 EFIAPI   open (const CHAR8 *Path, INT32 Flags, ...) C_NAME (open);
INT64 EFIAPI   read (INT32 Descriptor, VOID *Buffer, size_t Count) C_NAME (read);
INT64 EFIAPI   write (INT32 Descriptor, const VOID *Buffer, size_t Count) C_NAME (write);
off_t EFIAPI   lseek (INT32 Descriptor, off_t Offset, INT32 Whence) C_NAME (lseek);
INT32 EFIAPI   close (INT32 Descriptor) C_NAME (close);
INT32 EFIAPI   unlink (const CHAR8 *Path) C_NAME (unlink);
INT32 EFIAPI   remove (const CHAR8 *Path) C_NAME (remove);
INT32 EFIAPI   rename (const CHAR8 *From, const CHAR8 *To) C_NAME (rename);
CHAR8 *EFIAPI  tmpnam (CHAR8 *Name) C_NAME (tmpnam);
INT32 EFIAPI   system (const CHAR8 *Command) C_NAME (system);

// Marks an open file descriptor to be deleted, not kept, when it is closed (tmpfile).
VOID
DeleteOnClose (
  INT32  Descriptor
  );

// Whether Descriptor is open; whether it is the console's input (reading it waits for keys).
BOOLEAN
IsOpen (
  INT32  Descriptor
  );

BOOLEAN
IsConsoleInput (
  INT32  Descriptor
  );

// Closes every file descriptor (the console's stay open).
VOID
CloseFileDescriptors (
  VOID
  );

//
// Streams (Stdio.cpp) over the descriptors: stdin line by line from the console, stdout
// line-buffered, stderr unbuffered, files fully buffered.
//
struct STREAM;
typedef STREAM FILE;

constexpr INT32  kEof             = -1;
constexpr INT32  kFullyBuffered   = 0;         // _IOFBF, _IOLBF, _IONBF
constexpr INT32  kLineBuffered    = 1;
constexpr INT32  kUnbuffered      = 2;
constexpr INT32  kMaxStreams      = 32;        // FOPEN_MAX, the standard three included

extern FILE  *stdin C_NAME (stdin);
extern FILE  *stdout C_NAME (stdout);
extern FILE  *stderr C_NAME (stderr);

FILE *EFIAPI  fopen (const CHAR8 *Path, const CHAR8 *Mode) C_NAME (fopen);
FILE *EFIAPI  freopen (const CHAR8 *Path, const CHAR8 *Mode, FILE *Stream) C_NAME (freopen);
FILE *EFIAPI  tmpfile (VOID) C_NAME (tmpfile);
INT32 EFIAPI  fclose (FILE *Stream) C_NAME (fclose);
INT32 EFIAPI  fflush (FILE *Stream) C_NAME (fflush);
INT32 EFIAPI  setvbuf (FILE *Stream, CHAR8 *Buffer, INT32 Mode, size_t Size) C_NAME (setvbuf);
VOID EFIAPI   setbuf (FILE *Stream, CHAR8 *Buffer) C_NAME (setbuf);
size_t EFIAPI fread (VOID *Buffer, size_t Size, size_t Count, FILE *Stream) C_NAME (fread);
size_t EFIAPI fwrite (const VOID *Buffer, size_t Size, size_t Count, FILE *Stream) C_NAME (fwrite);
INT32 EFIAPI  fgetc (FILE *Stream) C_NAME (fgetc);
INT32 EFIAPI  getc (FILE *Stream) C_NAME (getc);
INT32 EFIAPI  getchar (VOID) C_NAME (getchar);
INT32 EFIAPI  ungetc (INT32 Byte, FILE *Stream) C_NAME (ungetc);
CHAR8 *EFIAPI fgets (CHAR8 *Buffer, INT32 Size, FILE *Stream) C_NAME (fgets);
INT32 EFIAPI  fputc (INT32 Byte, FILE *Stream) C_NAME (fputc);
INT32 EFIAPI  putc (INT32 Byte, FILE *Stream) C_NAME (putc);
INT32 EFIAPI  putchar (INT32 Byte) C_NAME (putchar);
INT32 EFIAPI  fputs (const CHAR8 *Text, FILE *Stream) C_NAME (fputs);
INT32 EFIAPI  puts (const CHAR8 *Text) C_NAME (puts);
INT32 EFIAPI  fseek (FILE *Stream, C_LONG Offset, INT32 Whence) C_NAME (fseek);
INT32 EFIAPI  fseeko (FILE *Stream, off_t Offset, INT32 Whence) C_NAME (fseeko);
C_LONG EFIAPI ftell (FILE *Stream) C_NAME (ftell);
off_t EFIAPI  ftello (FILE *Stream) C_NAME (ftello);
VOID EFIAPI   rewind (FILE *Stream) C_NAME (rewind);
INT32 EFIAPI  fgetpos (FILE *Stream, off_t *Position) C_NAME (fgetpos);
INT32 EFIAPI  fsetpos (FILE *Stream, const off_t *Position) C_NAME (fsetpos);
INT32 EFIAPI  feof (FILE *Stream) C_NAME (feof);
INT32 EFIAPI  ferror (FILE *Stream) C_NAME (ferror);
VOID EFIAPI   clearerr (FILE *Stream) C_NAME (clearerr);
INT32 EFIAPI  fileno (FILE *Stream) C_NAME (fileno);
INT32 EFIAPI  printf (const CHAR8 *Format, ...) C_NAME (printf);
INT32 EFIAPI  vprintf (const CHAR8 *Format, VA_LIST Arguments) C_NAME (vprintf);
INT32 EFIAPI  fprintf (FILE *Stream, const CHAR8 *Format, ...) C_NAME (fprintf);
INT32 EFIAPI  vfprintf (FILE *Stream, const CHAR8 *Format, VA_LIST Arguments) C_NAME (vfprintf);

// Flushes every stream, then closes every file stream and file descriptor (Flush TRUE); or
// closes them without writing what is buffered (FALSE). The console's streams stay open.
VOID
CloseStreams (
  BOOLEAN  Flush
  );

//
// Leaving the image (Exit.cpp): exit runs the atexit handlers (last registered first), closes
// the streams and releases the imports, then leaves through the boot services' Exit; _Exit skips
// the handlers and what is buffered. Status 0 leaves with EFI_SUCCESS, 1 (EXIT_FAILURE) with
// EFI_ABORTED, any other with the error 0xC000000000000000 | (UINT32)Status.
//
typedef VOID (EFIAPI *EXIT_HANDLER)(VOID);

constexpr UINTN  kExitHandlers = 32;

INT32 EFIAPI             atexit (EXIT_HANDLER Handler) C_NAME (atexit);
[[noreturn]] VOID EFIAPI exit (INT32 Status) C_NAME (exit);
[[noreturn]] VOID EFIAPI _Exit (INT32 Status) C_NAME (_Exit);

EFI_STATUS
ExitStatus (
  INT32  Status
  );

// The atexit handlers, last registered first, each once.
VOID
RunExitHandlers (
  VOID
  );

// What DllImportDestructor, DllImportRunImage and DllImportPrint call (Console.cpp), NULL until
// a stream is written or a file opened, or a handler registered: an importer that uses neither
// links neither. gFlushOutput writes what stdout holds.
extern VOID  (*gCloseStreams)(BOOLEAN Flush);
extern VOID  (*gFlushOutput)(VOID);
extern VOID  (*gRunExitHandlers)(VOID);

// What releases the imports (set by DllImportConstructor, Console.cpp); NULL when nothing is to
// be released.
extern EFI_STATUS  (*gReleaseImports)(EFI_HANDLE ImageHandle);

[[noreturn]] VOID EFIAPI AssertFailed (const CHAR8 *File, INT32 Line, const CHAR8 *Expression) C_NAME (__libcDLL_assert);
} // namespace Companion
