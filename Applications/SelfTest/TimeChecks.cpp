/** @file
  Calendar time on the real clock: time against the host's clock, gmtime against the clock's
  own fields, and gmtime of known times.
**/
#include "SelfTest.h"
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

static BOOLEAN
SameTime (
  const struct tm  &Broken,
  const EFI_TIME   &Clock
  )
{
  return Broken.tm_year == Clock.Year - 1900 && Broken.tm_mon == Clock.Month - 1 && Broken.tm_mday == Clock.Day &&
         Broken.tm_hour == Clock.Hour && Broken.tm_min == Clock.Minute && Broken.tm_sec == Clock.Second;
}

static VOID
CheckClock (
  VOID
  )
{
  EFI_TIME        Before;
  EFI_TIME        After;
  time_t          Now;
  time_t          Stored = -7;
  struct timeval  Value;
  struct tm       *Broken;

  //
  // QEMU's clock runs in UTC and the firmware reports no time zone, so gmtime of time () must
  // give the clock's own fields, read just before or just after.
  //
  if (!CheckStatus (gRT->GetTime (&Before, NULL), EFI_SUCCESS, "GetTime")) {
    return;
  }

  Now = time (NULL);
  gRT->GetTime (&After, NULL);
  Check (Before.TimeZone == EFI_UNSPECIFIED_TIMEZONE, "the clock reports time zone %d; the runner's clock has none", Before.TimeZone);

  if (Check (gHostTime >= 0, "HOSTTIME.TXT (the host's clock) is missing from the volume")) {
    INT64  Apart = (Now > gHostTime) ? Now - gHostTime : gHostTime - Now;

    Check (Apart <= 120, "time (NULL) = %ld, the host's clock %ld: %ld s apart", Now, gHostTime, Apart);
  }

  Broken = gmtime (&Now);
  if (Check (Broken != NULL, "gmtime (time ()) = NULL")) {
    Check (
      SameTime (*Broken, Before) || SameTime (*Broken, After),
      "gmtime (time ()) gives %d-%02d-%02d %02d:%02d:%02d; the clock read %u-%02u-%02u %02u:%02u:%02u",
      Broken->tm_year + 1900, Broken->tm_mon + 1, Broken->tm_mday, Broken->tm_hour, Broken->tm_min, Broken->tm_sec,
      Before.Year, Before.Month, Before.Day, Before.Hour, Before.Minute, Before.Second
      );
    free (Broken);
  }

  Check (time (&Stored) == Stored && Stored >= Now && Stored - Now <= 5, "time (&Out) did not store the value it returned");
  Value.tv_usec = -7;
  CheckEqual (gettimeofday (&Value, NULL), 0, "gettimeofday (&Value, NULL)");
  Check (Value.tv_sec >= Now && Value.tv_sec - Now <= 5 && Value.tv_usec == 0, "gettimeofday gave %ld s %ld us; time () gave %ld", Value.tv_sec, Value.tv_usec, Now);
}

//
// gettimeofday (NULL, ...) writes nothing. Page 0 is mapped here, so a write through NULL would
// not fault: the 16 bytes there hold a pattern meanwhile, and are put back after. AArch64
// firmware leaves page 0 unmapped: a write through NULL faults there, which fails the run.
//
static VOID
CheckWithoutValue (
  VOID
  )
{
#if defined (__aarch64__)
  CheckEqual (gettimeofday (NULL, NULL), 0, "gettimeofday (NULL, NULL)");
#else
  volatile UINT64  *Page0 = NULL;
  UINT64           Saved[2];

  __asm__ ("" : "+r" (Page0));   // the compiler may not assume what is at address 0
  Saved[0] = Page0[0];
  Saved[1] = Page0[1];
  Page0[0] = 0xA5A5A5A5A5A5A5A5ULL;
  Page0[1] = 0x5A5A5A5A5A5A5A5AULL;
  CheckEqual (gettimeofday (NULL, NULL), 0, "gettimeofday (NULL, NULL)");
  Check (Page0[0] == 0xA5A5A5A5A5A5A5A5ULL && Page0[1] == 0x5A5A5A5A5A5A5A5AULL, "gettimeofday (NULL, NULL) wrote at address 0");
  Page0[0] = Saved[0];
  Page0[1] = Saved[1];
#endif
}

VOID
CheckTime (
  VOID
  )
{
  CheckClock ();
  CheckWithoutValue ();

  static constexpr struct {
    time_t    Time;
    int       Year, Month, Day, Hour, Minute, Second, WeekDay, YearDay;
  } Known[] = {
    { 0,             1970,  1,  1,  0,  0,  0,  4, 0   },
    { 72000,         1970,  1,  1,  20, 0,  0,  4, 0   },
    { 86399,         1970,  1,  1,  23, 59, 59, 4, 0   },
    { 951782400,     2000,  2,  29, 0,  0,  0,  2, 59  },
    { 1700000000,    2023,  11, 14, 22, 13, 20, 2, 317 },
    { 4102444800,    2100,  1,  1,  0,  0,  0,  5, 0   },   // 2100 is not a leap year
    { 5662310400,    2149,  6,  7,  0,  0,  0,  6, 157 },
    { 1LL << 40,     36812, 2,  20, 0,  36, 16, 1, 50  },
    { -1,            1969,  12, 31, 23, 59, 59, 3, 364 },
    { -62135596800,  1,     1,  1,  0,  0,  0,  1, 0   },
  };

  for (const auto &Case : Known) {
    struct tm  *Broken = gmtime (&Case.Time);

    if (!Check (Broken != NULL, "gmtime (%ld) = NULL", Case.Time)) {
      continue;
    }

    Check (
      Broken->tm_year == Case.Year - 1900 && Broken->tm_mon == Case.Month - 1 && Broken->tm_mday == Case.Day &&
      Broken->tm_hour == Case.Hour && Broken->tm_min == Case.Minute && Broken->tm_sec == Case.Second &&
      Broken->tm_wday == Case.WeekDay && Broken->tm_yday == Case.YearDay,
      "gmtime (%ld) = %d-%02d-%02d %02d:%02d:%02d, week day %d, year day %d; expected %d-%02d-%02d %02d:%02d:%02d, %d, %d",
      Case.Time, Broken->tm_year + 1900, Broken->tm_mon + 1, Broken->tm_mday, Broken->tm_hour, Broken->tm_min, Broken->tm_sec,
      Broken->tm_wday, Broken->tm_yday, Case.Year, Case.Month, Case.Day, Case.Hour, Case.Minute, Case.Second, Case.WeekDay, Case.YearDay
      );
    Check (Broken->tm_isdst == 0 && Broken->tm_gmtoff == 0 && Broken->tm_zone == NULL, "gmtime (%ld): isdst, gmtoff or zone set", Case.Time);
    Check (HasHeapHeader (Broken, sizeof (struct tm)), "gmtime (%ld): the record is not a 56-byte heap block", Case.Time);
    free (Broken);
  }

  //
  // Every call returns a record of its own; no time gives one whose year does not fit.
  //
  time_t     Time  = 1700000000;
  struct tm  *One  = gmtime (&Time);
  struct tm  *Two  = gmtime (&Time);

  Check (One != NULL && Two != NULL && One != Two, "two calls of gmtime returned the same record");
  free (One);
  free (Two);
  Check (gmtime (NULL) == NULL, "gmtime (NULL) is not NULL");
  Time = 1LL << 62;
  Check (gmtime (&Time) == NULL, "gmtime (2^62) is not NULL: its year does not fit tm_year");
}
