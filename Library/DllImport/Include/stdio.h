/* Formatted text into memory, from the import library: snprintf, vsnprintf, sprintf and
   vsprintf, which work at any time. Conversions d i u o x X c s p %, and f F e E g G a A for
   double, with the flags - + space # 0, a width and a precision (numbers or *), and the length
   modifiers hh h l ll z j t, and L (l is the width of long; long double is double). A double's
   digits are those of its exact binary value, rounded to nearest with exact ties to even, as
   glibc prints them; inf and nan (-nan with the sign bit) in place of the digits. The output is
   always terminated when size is above 0; the result is the length the whole text has,
   terminator not counted, even when size cut it short (C99). %s of NULL prints (null), %p of
   NULL (nil), and any other pointer as 0x and lower-case hex digits. A conversion not listed
   (%n, %lc, %ls and the like) is refused: the result is -1, and the buffer holds the text
   before it, terminated. So is a text longer than INT_MAX.

   sscanf and vsscanf, from the import library too, read d i u o x X p c s [ (with ^ and
   ranges) n e E f F g G a A, with * and a width, and the lengths hh h l ll z j t L (l is
   long for integers and double for e f g a; L is double, as long double is). White space
   in the format matches any amount of it in the input, C's white space (space, \t \n \v \f
   \r). The result is the count of fields stored, or EOF when the input ends before anything
   was stored. Integers clamp at 64 bits, as strtoll and strtoull do, and are cut to the size
   stored; floating-point fields are read as strtod reads them. Where C leaves the choice the
   results are glibc's (a 0x without a digit is 0; a float's field takes an e or p without
   digits; %5c stores what there is of the five).

   libcDLL's stubs, which read none of their arguments: fopen returns NULL (no file is ever
   opened); fclose, fread and fwrite return 0 (the counts of fread and fwrite are 64-bit zeros);
   printf returns 0 and writes nothing anywhere (DllImportPrint in DllImport.h writes to the
   console). errno is left as it is. The driver's sscanf (0, nothing assigned) stays in its
   table, reached through DllImportAddress. */
#pragma once

#include <sys/types.h>

#define EOF       (-1)
#define SEEK_SET  0
#define SEEK_CUR  1
#define SEEK_END  2
#define BUFSIZ    512

__LIBCDLL_BEGIN
typedef struct __libcDLL_file FILE;

__LIBCDLL_API FILE *fopen (const char *path, const char *mode);
__LIBCDLL_API int fclose (FILE *stream);
__LIBCDLL_API size_t fread (void *buffer, size_t size, size_t count, FILE *stream);
__LIBCDLL_API size_t fwrite (const void *buffer, size_t size, size_t count, FILE *stream);
__LIBCDLL_API int printf (const char *format, ...);
__LIBCDLL_API int sscanf (const char *__restrict input, const char *__restrict format, ...) __LIBCDLL_SCANF (2, 3);
__LIBCDLL_API int vsscanf (const char *__restrict input, const char *__restrict format, __builtin_va_list arguments) __LIBCDLL_SCANF (2, 0);

__LIBCDLL_API int snprintf (char *__restrict buffer, size_t size, const char *__restrict format, ...) __LIBCDLL_PRINTF (3, 4);
__LIBCDLL_API int vsnprintf (char *__restrict buffer, size_t size, const char *__restrict format, __builtin_va_list arguments) __LIBCDLL_PRINTF (3, 0);
__LIBCDLL_API int sprintf (char *__restrict buffer, const char *__restrict format, ...) __LIBCDLL_PRINTF (2, 3);
__LIBCDLL_API int vsprintf (char *__restrict buffer, const char *__restrict format, __builtin_va_list arguments) __LIBCDLL_PRINTF (2, 0);
__LIBCDLL_END

__LIBCDLL_ASSERT (sizeof (long) == __LIBCDLL_LONG_BYTES, "snprintf reads %ld as the long of this target: 32-bit, as every UEFI x64 compiler has it, or 64-bit for ELF objects");
