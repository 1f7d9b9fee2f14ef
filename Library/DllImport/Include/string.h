/* Byte and string routines. strcmp compares bytes as signed, memcmp as unsigned. */
#pragma once

#include <sys/types.h>

__LIBCDLL_BEGIN
__LIBCDLL_API void *memset (void *destination, int value, size_t count);
__LIBCDLL_API int memcmp (const void *first, const void *second, size_t count);
__LIBCDLL_API int strcmp (const char *first, const char *second);
__LIBCDLL_API char *strchr (const char *string, int value);
__LIBCDLL_API char *strrchr (const char *string, int value);
__LIBCDLL_API size_t strspn (const char *string, const char *set);
__LIBCDLL_API size_t strcspn (const char *string, const char *set);
__LIBCDLL_API char *strerror (int error);   /* a stub: NULL for every number */
__LIBCDLL_END
