/* Byte and string routines. libcDLL's own (memset, memcmp, strcmp, strchr, strrchr, strspn,
   strcspn) are imports: they need DllImportConstructor first, which matters for the
   memset and memcmp calls compilers emit on their own. strcmp compares bytes as signed, memcmp
   as unsigned.

   The rest come from the import library itself (its companion routines) and work at any time,
   except strdup and strndup, which allocate from libcDLL's heap: memcpy and memmove (one and
   the same copy, safe for any overlap: the calls compilers emit for struct copies and copy
   loops go there), memchr, strlen, strnlen, strcpy, strncpy, strcat, strncat, strncmp (unsigned
   bytes, as C has it), strstr, strpbrk, strtok and strtok_r; strcoll and strxfrm of the C locale (strcmp's order,
   unsigned); strerror, the text of every number errno.h names ("Unknown error N" for others,
   in one buffer the next such call overwrites). strcasecmp and strncasecmp are in
   <strings.h>, which this header includes. */
#pragma once

#include <sys/types.h>
#include <strings.h>

__LIBCDLL_BEGIN
__LIBCDLL_API void *memset (void *destination, int value, size_t count);
__LIBCDLL_API int memcmp (const void *first, const void *second, size_t count);
__LIBCDLL_API int strcmp (const char *first, const char *second);
__LIBCDLL_API char *strchr (const char *string, int value);
__LIBCDLL_API char *strrchr (const char *string, int value);
__LIBCDLL_API size_t strspn (const char *string, const char *set);
__LIBCDLL_API size_t strcspn (const char *string, const char *set);

__LIBCDLL_API void *memcpy (void *__restrict destination, const void *__restrict source, size_t count);
__LIBCDLL_API void *memmove (void *destination, const void *source, size_t count);
__LIBCDLL_API void *memchr (const void *buffer, int value, size_t count);
__LIBCDLL_API size_t strlen (const char *string);
__LIBCDLL_API int strcoll (const char *first, const char *second);
__LIBCDLL_API size_t strxfrm (char *__restrict destination, const char *__restrict source, size_t size);
__LIBCDLL_API char *strerror (int error);
__LIBCDLL_API size_t strnlen (const char *string, size_t limit);
__LIBCDLL_API char *strcpy (char *__restrict destination, const char *__restrict source);
__LIBCDLL_API char *strncpy (char *__restrict destination, const char *__restrict source, size_t count);
__LIBCDLL_API char *strcat (char *__restrict destination, const char *__restrict source);
__LIBCDLL_API char *strncat (char *__restrict destination, const char *__restrict source, size_t count);
__LIBCDLL_API int strncmp (const char *first, const char *second, size_t count);
__LIBCDLL_API char *strstr (const char *string, const char *sought);
__LIBCDLL_API char *strpbrk (const char *string, const char *set);
__LIBCDLL_API char *strtok (char *__restrict string, const char *__restrict separators);
__LIBCDLL_API char *strtok_r (char *__restrict string, const char *__restrict separators, char **__restrict next);
__LIBCDLL_API char *strdup (const char *string);
__LIBCDLL_API char *strndup (const char *string, size_t limit);
__LIBCDLL_END
