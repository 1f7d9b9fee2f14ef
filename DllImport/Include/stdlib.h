/* Heap (firmware pool), sorting, and stubs. */
#pragma once

#include <sys/types.h>

__LIBCDLL_BEGIN
typedef int (__LIBCDLL_API *__compar_fn_t)(const void *, const void *);

__LIBCDLL_API void *malloc (size_t size);
__LIBCDLL_API void *realloc (void *block, size_t size);
__LIBCDLL_API void free (void *block);
__LIBCDLL_API void qsort (void *base, size_t count, size_t size, __compar_fn_t compare);

/* Stubs. strtol and strtoul return 64-bit values (long is 64-bit in libcDLL's build). abort
   does not end the image: it sets errno to EINVAL and returns -1 to its caller. */
__LIBCDLL_API char *getenv (const char *name);
__LIBCDLL_API char *secure_getenv (const char *name);
__LIBCDLL_API long long strtol (const char *text, char **end, int base);
__LIBCDLL_API unsigned long long strtoul (const char *text, char **end, int base);
__LIBCDLL_API int abort (void);
__LIBCDLL_END
