/** @file
  Calendar time beside the driver's: gmtime_r, local time in the firmware clock's zone,
  mktime and timegm, difftime, and strftime in the C locale.

  libcDLL's gmtime returns a new heap block on every call, which the caller must free; code
  written for a C library whose gmtime fills one static record copies the result and never
  frees it, leaking a block a call. gmtime_r takes that record from gmtime, copies it into the
  caller's and frees it. Everything else here works from the calendar arithmetic itself, with
  no heap and no import, at any time.

  The firmware clock keeps local time and the zone it is in, as the minutes to add to reach UTC
  (EFI_UNSPECIFIED_TIMEZONE: the clock keeps UTC). Its daylight flags are not applied, as the
  driver's time does not apply them, so that localtime (time (NULL)) reads what the clock reads.
**/
#include "Companion.h"
#include <Calendar.h>

namespace Companion {
using LibC::tm;

// NULL, with Result untouched, where gmtime gives NULL (no time, or the heap is exhausted).
tm *EFIAPI
gmtime_r (
  const LibC::time_t  *Time,
  tm                  *Result
  )
{
  tm  *Record = LibC::gmtime (Time);

  if (Record == NULL) {
    return NULL;
  }

  *Result = *Record;
  LibC::free (Record);
  return Result;
}

// The seconds local time is ahead of UTC: the clock's zone as the driver's time applies it, so
// that local time reads what the clock reads; 0 where the clock names none or cannot be read.
static INT64
LocalOffset (
  VOID
  )
{
  EFI_TIME  Now;

  if ((gSystemTable == NULL) || (gSystemTable->RuntimeServices == NULL) ||
      EFI_ERROR (gSystemTable->RuntimeServices->GetTime (&Now, NULL)) || (Now.TimeZone == EFI_UNSPECIFIED_TIMEZONE))
  {
    return 0;
  }

  return -(INT64)Now.TimeZone * 60;
}

// Time shifted by Offset into Result's fields; NULL, nothing written, where a field overflows.
static tm *
FillRecord (
  LibC::time_t  Time,
  INT64         Offset,
  tm            *Result
  )
{
  tm  Fields;

  if (__builtin_add_overflow (Time, Offset, &Time) || !LibC::BreakDownTime (Time, &Fields)) {
    SetErrno (kEOVERFLOW);
    return NULL;
  }

  Fields.tm_isdst  = 0;
  Fields.tm_gmtoff = Offset;
  Fields.tm_zone   = (Offset == 0) ? "UTC" : "";
  *Result          = Fields;
  return Result;
}

tm *EFIAPI
localtime_r (
  const LibC::time_t  *Time,
  tm                  *Result
  )
{
  return FillRecord (*Time, LocalOffset (), Result);
}

// One record for every caller, as C has it.
tm *EFIAPI
localtime (
  const LibC::time_t  *Time
  )
{
  static tm  Record;

  return localtime_r (Time, &Record);
}

//
// The seconds Record's fields name, each field taken as it stands, out of its range or not:
// months beyond 11 carry into the years, and the days, hours, minutes and seconds simply add.
// No int fields can overflow 64 bits here.
//
static INT64
FieldSeconds (
  const tm  *Record
  )
{
  INT64  Year  = (INT64)Record->tm_year + 1900 + LibC::FloorDivide (Record->tm_mon, 12);
  INT64  Month = Record->tm_mon - LibC::FloorDivide (Record->tm_mon, 12) * 12;
  INT64  Days;

  Days = LibC::DaysBeforeYear (Year) + (INT64)LibC::kDaysBeforeMonth[LibC::IsLeapYear (Year)][Month + 1] + Record->tm_mday - 1;
  return Days * LibC::kSecondsPerDay + (INT64)Record->tm_hour * 3600 + (INT64)Record->tm_min * 60 + Record->tm_sec;
}

static LibC::time_t
MakeTime (
  tm     *Record,
  INT64  Offset
  )
{
  LibC::time_t  Time = FieldSeconds (Record) - Offset;

  // The fields brought into their ranges, or -1 with the record untouched.
  if (FillRecord (Time, Offset, Record) == NULL) {
    return -1;
  }

  return Time;
}

LibC::time_t EFIAPI
timegm (
  tm  *Record
  )
{
  return MakeTime (Record, 0);
}

// tm_isdst is not read: the clock's zone has no daylight time here.
LibC::time_t EFIAPI
mktime (
  tm  *Record
  )
{
  return MakeTime (Record, LocalOffset ());
}

//
// Compilers for UEFI's targets mark every object that uses floating point with a reference to
// _fltused, which a C library defines; its value is never read.
//
extern "C" constinit INT32  _fltused = 0;

double EFIAPI
difftime (
  LibC::time_t  End,
  LibC::time_t  Start
  )
{
  INT64  Difference;

  // Exact where the difference fits 64 bits; otherwise each side rounded first.
  if (__builtin_sub_overflow (End, Start, &Difference)) {
    return (double)End - (double)Start;
  }

  return (double)Difference;
}

//
// strftime: text into Buffer, of which Size bytes are room; Used counts what was written,
// Full records that something did not fit. (In the namespace, not an anonymous one, whose
// mangled name would differ from folder to folder.)
//
struct TIME_TEXT {
  CHAR8      *Buffer;
  UINTN      Size;
  UINTN      Used;
  BOOLEAN    Full;
};

static const CHAR8 *const  kDayNames[] = {
  "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"
};
static const CHAR8 *const  kMonthNames[] = {
  "January", "February", "March", "April", "May", "June",
  "July", "August", "September", "October", "November", "December"
};

static VOID
PutText (
  TIME_TEXT    *Text,
  const CHAR8  *String,
  UINTN        Length
  )
{
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Text->Used + 1 >= Text->Size) {
      Text->Full = TRUE;
      return;
    }

