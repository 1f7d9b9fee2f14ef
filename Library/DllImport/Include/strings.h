/* Case-insensitive comparisons, ASCII case only. strncasecmp is libcDLL's (an import; it takes
   bytes as signed); strcasecmp comes from the import library and takes them unsigned. */
#pragma once

#include <sys/types.h>

__LIBCDLL_BEGIN
__LIBCDLL_API int strncasecmp (const char *first, const char *second, size_t count);
__LIBCDLL_API int strcasecmp (const char *first, const char *second);
__LIBCDLL_END
