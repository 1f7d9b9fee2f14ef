// time and gettimeofday through the table, over every EFI_TIME field value the clock could
// report, in range or not, and over failed reads, against a model of the library's rules that
// takes the calendar from the host's timegm:
//   - a failed read (error status), a Year before 1970 or a Month beyond the 14-entry month
//     table (above 13) give 0 and leave the out cell alone; a warning status is a good read;
//   - Month indexes that table: 0 adds nothing, as 1 does, and 13 adds the whole year;
//   - Day 0 adds nothing, as 1 does; Hour, Minute and Second are added in whatever their value;
//   - TimeZone 2047 is unspecified, any other value adds TimeZone * 60 seconds.
#include <fuzzer/FuzzedDataProvider.h>
#include <time.h>

#include <Clock.h>
#include "FuzzDriver.h"

namespace {
EFI_TIME gClock;
EFI_STATUS gStatus;

// The clock as the fuzz input reports it. A failed read leaves garbage behind.
EFI_STATUS EFIAPI FuzzedGetTime(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities) {
  FUZZ_CHECK(Capabilities == nullptr, "GetTime asked for the capabilities");
  *Time = gClock;
  if (EFI_ERROR(gStatus)) Time->Year = 2024, Time->Month = 6, Time->Day = 1;
  return gStatus;
}

// What time() returns; false for "0, out cell untouched".
bool Expected(const EFI_TIME &Clock, EFI_STATUS Status, INT64 *Seconds) {
  *Seconds = 0;
  if (EFI_ERROR(Status) || Clock.Year < 1970 || Clock.Month > 13) return false;
  // Month 0 and Day 0 count as 1; Month 13 is January of the next year.
  struct tm Calendar = HostCalendar({Clock.Year, Clock.Month == 0 ? 1 : Clock.Month, Clock.Day == 0 ? 1 : Clock.Day,
                                     Clock.Hour, Clock.Minute, Clock.Second});
  *Seconds = timegm(&Calendar);
  if (Clock.TimeZone != EFI_UNSPECIFIED_TIMEZONE) *Seconds += (INT64)Clock.TimeZone * 60;
  return true;
}

EFI_STATUS StatusFrom(FuzzedDataProvider &Data) {
  switch (Data.ConsumeIntegralInRange(0, 3)) {
    case 0:
    case 1: return EFI_SUCCESS;
    case 2: return Data.ConsumeIntegral<EFI_STATUS>() & ~EFI_ERROR_BIT;  // a warning
    default: return Data.ConsumeIntegral<EFI_STATUS>() | EFI_ERROR_BIT;
  }
}

// A field value: usually in its EFI range, sometimes anything its width holds.
template <typename T>
T FieldFrom(FuzzedDataProvider &Data, T Low, T High) {
  return Data.ConsumeBool() ? Data.ConsumeIntegralInRange<T>(Low, High) : Data.ConsumeIntegral<T>();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  FakeFirmware::Get().SystemTable()->RuntimeServices->GetTime = FuzzedGetTime;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Input, size_t Size) {
  static auto Time = EXPORTED(time, time);
  static auto Gettimeofday = EXPORTED(gettimeofday, gettimeofday);
  static GuardedPages Page;
  BeginInput();
  FuzzedDataProvider Data(Input, Size);

  gStatus = StatusFrom(Data);
  gClock = EFI_TIME{};
  gClock.Year = FieldFrom<UINT16>(Data, 1900, 9999);
  gClock.Month = FieldFrom<UINT8>(Data, 0, 14);
  gClock.Day = FieldFrom<UINT8>(Data, 0, 31);
  gClock.Hour = FieldFrom<UINT8>(Data, 0, 24);
  gClock.Minute = FieldFrom<UINT8>(Data, 0, 60);
  gClock.Second = FieldFrom<UINT8>(Data, 0, 60);
  gClock.Pad1 = Data.ConsumeIntegral<UINT8>();
  gClock.Nanosecond = Data.ConsumeIntegral<UINT32>();
  gClock.TimeZone = Data.ConsumeBool() ? EFI_UNSPECIFIED_TIMEZONE : FieldFrom<INT16>(Data, -1440, 1440);
  gClock.Daylight = Data.ConsumeIntegral<UINT8>();
  gClock.Pad2 = Data.ConsumeIntegral<UINT8>();

  INT64 Seconds;
  bool Stored = Expected(gClock, gStatus, &Seconds);
  const INT64 kUntouched = 0x5A5A5A5A5A5A5A5A;
  INT64 Cell = kUntouched;
  INT64 Result = Time(&Cell);
  FUZZ_CHECK(Result == Seconds, "time: %lld, expected %lld (%u-%u-%u %u:%u:%u zone %d, status %#llx)", (long long)Result,
             (long long)Seconds, gClock.Year, gClock.Month, gClock.Day, gClock.Hour, gClock.Minute, gClock.Second,
             gClock.TimeZone, (unsigned long long)gStatus);
  FUZZ_CHECK(Cell == (Stored ? Seconds : kUntouched), "time: out cell %lld", (long long)Cell);
  FUZZ_CHECK(Time(nullptr) == Seconds, "time (NULL) differs");

  // The time-zone argument is neither read nor written: the no-access page.
  LibC::timeval Value = {kUntouched, kUntouched};
  INT32 Status = Gettimeofday(&Value, Page.NoAccess());
  FUZZ_CHECK(Status == 0 && Value.tv_sec == Seconds && Value.tv_usec == 0, "gettimeofday: %d, %lld.%lld", Status,
             (long long)Value.tv_sec, (long long)Value.tv_usec);
  ExpectPoolBalanced();
  return 0;
}
