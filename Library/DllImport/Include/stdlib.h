/* Heap (firmware pool), sorting, searching, numbers, and stubs.

   malloc and realloc take one pool block (EfiBootServicesData) per call, with a 16-byte header
   in front of the address they return; the pool's blocks are 8-byte aligned, and so is every
   address returned: do not assume 16. realloc always moves the block. On failure both return
   NULL and leave errno alone (a failed realloc leaves the old block intact). Every block,
   gmtime's records included, is the caller's until it is passed to free or realloc. A request
   over 2^63 - 1 bytes, header included, gets NULL without asking the pool, and qsort of an
   array over 2^63 - 1 bytes does nothing. The heap and qsort may be called at TPL_NOTIFY or
   below, the pool's limit. qsort and bsearch call their comparison in the UEFI convention
   (the default one of UEFI compilers; in an ELF object, the platform's, as sys/types.h says).

   calloc, abs, labs, llabs, bsearch, rand and srand come from the import library. calloc
   refuses (NULL, errno alone) a count times size that does not fit in size_t, and otherwise
   takes a malloc block and clears it. rand is a 64-bit linear congruential sequence, its top 31
   bits from 0 to RAND_MAX, one state for every caller: not for secrets.

   strtol, strtoul, strtoll, strtoull, atoi, atol and atoll come from the import library too, as
   C has them: C's white space (space, \t \n \v \f \r) before an optional sign, bases 0 and 2
   to 36 (0x or 0X for 16, a leading 0 for 8 under base 0), the end pointer always written (to
   the text itself when there is no digit), and a value past the type (long as this target has
   it) clamped to its limit with errno set to ERANGE; a base outside those gives 0 and EINVAL. errno is
   written only then, so a conversion that succeeds works before DllImportConstructor too. The
   driver's strtol and strtoul (0, the end pointer not written) stay in its table, reached
   through DllImportAddress.

   strtod, strtof and atof are correctly rounded (to nearest, ties to even) for any length of
   text: decimal, hexadecimal (0x, digits, p and a binary exponent), inf, infinity, nan and
   nan(letters, digits and _, a number there the payload), in either case. They set ERANGE on
   overflow (HUGE_VAL) and on an inexact result below the smallest normal number.

   exit, _Exit, atexit and system, from the import library too. exit runs the atexit handlers
   (up to 32, the last registered first), writes what the streams hold and closes every file,
   releases libcDLL's names and leaves the image through the boot services' Exit: status 0
   (EXIT_SUCCESS) as EFI_SUCCESS, 1 (EXIT_FAILURE) as EFI_ABORTED, any other as the error
   0xC000000000000000 | (unsigned) status. _Exit does the same without the handlers and without
   writing what is buffered. Both need DllImportConstructor first (its image handle); without
   it they stop on a trap. An image returning from the Main of DllImportRunImage runs the
   handlers as well. system (NULL) is 0, there being no command processor; any command gives -1
   and errno ENOSYS. */
#pragma once

#include <sys/types.h>

#define EXIT_SUCCESS  0
#define EXIT_FAILURE  1
#define RAND_MAX      0x7FFFFFFF

__LIBCDLL_BEGIN
typedef int (__LIBCDLL_API *__compar_fn_t)(const void *, const void *);

__LIBCDLL_API void *malloc (size_t size);
__LIBCDLL_API void *realloc (void *block, size_t size);
__LIBCDLL_API void free (void *block);
__LIBCDLL_API void qsort (void *base, size_t count, size_t size, __compar_fn_t compare);

__LIBCDLL_API void *calloc (size_t count, size_t size);
__LIBCDLL_API int abs (int value);
__LIBCDLL_API long labs (long value);
__LIBCDLL_API long long llabs (long long value);
__LIBCDLL_API void *bsearch (const void *key, const void *base, size_t count, size_t size, __compar_fn_t compare);
__LIBCDLL_API int rand (void);
__LIBCDLL_API void srand (unsigned int seed);
__LIBCDLL_API long strtol (const char *__restrict text, char **__restrict end, int base);
__LIBCDLL_API unsigned long strtoul (const char *__restrict text, char **__restrict end, int base);
__LIBCDLL_API long long strtoll (const char *__restrict text, char **__restrict end, int base);
__LIBCDLL_API unsigned long long strtoull (const char *__restrict text, char **__restrict end, int base);
__LIBCDLL_API int atoi (const char *text);
__LIBCDLL_API long atol (const char *text);
__LIBCDLL_API long long atoll (const char *text);
__LIBCDLL_API double strtod (const char *__restrict text, char **__restrict end);
__LIBCDLL_API float strtof (const char *__restrict text, char **__restrict end);
__LIBCDLL_API double atof (const char *text);

/* Stubs. getenv and secure_getenv return NULL for every name.

   abort does not end the image: it sets errno to EINVAL and returns -1 to its caller, which
   carries on (this declaration, the one portable code writes itself, drops the -1; call it
   through int (*)(void) to see it). It is never declared noreturn: a caller compiled for an
   abort that does not return puts nothing after the call, and would run off the end of its own
   code when this one returns. For the same reason importers are compiled with -ffreestanding
   (or -fno-builtin-abort), which libcDLL::DllImport carries: otherwise GCC and clang take abort
   for the hosted C library's, which never returns, whatever this declaration says. */
__LIBCDLL_API char *getenv (const char *name);
__LIBCDLL_API char *secure_getenv (const char *name);
__LIBCDLL_API void abort (void);

__LIBCDLL_API int atexit (void (__LIBCDLL_API *handler) (void));
__LIBCDLL_API __attribute__ ((__noreturn__)) void exit (int status);
__LIBCDLL_API __attribute__ ((__noreturn__)) void _Exit (int status);
__LIBCDLL_API int system (const char *command);
__LIBCDLL_END

__LIBCDLL_ASSERT (sizeof (long) == __LIBCDLL_LONG_BYTES, "labs was built for the long of this target: 32-bit, as every UEFI x64 compiler has it, or 64-bit for ELF objects");
