/** @file
  The proleptic Gregorian calendar in whole seconds since 1970-01-01 00:00:00 UTC, shared by the
  driver's time and gmtime and by the import library's local time, mktime and clocks.

  Both directions count whole years in closed form, so that neither costs a step per year, and
  place the day within its year through one table of month offsets.
**/
#pragma once

#include "LibC.h"

namespace LibC {
constexpr INT64  kSecondsPerDay = 86400;

//
// Days in the year before month m (1 to 12); entry 13 is the year's length, entry 0 is 0.
// Row 0: common years; row 1: leap years.
//
inline constexpr UINT64  kDaysBeforeMonth[2][14] = {
  { 0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365 },
  { 0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366 }
};

inline UINTN
IsLeapYear (
  INT64  Year
  )
{
  return (Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0)) ? 1 : 0;
}

// Division rounding toward minus infinity, for a positive Divisor.
inline INT64
FloorDivide (
  INT64  Dividend,
  INT64  Divisor
  )
{
  INT64  Quotient = Dividend / Divisor;

  if (Dividend % Divisor < 0) {
    Quotient--;
  }

  return Quotient;
}

// The number of leap years among the years 1 to Year (negative, counting back, below 1).
inline INT64
LeapYearsThrough (
  INT64  Year
  )
{
  return FloorDivide (Year, 4) - FloorDivide (Year, 100) + FloorDivide (Year, 400);
}

// Days from 1970-01-01 to the first day of Year; negative for years before 1970.
inline INT64
DaysBeforeYear (
  INT64  Year
  )
{
  return 365 * (Year - 1970) + LeapYearsThrough (Year - 1) - LeapYearsThrough (1969);
}

//
// The seconds a clock reading stands for, FALSE for no reading: a year before 1970 or a Month
// beyond the table. Month indexes the table directly, so 0 adds nothing and 13 a whole year; a
// zone other than EFI_UNSPECIFIED_TIMEZONE is the minutes to add to reach UTC.
//
inline BOOLEAN
ClockSeconds (
  const EFI_TIME  *Now,
  INT64           *Seconds
  )
{
  if ((Now->Year < 1970) || (Now->Month > 13)) {
    return FALSE;
  }

  *Seconds = DaysBeforeYear (Now->Year) * kSecondsPerDay;
  if (Now->TimeZone != EFI_UNSPECIFIED_TIMEZONE) {
    *Seconds += (INT64)Now->TimeZone * 60;
  }

  *Seconds += (INT64)kDaysBeforeMonth[IsLeapYear (Now->Year)][Now->Month] * kSecondsPerDay;
  if (Now->Day >= 1) {
    *Seconds += (INT64)(Now->Day - 1) * kSecondsPerDay;
  }

  *Seconds += (INT64)Now->Hour * 3600 + (INT64)Now->Minute * 60 + Now->Second;
  return TRUE;
}

//
// The year holding day Day (0 = 1970-01-01), and the day's index within it. Years are first
// counted from March 1, so that the leap day closes its year: 400-year eras of 146097 days from
// 0000-03-01, then the year within the era from the day within it, all in unsigned arithmetic
// from there on. January and February belong to the next calendar year.
//
inline INT64
YearOfDay (
  INT64  Day,
  INT64  *DayOfYear
  )
{
  INT64   Shifted;
  INT64   Era;
  UINT64  DayOfEra;
  UINT64  YearOfEra;
  UINT64  DayFromMarch;
  INT64   Year;

  Shifted      = Day + 719468;
  Era          = FloorDivide (Shifted, 146097);
  DayOfEra     = (UINT64)(Shifted - Era * 146097);
  YearOfEra    = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  DayFromMarch = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  Year         = Era * 400 + (INT64)YearOfEra;

  // March to December are 306 days; before March lie 59 days and the year's leap day.
  if (DayFromMarch >= 306) {
    *DayOfYear = (INT64)(DayFromMarch - 306);
    return Year + 1;
  }

  *DayOfYear = (INT64)(DayFromMarch + 59 + IsLeapYear (Year));
  return Year;
}

//
// The month and its day: the last month starting on or before the day. Months have 28 to 31
// days, so counting the day's 32-day periods gives that month or the one before it, and one look
// at the next month's start settles which.
//
inline VOID
SetMonthAndDay (
  tm     *Record,
  INT64  Year,
  INT64  DayOfYear
  )
{
  UINTN  Leap;
  UINTN  Month;

  Leap   = IsLeapYear (Year);
  Month  = (UINTN)DayOfYear / 32 + 1;
  Month += kDaysBeforeMonth[Leap][Month + 1] <= (UINT64)DayOfYear;

  Record->tm_mon  = (INT32)(Month - 1);
  Record->tm_mday = (INT32)(DayOfYear - (INT64)kDaysBeforeMonth[Leap][Month] + 1);
}

//
// Time's calendar fields into Record, every other field left as it is; FALSE, nothing written,
// for a year tm_year cannot hold. Days are rounded down, so that a time before 1970 still has
// its seconds of the day in [0, 86400) and its weekday in [0, 7).
//
inline BOOLEAN
BreakDownTime (
  INT64  Time,
  tm     *Record
  )
{
  INT64  Days    = Time / kSecondsPerDay;
  INT64  Seconds = Time % kSecondsPerDay;
  INT64  Year;
  INT64  DayOfYear;

  if (Seconds < 0) {
    Seconds += kSecondsPerDay;
    Days--;
  }

  Year = YearOfDay (Days, &DayOfYear);
  if ((Year - 1900 < -2147483647LL - 1) || (Year - 1900 > 2147483647LL)) {
    return FALSE;
  }

  Record->tm_sec  = (INT32)((UINT32)Seconds % 60);
  Record->tm_min  = (INT32)((UINT32)Seconds % 3600 / 60);
  Record->tm_hour = (INT32)((UINT32)Seconds / 3600);

  // 1970-01-01 was a Thursday.
  Record->tm_wday = (INT32)(Days + 4 - FloorDivide (Days + 4, 7) * 7);
  Record->tm_year = (INT32)(Year - 1900);
  Record->tm_yday = (INT32)DayOfYear;
  SetMonthAndDay (Record, Year, DayOfYear);
  return TRUE;
}
} // namespace LibC
