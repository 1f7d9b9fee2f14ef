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

   Streams, from the import library too, once DllImportConstructor has been called (before it
   there is no console and no volume: output fails, fopen returns NULL). stdin reads the
   console's keys a line at a time, echoed as they are typed, backspace taking one back and
   Enter giving '\n'; end of file without a ConIn, or at Ctrl-D at the start of a line. stdout
   (ConOut, line-buffered) and stderr (StdErr, unbuffered) take UTF-8, shown as UCS-2 (a byte
   that starts no valid sequence as Latin-1, a character beyond UCS-2 as U+FFFD), '\n' as
   CR LF. Input from the console first writes what every line-buffered stream holds.

   fopen opens files on the volume the image was loaded from, with '/' or '\' between names,
   every path from the volume's root (there is no working directory); modes r w a with + b and
   x. File streams are fully buffered (4 KiB). A failed write marks the stream (ferror) and
   drops what it held, so nothing of a failed call reaches the file later; fclose and exit
   write what is buffered. freopen with a path reopens the same FILE; without one it changes
   only the access, within what the file was opened for. tmpfile's file is deleted when it is
   closed (also by exit and DllImportDestructor), tmpnam names /tmpNNNNN.tmp files that do not
   exist yet; rename moves a file within the volume, replacing a file (not a directory) at the
   new path; remove deletes a file or an empty directory. _IONBF writes at once, reads stay
   buffered. At most FOPEN_MAX streams and 29 files are open at once (EMFILE). ftell past
   LONG_MAX (2 GiB where long is 32-bit) is EOVERFLOW; fseeko and ftello take every position.
   errno as fcntl.h says.

   libcDLL's stubs, which the C names above no longer reach (the self-test calls them through
   DllImportAddress): fopen returns NULL; fclose, fread and fwrite return 0; printf returns 0
   and writes nothing; sscanf returns 0 and assigns nothing; errno is left as it is. */
#pragma once

#include <sys/types.h>

#define EOF       (-1)
#ifndef SEEK_SET
#define SEEK_SET  0
#define SEEK_CUR  1
#define SEEK_END  2
#endif
#define BUFSIZ    512
#define FOPEN_MAX 32
#define FILENAME_MAX 260
#define L_tmpnam  16
#define TMP_MAX   99999
#define _IOFBF    0
#define _IOLBF    1
#define _IONBF    2

__LIBCDLL_BEGIN
typedef struct __libcDLL_file FILE;
typedef long long fpos_t;

extern FILE *stdin;
extern FILE *stdout;
extern FILE *stderr;
#define stdin   stdin
#define stdout  stdout
#define stderr  stderr

__LIBCDLL_API FILE *fopen (const char *__restrict path, const char *__restrict mode);
__LIBCDLL_API FILE *freopen (const char *__restrict path, const char *__restrict mode, FILE *__restrict stream);
__LIBCDLL_API FILE *tmpfile (void);
__LIBCDLL_API char *tmpnam (char *name);
__LIBCDLL_API int fclose (FILE *stream);
__LIBCDLL_API int fflush (FILE *stream);
__LIBCDLL_API int setvbuf (FILE *__restrict stream, char *__restrict buffer, int mode, size_t size);
__LIBCDLL_API void setbuf (FILE *__restrict stream, char *__restrict buffer);
__LIBCDLL_API size_t fread (void *__restrict buffer, size_t size, size_t count, FILE *__restrict stream);
__LIBCDLL_API size_t fwrite (const void *__restrict buffer, size_t size, size_t count, FILE *__restrict stream);
__LIBCDLL_API int fgetc (FILE *stream);
__LIBCDLL_API int getc (FILE *stream);
__LIBCDLL_API int getchar (void);
__LIBCDLL_API int ungetc (int byte, FILE *stream);
__LIBCDLL_API char *fgets (char *__restrict buffer, int size, FILE *__restrict stream);
__LIBCDLL_API int fputc (int byte, FILE *stream);
__LIBCDLL_API int putc (int byte, FILE *stream);
__LIBCDLL_API int putchar (int byte);
__LIBCDLL_API int fputs (const char *__restrict text, FILE *__restrict stream);
__LIBCDLL_API int puts (const char *text);
__LIBCDLL_API int fseek (FILE *stream, long offset, int whence);
__LIBCDLL_API long ftell (FILE *stream);
__LIBCDLL_API int fseeko (FILE *stream, long long offset, int whence);
__LIBCDLL_API long long ftello (FILE *stream);
__LIBCDLL_API void rewind (FILE *stream);
__LIBCDLL_API int fgetpos (FILE *__restrict stream, fpos_t *__restrict position);
__LIBCDLL_API int fsetpos (FILE *stream, const fpos_t *position);
__LIBCDLL_API int feof (FILE *stream);
__LIBCDLL_API int ferror (FILE *stream);
__LIBCDLL_API void clearerr (FILE *stream);
__LIBCDLL_API int fileno (FILE *stream);
__LIBCDLL_API int remove (const char *path);
__LIBCDLL_API int rename (const char *from, const char *to);
__LIBCDLL_API int printf (const char *__restrict format, ...) __LIBCDLL_PRINTF (1, 2);
__LIBCDLL_API int vprintf (const char *__restrict format, __builtin_va_list arguments) __LIBCDLL_PRINTF (1, 0);
__LIBCDLL_API int fprintf (FILE *__restrict stream, const char *__restrict format, ...) __LIBCDLL_PRINTF (2, 3);
__LIBCDLL_API int vfprintf (FILE *__restrict stream, const char *__restrict format, __builtin_va_list arguments) __LIBCDLL_PRINTF (2, 0);
__LIBCDLL_API int sscanf (const char *__restrict input, const char *__restrict format, ...) __LIBCDLL_SCANF (2, 3);
__LIBCDLL_API int vsscanf (const char *__restrict input, const char *__restrict format, __builtin_va_list arguments) __LIBCDLL_SCANF (2, 0);

__LIBCDLL_API int snprintf (char *__restrict buffer, size_t size, const char *__restrict format, ...) __LIBCDLL_PRINTF (3, 4);
__LIBCDLL_API int vsnprintf (char *__restrict buffer, size_t size, const char *__restrict format, __builtin_va_list arguments) __LIBCDLL_PRINTF (3, 0);
__LIBCDLL_API int sprintf (char *__restrict buffer, const char *__restrict format, ...) __LIBCDLL_PRINTF (2, 3);
__LIBCDLL_API int vsprintf (char *__restrict buffer, const char *__restrict format, __builtin_va_list arguments) __LIBCDLL_PRINTF (2, 0);
__LIBCDLL_END

__LIBCDLL_ASSERT (sizeof (long) == __LIBCDLL_LONG_BYTES, "snprintf reads %ld as the long of this target: 32-bit, as every UEFI x64 compiler has it, or 64-bit for ELF objects");
