/* The one error cell of libcDLL, shared by every importing image. */
#pragma once

#include <sys/types.h>

__LIBCDLL_BEGIN
__LIBCDLL_API int *__errno_location (void);
__LIBCDLL_END

#define errno  (*__errno_location ())

#define EINVAL        22
#define EAFNOSUPPORT  47
