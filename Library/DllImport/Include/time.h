/* Calendar time from the firmware clock. time reads the clock: TPL_CALLBACK or below; gmtime
   and gmtime_r allocate: TPL_NOTIFY or below.

   Every gmtime result is a new heap block, the caller's to free: code written for a C library
   whose gmtime fills one static record, and so never frees it, leaks a block a call here. Such
   code calls gmtime_r instead (from the import library): it fills the caller's record from
   gmtime's and frees gmtime's block, and gives NULL, the record untouched, where gmtime gives
   NULL. */
#pragma once

#include <sys/types.h>

__LIBCDLL_BEGIN
struct tm {
  int           tm_sec;
  int           tm_min;
  int           tm_hour;
  int           tm_mday;    /* 1-based */
  int           tm_mon;     /* 0 = January */
  int           tm_year;    /* years since 1900 */
  int           tm_wday;    /* 0 = Sunday */
  int           tm_yday;    /* 0-based */
  int           tm_isdst;
  long long     tm_gmtoff;
  const char    *tm_zone;
};

__LIBCDLL_ASSERT (sizeof (struct tm) == 56 && __builtin_offsetof (struct tm, tm_gmtoff) == 40, "libcDLL tm layout");

__LIBCDLL_API time_t time (time_t *result);
__LIBCDLL_API struct tm *gmtime (const time_t *time);
__LIBCDLL_API struct tm *gmtime_r (const time_t *__restrict time, struct tm *__restrict result);
__LIBCDLL_END
