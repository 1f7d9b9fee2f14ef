/* A stub: stat fails (-1, errno EINVAL) and never writes the record. */
#pragma once

#include <sys/types.h>

__LIBCDLL_BEGIN
struct stat;

__LIBCDLL_API int stat (const char *path, struct stat *record);
__LIBCDLL_END
