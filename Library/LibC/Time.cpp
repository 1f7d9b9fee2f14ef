/** @file
  Calendar time from the firmware's real-time clock: time, gettimeofday and gmtime, in whole
  seconds since 1970-01-01 00:00:00 UTC on the proleptic Gregorian calendar (Calendar.h).
**/
#include "Bytes.h"
#include "Calendar.h"
#include <FirmwareTables.h>

namespace LibC {
time_t EFIAPI
time (
  time_t  *Result
  )
{
  EFI_TIME    Now;
  INT64       Seconds;

  if (EFI_ERROR (gRT->GetTime (&Now, NULL)) || !ClockSeconds (&Now, &Seconds)) {
    return 0;
  }

  if (Result != NULL) {
    *Result = Seconds;
  }

  return Seconds;
}

// A failed clock read reports 0 seconds: the result is 0 either way. No Value, nothing written.
INT32 EFIAPI
gettimeofday (
  timeval  *Value,
  VOID     *TimeZone
  )
{
  if (Value == NULL) {
    return 0;
  }

  Value->tv_sec  = time (NULL);
  Value->tv_usec = 0;
  return 0;
}

tm *EFIAPI
gmtime (
  const time_t  *Time
  )
{
  tm  Fields;
  tm  *Record;

  // Cleared whole, so tm_isdst, tm_gmtoff and tm_zone read as UTC and the fill is zero too.
  ZeroBytes (&Fields, sizeof (Fields));

  // A year tm_year cannot hold has no record; decided before anything is allocated.
  if ((Time == NULL) || !BreakDownTime (*Time, &Fields)) {
    return NULL;
  }

  Record = (tm *)malloc (sizeof (tm));
  if (Record != NULL) {
    CopyBytes (Record, &Fields, sizeof (tm));
  }

  return Record;
}
} // namespace LibC
