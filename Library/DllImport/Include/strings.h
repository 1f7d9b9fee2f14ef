#pragma once

#include <sys/types.h>

__LIBCDLL_BEGIN
__LIBCDLL_API int strncasecmp (const char *first, const char *second, size_t count);
__LIBCDLL_END
