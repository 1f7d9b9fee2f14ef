/* ASCII only; isspace is true for the space character alone. */
#pragma once

#include <sys/types.h>

__LIBCDLL_BEGIN
__LIBCDLL_API int isalnum (int c);
__LIBCDLL_API int isdigit (int c);
__LIBCDLL_API int isspace (int c);
__LIBCDLL_API int isupper (int c);
__LIBCDLL_API int isxdigit (int c);
__LIBCDLL_API int tolower (int c);
__LIBCDLL_END
