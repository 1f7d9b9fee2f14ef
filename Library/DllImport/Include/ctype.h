/* ASCII only: arguments outside 0 to 127 (EOF included) are in no class; results are 0 or 1.
   isalnum, isdigit, isspace, isupper, isxdigit and tolower are libcDLL's (imports); isspace
   is true for the space character alone, not for tab, line feed, vertical tab, form feed or
   return. isalpha, isblank, iscntrl, isgraph, islower, isprint, ispunct and toupper come from
   the import library and work at any time. */
#pragma once

#include <sys/types.h>

__LIBCDLL_BEGIN
__LIBCDLL_API int isalnum (int c);
__LIBCDLL_API int isdigit (int c);
__LIBCDLL_API int isspace (int c);
__LIBCDLL_API int isupper (int c);
__LIBCDLL_API int isxdigit (int c);
__LIBCDLL_API int tolower (int c);

__LIBCDLL_API int isalpha (int c);
__LIBCDLL_API int isblank (int c);
__LIBCDLL_API int iscntrl (int c);
__LIBCDLL_API int isgraph (int c);
__LIBCDLL_API int islower (int c);
__LIBCDLL_API int isprint (int c);
__LIBCDLL_API int ispunct (int c);
__LIBCDLL_API int toupper (int c);
__LIBCDLL_END