    Text->Buffer[Text->Used++] = String[Index];
  }
}

static VOID
PutString (
  TIME_TEXT    *Text,
  const CHAR8  *String
  )
{
  PutText (Text, String, strlen (String));
}

// Value in decimal, at least Digits digits, padded with Pad ('0' or ' ').
static VOID
PutNumber (
  TIME_TEXT  *Text,
  INT64      Value,
  UINTN      Digits,
  CHAR8      Pad
  )
{
  CHAR8   Reversed[24];
  UINTN   Length    = 0;
  UINT64  Magnitude = (Value < 0) ? 0 - (UINT64)Value : (UINT64)Value;

  do {
    Reversed[Length++] = (CHAR8)('0' + Magnitude % 10);
    Magnitude         /= 10;
  } while (Magnitude != 0);

  if (Value < 0) {
    PutText (Text, "-", 1);
  }

  for (UINTN Index = Length; Index < Digits; Index++) {
    PutText (Text, &Pad, 1);
  }

  while (Length > 0) {
    PutText (Text, &Reversed[--Length], 1);
  }
}

// The name at Index of a table of Count, or "?" for a field out of range.
static const CHAR8 *
Name (
  const CHAR8 *const  *Names,
  INT32               Count,
  INT32               Index
  )
{
  return ((Index >= 0) && (Index < Count)) ? Names[Index] : "?";
}

// The weekday of Year's December 31 (0 = Sunday).
static INT64
LastWeekdayOf (
  INT64  Year
  )
{
  INT64  Days = Year + LibC::FloorDivide (Year, 4) - LibC::FloorDivide (Year, 100) + LibC::FloorDivide (Year, 400);

  return Days - LibC::FloorDivide (Days, 7) * 7;
}

// ISO 8601 weeks: a year has 53 when it ends on a Thursday, or the year before ends on a Wednesday.
static INT32
IsoWeeksIn (
  INT64  Year
  )
{
  return (LastWeekdayOf (Year) == 4 || LastWeekdayOf (Year - 1) == 3) ? 53 : 52;
}

// The ISO 8601 week of Record's day, and the year that week belongs to.
static INT32
IsoWeek (
  const tm  *Record,
  INT64     *Year
  )
{
  INT32  Weekday = (Record->tm_wday == 0) ? 7 : Record->tm_wday;
  INT32  Week    = (Record->tm_yday - Weekday + 11) / 7;

  *Year = (INT64)Record->tm_year + 1900;
  if (Week < 1) {
    *Year -= 1;
    return IsoWeeksIn (*Year);
  }

  if (Week > IsoWeeksIn (*Year)) {
    *Year += 1;
    return 1;
  }

  return Week;
}

// The conversions that stand for a format of plain ones, NULL for the others.
static const CHAR8 *
CompositeFormat (
  CHAR8  Conversion
  )
{
  switch (Conversion) {
    case 'c': return "%a %b %e %H:%M:%S %Y";
    case 'D':
    case 'x': return "%m/%d/%y";
    case 'F': return "%Y-%m-%d";
    case 'r': return "%I:%M:%S %p";
    case 'R': return "%H:%M";
    case 'T':
    case 'X': return "%H:%M:%S";
    default:  return NULL;
  }
}

