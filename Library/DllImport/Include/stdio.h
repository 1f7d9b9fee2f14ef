/* Stubs, which read none of their arguments: fopen returns NULL (no file is ever opened);
   fclose, fread and fwrite return 0 (the counts of fread and fwrite are 64-bit zeros); printf
   returns 0 and writes nothing anywhere; sscanf returns 0 and assigns nothing. printf and sscanf
   take their variable arguments in the UEFI calling convention. errno is left as it is. */
#pragma once

#include <sys/types.h>

__LIBCDLL_BEGIN
typedef struct __libcDLL_file FILE;

__LIBCDLL_API FILE *fopen (const char *path, const char *mode);
__LIBCDLL_API int fclose (FILE *stream);
__LIBCDLL_API size_t fread (void *buffer, size_t size, size_t count, FILE *stream);
__LIBCDLL_API size_t fwrite (const void *buffer, size_t size, size_t count, FILE *stream);
__LIBCDLL_API int printf (const char *format, ...);
__LIBCDLL_API int sscanf (const char *input, const char *format, ...);
__LIBCDLL_END
