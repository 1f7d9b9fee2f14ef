// One calendar time written once, as the fake clock reports it and as the host's struct tm holds
// it, so that a test states a time by its fields and compares our time with the host's timegm of
// the same fields.
#pragma once

#include <Uefi.h>
#include <time.h>

// Year in full and Month from 1, as the clock counts them. Values out of a field's range are
// kept: the clock reading takes them at its fields' widths, the struct tm as they stand.
struct CalendarTime {
  int Year, Month, Day, Hour, Minute, Second;
};

// A clock reading of At in time zone Zone (minutes); every other field 0.
inline EFI_TIME ClockReading(const CalendarTime &At, INT16 Zone = EFI_UNSPECIFIED_TIMEZONE) {
  EFI_TIME Clock{};
  Clock.Year = (UINT16)At.Year;
  Clock.Month = (UINT8)At.Month;
  Clock.Day = (UINT8)At.Day;
  Clock.Hour = (UINT8)At.Hour;
  Clock.Minute = (UINT8)At.Minute;
  Clock.Second = (UINT8)At.Second;
  Clock.TimeZone = Zone;
  return Clock;
}

// The host's struct tm of At (tm_year from 1900, tm_mon from 0); every other field 0.
inline struct tm HostCalendar(const CalendarTime &At) {
  struct tm Fields = {};
  Fields.tm_year = At.Year - 1900;
  Fields.tm_mon = At.Month - 1;
  Fields.tm_mday = At.Day;
  Fields.tm_hour = At.Hour;
  Fields.tm_min = At.Minute;
  Fields.tm_sec = At.Second;
  return Fields;
}