static VOID
Convert (
  TIME_TEXT  *Text,
  CHAR8      Conversion,
  const tm   *Record
  )
{
  INT64  Year = (INT64)Record->tm_year + 1900;
  INT64  IsoYear;
  INT64  Offset;
  INT32  Hour12;

  switch (Conversion) {
    case 'a': PutText (Text, Name (kDayNames, 7, Record->tm_wday), 3); break;
    case 'A': PutString (Text, Name (kDayNames, 7, Record->tm_wday)); break;
    case 'b':
    case 'h': PutText (Text, Name (kMonthNames, 12, Record->tm_mon), 3); break;
    case 'B': PutString (Text, Name (kMonthNames, 12, Record->tm_mon)); break;
    case 'C': PutNumber (Text, LibC::FloorDivide (Year, 100), 1, '0'); break;
    case 'd': PutNumber (Text, Record->tm_mday, 2, '0'); break;
    case 'e': PutNumber (Text, Record->tm_mday, 2, ' '); break;
    case 'g': IsoWeek (Record, &IsoYear); PutNumber (Text, IsoYear - LibC::FloorDivide (IsoYear, 100) * 100, 2, '0'); break;
    case 'G': IsoWeek (Record, &IsoYear); PutNumber (Text, IsoYear, 1, '0'); break;
    case 'H': PutNumber (Text, Record->tm_hour, 2, '0'); break;
    case 'I':
      Hour12 = Record->tm_hour % 12;
      PutNumber (Text, (Hour12 == 0) ? 12 : Hour12, 2, '0');
      break;
    case 'j': PutNumber (Text, (INT64)Record->tm_yday + 1, 3, '0'); break;
    case 'm': PutNumber (Text, (INT64)Record->tm_mon + 1, 2, '0'); break;
    case 'M': PutNumber (Text, Record->tm_min, 2, '0'); break;
    case 'n': PutText (Text, "\n", 1); break;
    case 'p': PutString (Text, (Record->tm_hour >= 12) ? "PM" : "AM"); break;
    case 'S': PutNumber (Text, Record->tm_sec, 2, '0'); break;
    case 't': PutText (Text, "\t", 1); break;
    case 'u': PutNumber (Text, (Record->tm_wday == 0) ? 7 : Record->tm_wday, 1, '0'); break;
    case 'U': PutNumber (Text, (Record->tm_yday + 7 - Record->tm_wday) / 7, 2, '0'); break;
    case 'V': PutNumber (Text, IsoWeek (Record, &IsoYear), 2, '0'); break;
    case 'w': PutNumber (Text, Record->tm_wday, 1, '0'); break;
    case 'W': PutNumber (Text, (Record->tm_yday + 7 - (Record->tm_wday + 6) % 7) / 7, 2, '0'); break;
    case 'y': PutNumber (Text, Year - LibC::FloorDivide (Year, 100) * 100, 2, '0'); break;
    case 'Y': PutNumber (Text, Year, 1, '0'); break;
    case 'z':
      Offset = (Record->tm_gmtoff < 0) ? -Record->tm_gmtoff : Record->tm_gmtoff;
      PutText (Text, (Record->tm_gmtoff < 0) ? "-" : "+", 1);
      PutNumber (Text, Offset / 3600 * 100 + Offset % 3600 / 60, 4, '0');
      break;
    case 'Z':
      if (Record->tm_zone != NULL) {
        PutString (Text, Record->tm_zone);
      }

      break;
    case '%': PutText (Text, "%", 1); break;
    default:
      // Not a conversion: the text stands as written.
      PutText (Text, "%", 1);
      PutText (Text, &Conversion, 1);
      break;
  }
}

//
// Format's text for Record. A composite conversion is taken through its format of plain ones in
// place (one level, no recursion: the image keeps no call that can nest without bound).
//
static VOID
FormatTime (
  TIME_TEXT    *Text,
  const CHAR8  *Format,
  const tm     *Record
  )
{
  const CHAR8  *Resume = NULL;
  const CHAR8  *Inner;

  while (!Text->Full) {
    if (*Format == '\0') {
      if (Resume == NULL) {
        return;
      }

      Format = Resume;
      Resume = NULL;
      continue;
    }

    if ((*Format != '%') || (Format[1] == '\0')) {
      PutText (Text, Format++, 1);
      continue;
    }

    Format++;

    // The alternative forms of E and O are the C locale's plain ones.
    if (((*Format == 'E') || (*Format == 'O')) && (Format[1] != '\0')) {
      Format++;
    }

    Inner = CompositeFormat (*Format);
    if ((Inner != NULL) && (Resume == NULL)) {
      Resume = Format + 1;
      Format = Inner;
      continue;
    }

    Convert (Text, *Format++, Record);
  }
}

size_t EFIAPI
strftime (
  CHAR8        *Buffer,
  size_t       Size,
  const CHAR8  *Format,
  const tm     *Record
  )
{
  TIME_TEXT  Text = { Buffer, Size, 0, FALSE };

  if (Size == 0) {
    return 0;
  }

  FormatTime (&Text, Format, Record);
  Buffer[Text.Used] = '\0';
  return Text.Full ? 0 : Text.Used;
}
} // namespace Companion
