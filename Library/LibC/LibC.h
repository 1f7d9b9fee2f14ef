/** @file
  The C runtime routines this driver exports, with the widths importing images were built
  against: int is 32-bit; size_t, addresses and time_t are 64-bit.

  The routines live in namespace LibC so that a host build never interposes the host C library.
  Each is EFIAPI, because importing images call them through the export table.

  Every group of routines also lists the export rows it contributes, as ROW (Name, Routine); the
  export table gathers the lists below and sorts the rows by name.
**/
#pragma once

#include <Uefi.h>

//
// The import library builds the companion routines (Library/DllImport/Companion) with
// DLL_IMPORT_C_NAMES: there a declaration marked C_NAME (Name) carries the C name itself, so a
// companion routine is defined under its C name and a routine of this header marked so names
// the import, the thunk that jumps into the driver. In the driver and on the host the mark is
// empty, and every routine keeps the namespace's name.
//
#ifdef DLL_IMPORT_C_NAMES
#define C_NAME(Name)  __asm__ (#Name)
#else
#define C_NAME(Name)
#endif

namespace LibC {
typedef UINT64 size_t;
typedef INT64  time_t;

//
// Broken-down time, 56 bytes.
//
struct tm {
  INT32          tm_sec;
  INT32          tm_min;
  INT32          tm_hour;
  INT32          tm_mday;    // 1-based
  INT32          tm_mon;     // 0 = January
  INT32          tm_year;    // years since 1900
  INT32          tm_wday;    // 0 = Sunday
  INT32          tm_yday;    // 0-based
  INT32          tm_isdst;
  INT64          tm_gmtoff;
  const CHAR8    *tm_zone;
};

struct timeval {
  INT64    tv_sec;
  INT64    tv_usec;
};

static_assert (sizeof (tm) == 56 && __builtin_offsetof (tm, tm_gmtoff) == 40, "tm layout");
static_assert (sizeof (timeval) == 16, "timeval layout");

typedef INT32 (EFIAPI *COMPARE_FUNCTION)(const VOID *Left, const VOID *Right);

// The most bytes an object may span (PTRDIFF_MAX): no larger block or array can exist.
constexpr size_t kLargestObject = 0x7FFFFFFFFFFFFFFFULL;

// Error numbers (not the host's: these are the ones importing images were built against).
constexpr INT32 kEINVAL       = 22;
constexpr INT32 kEAFNOSUPPORT = 47;

//
// Error cell and stubs (Stubs.cpp). A stub whose C result is a narrower integer is declared
// 64-bit wide here, so that its 0 reads as 0 at whatever width the caller uses.
//
extern INT32 gErrno;                  // the error cell behind __errno_location

INT32 *EFIAPI ErrnoLocation (VOID) C_NAME (__errno_location);
INT32 EFIAPI  FailingStub (VOID);                                        // abort, stat
INTN EFIAPI   fclose (VOID *Stream);
VOID *EFIAPI  fopen (const CHAR8 *Path, const CHAR8 *Mode);
size_t EFIAPI fread (VOID *Buffer, size_t Size, size_t Count, VOID *Stream);
size_t EFIAPI fwrite (const VOID *Buffer, size_t Size, size_t Count, VOID *Stream);
CHAR8 *EFIAPI getenv (const CHAR8 *Name);
CHAR8 *EFIAPI secure_getenv (const CHAR8 *Name);
UINTN EFIAPI  getuid (VOID);
UINTN EFIAPI  geteuid (VOID);
UINTN EFIAPI  getgid (VOID);
UINTN EFIAPI  getegid (VOID);
UINTN EFIAPI  getpid (VOID);
INTN EFIAPI   printf (const CHAR8 *Format, ...);
INTN EFIAPI   sscanf (const CHAR8 *Input, const CHAR8 *Format, ...);
CHAR8 *EFIAPI strerror (INT32 Error);
INTN EFIAPI   strtol (const CHAR8 *Text, CHAR8 **End, INT32 Base);
UINTN EFIAPI  strtoul (const CHAR8 *Text, CHAR8 **End, INT32 Base);

#define LIBC_STUB_EXPORTS(ROW)                                                   \
  ROW (__errno_location, ErrnoLocation)                                          \
  ROW (abort, FailingStub)                                                       \
  ROW (stat, FailingStub)                                                        \
  ROW (fclose, fclose) ROW (fopen, fopen) ROW (fread, fread) ROW (fwrite, fwrite) \
  ROW (getenv, getenv) ROW (secure_getenv, secure_getenv)                        \
  ROW (getuid, getuid) ROW (geteuid, geteuid) ROW (getgid, getgid)               \
  ROW (getegid, getegid) ROW (getpid, getpid)                                    \
  ROW (printf, printf) ROW (sscanf, sscanf) ROW (strerror, strerror)             \
  ROW (strtol, strtol) ROW (strtoul, strtoul)

//
// Heap over the firmware pool (Heap.cpp).
//
VOID *EFIAPI malloc (size_t Size) C_NAME (malloc);
VOID *EFIAPI realloc (VOID *Block, size_t Size);
VOID EFIAPI  free (VOID *Block) C_NAME (free);

#define LIBC_HEAP_EXPORTS(ROW)  ROW (free, free) ROW (malloc, malloc) ROW (realloc, realloc)

//
// Memory and string routines (String.cpp).
//
VOID *EFIAPI  memset (VOID *Destination, INT32 Value, size_t Count) C_NAME (memset);
INT32 EFIAPI  memcmp (const VOID *First, const VOID *Second, size_t Count);
INT32 EFIAPI  strcmp (const CHAR8 *First, const CHAR8 *Second);
CHAR8 *EFIAPI strchr (const CHAR8 *String, INT32 Value);
CHAR8 *EFIAPI strrchr (const CHAR8 *String, INT32 Value);
size_t EFIAPI strspn (const CHAR8 *String, const CHAR8 *Set);
size_t EFIAPI strcspn (const CHAR8 *String, const CHAR8 *Set);
INT32 EFIAPI  strncasecmp (const CHAR8 *First, const CHAR8 *Second, size_t Count);

#define LIBC_STRING_EXPORTS(ROW)                                       \
  ROW (memcmp, memcmp) ROW (memset, memset) ROW (strchr, strchr)       \
  ROW (strcmp, strcmp) ROW (strcspn, strcspn) ROW (strncasecmp, strncasecmp) \
  ROW (strrchr, strrchr) ROW (strspn, strspn)

//
// Character classes (CType.cpp).
//
INT32 EFIAPI isalnum (INT32 C);
INT32 EFIAPI isdigit (INT32 C);
INT32 EFIAPI isspace (INT32 C);
INT32 EFIAPI isupper (INT32 C);
INT32 EFIAPI isxdigit (INT32 C);
INT32 EFIAPI tolower (INT32 C);

#define LIBC_CTYPE_EXPORTS(ROW)                                       \
  ROW (isalnum, isalnum) ROW (isdigit, isdigit) ROW (isspace, isspace) \
  ROW (isupper, isupper) ROW (isxdigit, isxdigit) ROW (tolower, tolower)

//
// Calendar time (Time.cpp).
//
time_t EFIAPI time (time_t *Result);
INT32 EFIAPI  gettimeofday (timeval *Value, VOID *TimeZone);
tm *EFIAPI    gmtime (const time_t *Time) C_NAME (gmtime);

#define LIBC_TIME_EXPORTS(ROW)  ROW (gettimeofday, gettimeofday) ROW (gmtime, gmtime) ROW (time, time)

//
// Address text parsing (Inet.cpp).
//
constexpr INT32 kAF_INET  = 2;
constexpr INT32 kAF_INET6 = 24;

INT32 EFIAPI inet_pton (INT32 Family, const CHAR8 *Text, VOID *Address);

#define LIBC_INET_EXPORTS(ROW)  ROW (inet_pton, inet_pton)

//
// Sorting (Sort.cpp).
//
VOID EFIAPI qsort (VOID *Base, size_t Count, size_t Size, COMPARE_FUNCTION Compare);

#define LIBC_SORT_EXPORTS(ROW)  ROW (qsort, qsort)
} // namespace LibC

//
// Every row the driver exports, in any order: the export table sorts them.
//
#define LIBC_EXPORTS(ROW) \
  LIBC_STUB_EXPORTS (ROW) \
  LIBC_HEAP_EXPORTS (ROW) \
  LIBC_STRING_EXPORTS (ROW) \
  LIBC_CTYPE_EXPORTS (ROW) \
  LIBC_TIME_EXPORTS (ROW) \
  LIBC_INET_EXPORTS (ROW) \
  LIBC_SORT_EXPORTS (ROW)
