/* The one error cell of libcDLL: a single int shared by every caller of every importing image,
   never reset. Only stat and abort (EINVAL) and inet_pton (EAFNOSUPPORT) write it. A callback
   that may interrupt a library call saves errno at its start and restores it before it returns. */
#pragma once

#include <sys/types.h>

__LIBCDLL_BEGIN
__LIBCDLL_API int *__errno_location (void);
__LIBCDLL_END

#define errno  (*__errno_location ())

#define EINVAL        22
#define EAFNOSUPPORT  47

/* The numbers C names, for code that tests them: nothing in libcDLL sets them. */
#define ENOMEM        12
#define EDOM          33
#define ERANGE        34
#define EILSEQ        86
