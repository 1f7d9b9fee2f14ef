/* Stubs: no file is ever opened, printf writes nothing and sscanf assigns nothing. */
#pragma once

#include <sys/types.h>

__LIBCDLL_BEGIN
typedef struct __libcdll_file FILE;

__LIBCDLL_API FILE *fopen (const char *path, const char *mode);
__LIBCDLL_API int fclose (FILE *stream);
__LIBCDLL_API size_t fread (void *buffer, size_t size, size_t count, FILE *stream);
__LIBCDLL_API size_t fwrite (const void *buffer, size_t size, size_t count, FILE *stream);
__LIBCDLL_API int printf (const char *format, ...);
__LIBCDLL_API int sscanf (const char *input, const char *format, ...);
__LIBCDLL_END
