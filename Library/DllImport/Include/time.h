/* Calendar time and clocks. time reads the firmware clock: TPL_CALLBACK or below; gmtime and
   gmtime_r allocate: TPL_NOTIFY or below.

   Every gmtime result is a new heap block, the caller's to free: code written for a C library
   whose gmtime fills one static record, and so never frees it, leaks a block a call here. Such
   code calls gmtime_r instead (from the import library): it fills the caller's record from
   gmtime's and frees gmtime's block, and gives NULL, the record untouched, where gmtime gives
   NULL.

   The rest come from the import library. The firmware clock keeps local time in a zone of its
   own (UTC when it names none): localtime and localtime_r break a time down in that zone
   (tm_gmtoff its offset, tm_isdst 0: the clock's daylight flags are not applied, as time does
   not apply them), mktime takes a record as local time in it, timegm as UTC; both bring the
   fields into their ranges and give -1 (EOVERFLOW) for a year int cannot hold. localtime has
   one record for every caller. They allocate nothing and need no import. strftime knows the C
   locale's conversions, E and O read as the plain ones.

   clock_gettime: CLOCK_REALTIME is the firmware clock, CLOCK_MONOTONIC the processor's counter
   (CNTVCT_EL0; on x86-64 the time-stamp counter, its rate measured against the boot services'
   Stall on the first call, which takes 10 ms), never going back. clock counts the same counter
   from its first call, in CLOCKS_PER_SEC. nanosleep waits in Stall, never interrupted, so it
   never has time remaining. An unknown clock is EINVAL; a clock that cannot be read, EIO. */
#pragma once

#include <sys/types.h>

#define CLOCKS_PER_SEC   1000000
#define CLOCK_REALTIME   0
#define CLOCK_MONOTONIC  1
#define TIME_UTC         1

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

typedef long long clock_t;
typedef int       clockid_t;

struct timespec {
  time_t    tv_sec;
  long      tv_nsec;
};

__LIBCDLL_ASSERT (sizeof (struct timespec) == 16, "libcDLL timespec layout");

__LIBCDLL_API time_t time (time_t *result);
__LIBCDLL_API struct tm *gmtime (const time_t *time);
__LIBCDLL_API struct tm *gmtime_r (const time_t *__restrict time, struct tm *__restrict result);

__LIBCDLL_API struct tm *localtime (const time_t *time);
__LIBCDLL_API struct tm *localtime_r (const time_t *__restrict time, struct tm *__restrict result);
__LIBCDLL_API time_t mktime (struct tm *record);
__LIBCDLL_API time_t timegm (struct tm *record);
__LIBCDLL_API double difftime (time_t end, time_t start);
__LIBCDLL_API size_t strftime (char *__restrict buffer, size_t size, const char *__restrict format, const struct tm *__restrict record);

__LIBCDLL_API int clock_gettime (clockid_t clock, struct timespec *time);
__LIBCDLL_API int clock_getres (clockid_t clock, struct timespec *resolution);
__LIBCDLL_API clock_t clock (void);
__LIBCDLL_API int nanosleep (const struct timespec *request, struct timespec *remaining);
__LIBCDLL_END
