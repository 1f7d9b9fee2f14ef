// gmtime through the table against the host's gmtime_r: any 64-bit time, the ones whose year
// fits tm_year (from year -2^31 + 1900 to 2^31 - 1 + 1900), and those next to either end, where
// a time beyond gives NULL and takes no memory. Every record is a fresh, cleared heap block.
#include <fuzzer/FuzzedDataProvider.h>
#include <time.h>

#include <climits>
#include <cstring>

#include "FuzzDriver.h"

namespace {
// The first and last second whose year tm_year can hold.
struct SecondRange {
  INT64 First, Last;
};

// Takes 1 January 00:00:00 of year INT_MIN + 1900 and 31 December 23:59:59 of year INT_MAX + 1900,
// and has the host turn them into seconds; both ends are inclusive.
SecondRange Representable() {
  struct tm Earliest = {.tm_mday = 1, .tm_year = INT_MIN};
  struct tm Latest = {.tm_sec = 59, .tm_min = 59, .tm_hour = 23, .tm_mday = 31, .tm_mon = 11, .tm_year = INT_MAX};
  SecondRange Range = {timegm(&Earliest), timegm(&Latest)};
  // timegm normalizes the struct in place, so a changed year would mean the bounds are not the
  // intended ones.
  FUZZ_CHECK(Earliest.tm_year == INT_MIN && Latest.tm_year == INT_MAX, "timegm cannot reach the ends of tm_year");
  return Range;
}

INT64 TimeFrom(FuzzedDataProvider &Data, const SecondRange &Range) {
  switch (Data.ConsumeIntegralInRange(0, 3)) {
    case 0: return Data.ConsumeIntegral<INT64>();
    case 1: return Data.ConsumeIntegralInRange(Range.First, Range.Last);
    // 2^40 seconds is about 34,800 years; a uniform draw over the whole range would almost never
    // land this close to 1970.
    case 2: return Data.ConsumeIntegralInRange<INT64>(-(INT64)1 << 40, (INT64)1 << 40);  // years near 1970
    default: {
      INT64 End = Data.ConsumeBool() ? Range.First : Range.Last;
      // 200000 seconds is a little over two days, so draws fall on both sides of the limit. The
      // ends are near 6.8e16 in magnitude, so the sum cannot overflow INT64.
      return End + Data.ConsumeIntegralInRange<INT64>(-200000, 200000);
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Input, size_t Size) {
  static auto Gmtime = EXPORTED(gmtime, gmtime);
  static auto Free = EXPORTED(free, free);
  static const SecondRange Range = Representable();
  FakeFirmware &Firmware = FakeFirmware::Get();
  BeginInput();
  FuzzedDataProvider Data(Input, Size);

  LibC::time_t Time = TimeFrom(Data, Range);
  const time_t HostTime = Time;
  struct tm Host;
  bool Fits = gmtime_r(&HostTime, &Host) != nullptr;
  FUZZ_CHECK(Fits == (Range.First <= Time && Time <= Range.Last), "the host's range disagrees at %lld", (long long)Time);

  size_t Calls = Firmware.AllocateCalls;
  LibC::tm *Record = Gmtime(&Time);
  if (!Fits) {
    FUZZ_CHECK(Record == nullptr, "gmtime of %lld: a record for a year tm_year cannot hold", (long long)Time);
    FUZZ_CHECK(Firmware.AllocateCalls == Calls, "gmtime of %lld asked the pool for memory", (long long)Time);
  } else {
    FUZZ_CHECK(Record != nullptr, "gmtime of %lld: NULL", (long long)Time);
    // The record starts 16 bytes into its pool block, so a 56-byte record means a request of 72.
    // The list holds this call's request alone because BeginInput emptied it.
    FUZZ_CHECK(Firmware.AllocationSizes.size() == 1 && Firmware.AllocationSizes[0] == sizeof(LibC::tm) + 16 &&
                   Firmware.IsOutstanding(reinterpret_cast<UINT8 *>(Record) - 16),
               "gmtime of %lld: the record is not one 56-byte heap block", (long long)Time);
    const INT32 Got[] = {Record->tm_sec,  Record->tm_min,  Record->tm_hour, Record->tm_mday, Record->tm_mon,
                         Record->tm_year, Record->tm_wday, Record->tm_yday, Record->tm_isdst};
    const INT32 Expected[] = {Host.tm_sec,  Host.tm_min,  Host.tm_hour, Host.tm_mday, Host.tm_mon,
                              Host.tm_year, Host.tm_wday, Host.tm_yday, 0};
    static const char *const Names[] = {"sec", "min", "hour", "mday", "mon", "year", "wday", "yday", "isdst"};
    for (size_t Field = 0; Field < sizeof Got / sizeof Got[0]; Field++) {
      FUZZ_CHECK(Got[Field] == Expected[Field], "gmtime of %lld: tm_%s %d, the host %d", (long long)Time, Names[Field],
                 Got[Field], Expected[Field]);
    }
    // Nine INT32 fields take bytes 0 to 35; bytes 36 to 39 are padding with no name, so they are
    // read by offset.
    UINT32 Fill;
    std::memcpy(&Fill, reinterpret_cast<UINT8 *>(Record) + 36, sizeof Fill);
    FUZZ_CHECK(Fill == 0 && Record->tm_gmtoff == 0 && Record->tm_zone == nullptr,
               "gmtime of %lld: the record was not cleared (fill %#x)", (long long)Time, Fill);
    // The caller owns the record and has to release it before the pool balance is checked.
    Free(Record);
  }
  // Comes before the balance check, so a block left behind by this call would show there.
  FUZZ_CHECK(Gmtime(nullptr) == nullptr, "gmtime of NULL");
  ExpectPoolBalanced();
  return 0;
}
