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
  memset, gmtime and free), so only they need DllImportConstructor first; every other routine
  works at any time. Strings are compared as unsigned bytes, as C requires (libcDLL's own strcmp
  and strncasecmp take them signed), and case is ASCII case.
**/
#pragma once

#include <LibC.h>

namespace Companion {
using LibC::size_t;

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
INT32 EFIAPI labs (INT32 Value) C_NAME (labs);
INT64 EFIAPI llabs (INT64 Value) C_NAME (llabs);
VOID *EFIAPI bsearch (const VOID *Key, const VOID *Base, size_t Count, size_t Size, LibC::COMPARE_FUNCTION Compare) C_NAME (bsearch);
INT32 EFIAPI rand (VOID) C_NAME (rand);
VOID EFIAPI  srand (UINT32 Seed) C_NAME (srand);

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
// Calendar time (Time.cpp).
//
LibC::tm *EFIAPI gmtime_r (const LibC::time_t *Time, LibC::tm *Result) C_NAME (gmtime_r);

//
// Formatted text (Format.cpp): the conversions and results stdio.h describes. The variable
// arguments come in the UEFI convention, on the host too; on AArch64 that is the processor's
// one convention.
//
#if defined (__aarch64__)
typedef __builtin_va_list VA_LIST;
#define VA_START(List, Last)  __builtin_va_start (List, Last)
#define VA_END(List)          __builtin_va_end (List)
#else
typedef __builtin_ms_va_list VA_LIST;
#define VA_START(List, Last)  __builtin_ms_va_start (List, Last)
#define VA_END(List)          __builtin_ms_va_end (List)
#endif

constexpr INT64  kFormatMaxLength = 0x7FFFFFFF;   // INT_MAX: the longest text a result can give

INT32 EFIAPI snprintf (CHAR8 *Buffer, size_t Size, const CHAR8 *Format, ...) C_NAME (snprintf);
INT32 EFIAPI vsnprintf (CHAR8 *Buffer, size_t Size, const CHAR8 *Format, VA_LIST Arguments) C_NAME (vsnprintf);
INT32 EFIAPI sprintf (CHAR8 *Buffer, const CHAR8 *Format, ...) C_NAME (sprintf);
INT32 EFIAPI vsprintf (CHAR8 *Buffer, const CHAR8 *Format, VA_LIST Arguments) C_NAME (vsprintf);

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
// records here. DllImportPrint and failed asserts write to it.
//
extern EFI_SYSTEM_TABLE  *gSystemTable;

INT32 EFIAPI Print (const CHAR8 *Format, ...) C_NAME (DllImportPrint);

[[noreturn]] VOID EFIAPI AssertFailed (const CHAR8 *File, INT32 Line, const CHAR8 *Expression) C_NAME (__libcDLL_assert);
} // namespace Companion
