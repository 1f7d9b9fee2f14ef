#pragma once

#include <sys/types.h>

__LIBCDLL_BEGIN
struct timeval {
  long long    tv_sec;
  long long    tv_usec;
};

__LIBCDLL_ASSERT (sizeof (struct timeval) == 16, "libcDLL timeval layout");

/* Whole seconds: tv_usec is always 0. The time-zone argument is ignored; a NULL value is not
   written. It reads the clock: TPL_CALLBACK or below. */
__LIBCDLL_API int gettimeofday (struct timeval *value, void *time_zone);
__LIBCDLL_END
