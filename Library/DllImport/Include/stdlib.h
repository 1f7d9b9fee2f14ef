/* Heap (firmware pool), sorting, and stubs.

   malloc and realloc take one pool block (EfiBootServicesData) per call, with a 16-byte header
   in front of the address they return; the pool's blocks are 8-byte aligned, and so is every
   address returned: do not assume 16. realloc always moves the block. On failure both return
   NULL and leave errno alone (a failed realloc leaves the old block intact). Every block,
   gmtime's records included, is the caller's until it is passed to free or realloc. A request
   over 2^63 - 1 bytes, header included, gets NULL without asking the pool, and qsort of an
   array over 2^63 - 1 bytes does nothing. The heap and qsort may be called at TPL_NOTIFY or
   below, the pool's limit. */
#pragma once

#include <sys/types.h>

__LIBCDLL_BEGIN
typedef int (__LIBCDLL_API *__compar_fn_t)(const void *, const void *);

__LIBCDLL_API void *malloc (size_t size);
__LIBCDLL_API void *realloc (void *block, size_t size);
__LIBCDLL_API void free (void *block);
__LIBCDLL_API void qsort (void *base, size_t count, size_t size, __compar_fn_t compare);

/* Stubs. getenv and secure_getenv return NULL for every name. strtol and strtoul return 0
   and never write the end pointer; their results are 64-bit (declared long long here, since
   long is 32-bit under some UEFI compilers). abort does not end the image: it sets errno to
   EINVAL and returns -1 to its caller, which carries on. */
__LIBCDLL_API char *getenv (const char *name);
__LIBCDLL_API char *secure_getenv (const char *name);
__LIBCDLL_API long long strtol (const char *text, char **end, int base);
__LIBCDLL_API unsigned long long strtoul (const char *text, char **end, int base);
__LIBCDLL_API int abort (void);
__LIBCDLL_END
