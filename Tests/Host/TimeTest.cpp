// Calendar time through the table: time and gettimeofday over the fake firmware's clock, gmtime
// against the host's gmtime_r and timegm, and against the plain count-forward year loop that a
// time from 1970 on must still agree with.
#include <time.h>

#include <climits>
#include <optional>
#include <random>

#include <Clock.h>
#include "DriverFixture.h"

namespace {
// SetClock feeds the fake firmware's clock for time and gettimeofday; Broken runs gmtime, checks
// the record's zone fields and heap block, and hands back a host struct tm that the comparisons
// can use.
class TimeTest : public DriverTest {
 protected:
  decltype(&LibC::time) Time = nullptr;
  decltype(&LibC::gettimeofday) Gettimeofday = nullptr;
  decltype(&LibC::gmtime) Gmtime = nullptr;
  decltype(&LibC::free) Free = nullptr;

  void SetUp() override {
    DriverTest::SetUp();
    Time = EXPORTED(time, time);
    Gettimeofday = EXPORTED(gettimeofday, gettimeofday);
    Gmtime = EXPORTED(gmtime, gmtime);
    Free = EXPORTED(free, free);
  }

  // The ignored fields get values that would show: a nanosecond part rounded up would put the
  // result one second out. At may hold fields past the calendar's ranges, such as month 0 or 13.
  void SetClock(const CalendarTime &At, INT16 Zone) {
    Firmware.Clock = ClockReading(At, Zone);
    Firmware.Clock.Nanosecond = 999999999;  // ignored
    Firmware.Clock.Daylight = 3;  // ignored
  }

  // time() with an out cell, which must hold the same value afterwards.
  INT64 ReadTime() {
    INT64 Cell = 0x5A5A5A5A;
    INT64 Result = Time(&Cell);
    EXPECT_EQ(Cell, Result) << "out cell";
    return Result;
  }

  // gmtime of Value as the host's struct tm (nullopt for NULL), with the record freed again.
  std::optional<struct tm> Broken(INT64 Value) {
    LibC::tm *Record = Gmtime(&Value);
    if (Record == nullptr) return std::nullopt;
    // The pointer handed out lies 16 bytes past the start of its pool block, so the header is
    // stepped back over before the block is looked up.
    EXPECT_TRUE(Firmware.IsOutstanding(reinterpret_cast<UINT8 *>(Record) - 16)) << "not a heap block";
    EXPECT_EQ(Record->tm_isdst, 0);
    EXPECT_EQ(Record->tm_gmtoff, 0);
    EXPECT_EQ(Record->tm_zone, nullptr);
    UINT32 Fill;
    // Nine 4-byte ints end at byte 36 and tm_gmtoff starts at 40. No field names the four bytes
    // between, and a new pool block holds a nonzero pattern, so zero here means gmtime cleared
    // them.
    std::memcpy(&Fill, reinterpret_cast<UINT8 *>(Record) + 36, 4);
    EXPECT_EQ(Fill, 0u) << "alignment fill not cleared";
    struct tm Host = {};
    Host.tm_sec = Record->tm_sec;
    Host.tm_min = Record->tm_min;
    Host.tm_hour = Record->tm_hour;
    Host.tm_mday = Record->tm_mday;
    Host.tm_mon = Record->tm_mon;
    Host.tm_year = Record->tm_year;
    Host.tm_wday = Record->tm_wday;
    Host.tm_yday = Record->tm_yday;
    // Freed only after the copy, because the fake pool overwrites a block when it is freed.
    Free(Record);
    return Host;
  }

  void ExpectSameAsHost(INT64 Value) {
    struct tm Host;
    time_t HostValue = Value;
    // A NULL from the host is a valid answer: it means the year does not fit tm_year, and gmtime
    // must then give NULL as well.
    bool HostFits = gmtime_r(&HostValue, &Host) != nullptr;
    std::optional<struct tm> Ours = Broken(Value);
    ASSERT_EQ(Ours.has_value(), HostFits) << Value;
    if (HostFits) ExpectSameFields(*Ours, Host, Value);
  }

  static void ExpectSameFields(const struct tm &Ours, const struct tm &Expected, INT64 Value) {
    EXPECT_EQ(Ours.tm_sec, Expected.tm_sec) << Value;
    EXPECT_EQ(Ours.tm_min, Expected.tm_min) << Value;
    EXPECT_EQ(Ours.tm_hour, Expected.tm_hour) << Value;
    EXPECT_EQ(Ours.tm_mday, Expected.tm_mday) << Value;
    EXPECT_EQ(Ours.tm_mon, Expected.tm_mon) << Value;
    EXPECT_EQ(Ours.tm_year, Expected.tm_year) << Value;
    EXPECT_EQ(Ours.tm_wday, Expected.tm_wday) << Value;
    EXPECT_EQ(Ours.tm_yday, Expected.tm_yday) << Value;
  }
};

TEST_F(TimeTest, TimeCountsTheClockReading) {
  struct Case {
    UINT16 Year;
    UINT8 Month, Day, Hour, Minute, Second;
    INT16 Zone;
    INT64 Expected;
  };
  // The zone is the minutes to add to the reading to reach UTC: -60 takes 3600 seconds off
  // 951827696 and gives 951824096, and 60 adds them. An unspecified zone changes nothing.
  const Case Cases[] = {
      {1970, 1, 1, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0},
      {2000, 2, 29, 12, 34, 56, EFI_UNSPECIFIED_TIMEZONE, 951827696},
      {2000, 2, 29, 12, 34, 56, -60, 951824096},
      {2000, 2, 29, 12, 34, 56, 60, 951831296},
      {2024, 12, 31, 23, 59, 59, EFI_UNSPECIFIED_TIMEZONE, 1735689599},
      {2000, 3, 0, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 951868800},  // Day 0 counts as the 1st
      {2000, 3, 1, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 951868800},
  };
  for (const Case &C : Cases) {
    SetClock({C.Year, C.Month, C.Day, C.Hour, C.Minute, C.Second}, C.Zone);
    EXPECT_EQ(ReadTime(), C.Expected) << C.Year << "-" << +C.Month << "-" << +C.Day << " zone " << C.Zone;
    EXPECT_EQ(Time(nullptr), C.Expected);
  }
}

TEST_F(TimeTest, TimeTakesMonthZeroAsJanuaryAndThirteenAsTheNextYear) {
  // The years cover both lengths that month 13 has to step over: 366 days for 2000, 365 for the
  // rest, 2100 included.
  for (UINT16 Year : {1970, 1999, 2000, 2100}) {
    SetClock({Year, 1, 5, 6, 7, 8}, EFI_UNSPECIFIED_TIMEZONE);
    INT64 January = ReadTime();
    SetClock({Year + 1, 1, 5, 6, 7, 8}, EFI_UNSPECIFIED_TIMEZONE);
    INT64 NextJanuary = ReadTime();
    SetClock({Year, 0, 5, 6, 7, 8}, EFI_UNSPECIFIED_TIMEZONE);
    EXPECT_EQ(ReadTime(), January) << Year;
    SetClock({Year, 13, 5, 6, 7, 8}, EFI_UNSPECIFIED_TIMEZONE);
    EXPECT_EQ(ReadTime(), NextJanuary) << Year;
  }
}

TEST_F(TimeTest, UnusableReadingsGiveZeroAndLeaveTheCellAlone) {
  struct Case {
    const char *What;
    UINT16 Year;
    UINT8 Month;
    EFI_STATUS Status;
  };
  const Case Cases[] = {
      {"year 1969", 1969, 12, EFI_SUCCESS},
      {"year 0", 0, 1, EFI_SUCCESS},
      {"clock failure", 2024, 6, EFI_DEVICE_ERROR},
      {"month 14", 2024, 14, EFI_SUCCESS},
      {"month 255", 2024, 255, EFI_SUCCESS},
  };
  for (const Case &C : Cases) {
    // For the 1969 case this is the second before the epoch, whose plain count would be -1; the
    // answer must be 0 instead.
    SetClock({C.Year, C.Month, 31, 23, 59, 59}, EFI_UNSPECIFIED_TIMEZONE);
    Firmware.GetTimeStatus = C.Status;
    // Two calls must add exactly two clock reads, so a failed or unusable reading is not retried.
    size_t Calls = Firmware.GetTimeCalls;
    INT64 Cell = 0x5A5A5A5A;
    EXPECT_EQ(Time(&Cell), 0) << C.What;
    EXPECT_EQ(Cell, 0x5A5A5A5A) << C.What;
    EXPECT_EQ(Time(nullptr), 0) << C.What;
    EXPECT_EQ(Firmware.GetTimeCalls, Calls + 2) << C.What;
  }
}

// Every field of a reading is added in unchecked, so out-of-range ones carry over just as the
// host's timegm normalises them.
TEST_F(TimeTest, TimeAgreesWithHostTimegm) {
  // A fixed seed gives the same samples in each run, so a failure can be repeated. Hours reach 24,
  // minutes and seconds 60, and day 31 goes with any month: 31 February 2001 must count as 3
  // March.
  std::mt19937_64 Random(1);
  for (int Sample = 0; Sample < 100000; Sample++) {
    // Braces take the draws in order: year, month (1 to 13), day, hour, minute, second.
    const CalendarTime At = {(int)(Random() % (65535 - 1970 + 1)) + 1970, (int)(Random() % 13) + 1,
                             (int)(Random() % 31) + 1, (int)(Random() % 25), (int)(Random() % 61), (int)(Random() % 61)};
    INT16 Zone = Random() % 4 == 0 ? EFI_UNSPECIFIED_TIMEZONE : (INT16)((int)(Random() % 2881) - 1440);
    SetClock(At, Zone);
    struct tm Fields = HostCalendar(At);
    INT64 Expected = timegm(&Fields) + (Zone == EFI_UNSPECIFIED_TIMEZONE ? 0 : Zone * 60);
    ASSERT_EQ(ReadTime(), Expected) << Firmware.Clock.Year << "-" << +Firmware.Clock.Month << "-"
                                    << +Firmware.Clock.Day << " zone " << Zone;
  }
}

TEST_F(TimeTest, GettimeofdayReportsWholeSecondsEvenWhenTheClockFails) {
  UINT8 Zone[16];
  std::memset(Zone, 0xA5, sizeof Zone);
  for (EFI_STATUS Status : {EFI_SUCCESS, EFI_DEVICE_ERROR}) {
    SetClock({2024, 12, 31, 23, 59, 59}, EFI_UNSPECIFIED_TIMEZONE);
    Firmware.GetTimeStatus = Status;
    // Starting at 77, both fields show whether they were written: a failed clock must store 0, not
    // leave them as they were.
    LibC::timeval Value = {77, 77};
    EXPECT_EQ(Gettimeofday(&Value, Zone), 0);
    EXPECT_EQ(Value.tv_sec, Status == EFI_SUCCESS ? 1735689599 : 0);
    EXPECT_EQ(Value.tv_usec, 0);
  }
  for (UINT8 Byte : Zone) EXPECT_EQ(Byte, 0xA5) << "time-zone argument written";
}

// Without a timeval nothing is written (the host would fault; OVMF maps page 0 and would not).
TEST_F(TimeTest, GettimeofdayWithoutAValueWritesNothing) {
  SetClock({2024, 12, 31, 23, 59, 59}, EFI_UNSPECIFIED_TIMEZONE);
  UINT8 Zone[16];
  std::memset(Zone, 0xA5, sizeof Zone);
  EXPECT_EQ(Gettimeofday(nullptr, Zone), 0);
  EXPECT_EQ(Gettimeofday(nullptr, nullptr), 0);
  for (UINT8 Byte : Zone) EXPECT_EQ(Byte, 0xA5) << "time-zone argument written";
}

TEST_F(TimeTest, GmtimeBreaksDownKnownTimes) {
  struct Case {
    INT64 Value;
    int Year, Month, Day, Hour, Minute, Second, Wday, Yday;  // Month 1-based
  };
  // Day 0 was a Thursday, 4. 951782400 is day 11016, and (11016 + 4) % 7 gives 2, a Tuesday.
  // 5662310400 is day 65536, one more than 16 bits hold. Negative times must round down: -1 is
  // second 86399 of day -1, where truncating division would give day 0.
  const Case Cases[] = {
      {0, 1970, 1, 1, 0, 0, 0, 4, 0},
      {72000, 1970, 1, 1, 20, 0, 0, 4, 0},
      {86399, 1970, 1, 1, 23, 59, 59, 4, 0},
      {951782400, 2000, 2, 29, 0, 0, 0, 2, 59},
      {1700000000, 2023, 11, 14, 22, 13, 20, 2, 317},
      {4102444800, 2100, 1, 1, 0, 0, 0, 5, 0},
      {5662310400, 2149, 6, 7, 0, 0, 0, 6, 157},
      {-1, 1969, 12, 31, 23, 59, 59, 3, 364},
      {-86400, 1969, 12, 31, 0, 0, 0, 3, 364},
      {-86401, 1969, 12, 30, 23, 59, 59, 2, 363},
      {-62167219200, 0, 1, 1, 0, 0, 0, 6, 0},  // year 0, a leap year
  };
  for (const Case &C : Cases) {
    std::optional<struct tm> Ours = Broken(C.Value);
    ASSERT_TRUE(Ours.has_value()) << C.Value;
    struct tm Expected = HostCalendar({C.Year, C.Month, C.Day, C.Hour, C.Minute, C.Second});
    Expected.tm_wday = C.Wday;
    Expected.tm_yday = C.Yday;
    ExpectSameFields(*Ours, Expected, C.Value);
  }
}

TEST_F(TimeTest, GmtimeReturnsANewBlockEveryCall) {
  INT64 Value = 1700000000;
  LibC::tm *First = Gmtime(&Value);
  LibC::tm *Second = Gmtime(&Value);
  ASSERT_NE(First, nullptr);
  ASSERT_NE(Second, nullptr);
  EXPECT_NE(First, Second);
  EXPECT_EQ(Firmware.OutstandingBlocks(), 2u);
  // 56 bytes of record and the 16-byte heap header, asked for twice. A shared static record, which
  // the C standard allows, would fail here.
  EXPECT_EQ(Firmware.AllocationSizes, (std::vector<size_t>{56 + 16, 56 + 16}));
  // The whole record is compared, fill included, so this holds only when gmtime leaves no byte as
  // the pool gave it.
  EXPECT_EQ(std::memcmp(First, Second, sizeof(LibC::tm)), 0);
  Free(First);
  Free(Second);
}

struct Nothing {};

TEST_F(TimeTest, GmtimeWithoutATimeOrAMemoryBlockGivesNull) {
  EXPECT_EQ(Gmtime(nullptr), nullptr);
  EXPECT_EQ(Firmware.AllocateCalls, 0u);
  for (LibC::time_t Value : {0LL, 1700000000LL, -1LL}) {
    SCOPED_TRACE(Value);
    FailEachAllocation<Nothing>([] { return Nothing{}; },
                                [&](Nothing &, bool Fails) {
                                  LibC::tm *Record = Gmtime(&Value);
                                  if (Fails) {
                                    EXPECT_EQ(Record, nullptr);
                                    return;
                                  }
                                  ASSERT_NE(Record, nullptr);
                                  const time_t HostTime = Value;
                                  struct tm Host;
                                  ASSERT_NE(gmtime_r(&HostTime, &Host), nullptr);
                                  EXPECT_EQ(Record->tm_year, Host.tm_year);
                                  EXPECT_EQ(Record->tm_yday, Host.tm_yday);
                                  EXPECT_EQ(Record->tm_sec, Host.tm_sec);
                                  Free(Record);
                                });
  }
}

// The first and last second whose year tm_year holds, taken from the host, and the seconds just
// outside them; far beyond, nothing is allocated and the answer does not wait for the year.
TEST_F(TimeTest, GmtimeOfAYearBeyondTmYearGivesNullWithoutAllocating) {
  struct tm Last = {};
  // tm_year counts from 1900, so INT_MAX stands for the year 2147485547.
  Last.tm_year = INT_MAX;
  Last.tm_mon = 11;
  Last.tm_mday = 31;
  Last.tm_hour = 23;
  Last.tm_min = 59;
  Last.tm_sec = 59;
  struct tm First = {};
  First.tm_year = INT_MIN;
  First.tm_mday = 1;
  const INT64 Latest = timegm(&Last);
  const INT64 Earliest = timegm(&First);
  for (INT64 Value : {Latest, Earliest}) ExpectSameAsHost(Value);

  for (INT64 Value : {Latest + 1, Earliest - 1, INT64(1) << 62, -(INT64(1) << 62), (INT64)INT64_MAX, (INT64)INT64_MIN}) {
    // An unchanged count shows that the year is checked before a block is asked for, so the NULL
    // path has nothing to free.
    size_t Allocations = Firmware.AllocateCalls;
    EXPECT_FALSE(Broken(Value).has_value()) << Value;
    EXPECT_EQ(Firmware.AllocateCalls, Allocations) << Value;
  }
}

TEST_F(TimeTest, GmtimeAgreesWithHostGmtime) {
  std::mt19937_64 Random(2);
  std::uniform_int_distribution<INT64> Span(-(INT64(1) << 40), INT64(1) << 40);
  for (int Sample = 0; Sample < 200000; Sample++) {
    ExpectSameAsHost(Span(Random));
    // A failed ASSERT leaves only the helper it stands in, so the loop has to stop itself or go on
    // to report thousands of samples.
    if (HasFailure()) return;
  }
}

//
// The year loop as first written: count days forward from 1970, one year at a time, then take
// the last month starting on or before the day. For times from 1970 on it is the reference the
// closed-form year must reproduce exactly.
//
struct tm PlainBreakdown(INT64 Value) {
  // Row 1 is for leap years. Entries 1 to 12 hold the days before that month and entry 13 the
  // length of the year, which the year loop subtracts; entry 0 is not read here.
  static constexpr INT64 kDaysBeforeMonth[2][14] = {
      {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
      {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};
  auto IsLeap = [](INT64 Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); };
  struct tm Result = {};
  // Value must not be negative: division truncates toward zero, which would leave negative
  // seconds.
  INT64 Days = Value / 86400, Seconds = Value % 86400;
  Result.tm_sec = (int)(Seconds % 60);
  Result.tm_min = (int)((Seconds % 3600) / 60);
  Result.tm_hour = (int)(Seconds / 3600);
  Result.tm_wday = (int)((Days + 4) % 7);
  INT64 Year = 1970;
  while (Days != 0 && Days >= kDaysBeforeMonth[IsLeap(Year)][13]) Days -= kDaysBeforeMonth[IsLeap(Year++)][13];
  Result.tm_year = (int)(Year - 1900);
  Result.tm_yday = (int)Days;
  // For 951782400, day 11016, the 10957 days of 1970 to 1999 are gone and 59 remain. In the leap
  // row March starts at 60, too late, and February at 31, so the month is 2 and the day 59 - 31 +
  // 1 = 29.
  int Month = 12;
  while (Month > 1 && kDaysBeforeMonth[IsLeap(Year)][Month] > Days) Month--;
  Result.tm_mon = Month - 1;
  Result.tm_mday = (int)(Days - kDaysBeforeMonth[IsLeap(Year)][Month] + 1);
  return Result;
}

TEST_F(TimeTest, GmtimeFrom1970OnMatchesThePlainYearLoop) {
  std::vector<INT64> Values;
  // Both sides of every year's end and of every leap day, 1970 to 2500.
  for (int Year = 1970; Year <= 2500; Year++) {
    for (int Month : {0, 1, 2}) {
      struct tm Start = HostCalendar({Year, Month + 1, 1, 0, 0, 0});
      INT64 Value = timegm(&Start);
      // The first second of the month, the second before it, the last second of its first day and
      // the start of the day before. For 1 March of a leap year that last one is the start of 29
      // February.
      Values.insert(Values.end(), {Value, Value - 1, Value + 86399, Value - 86400});
    }
  }
  // And times spread up to about the year 36800.
  std::mt19937_64 Random(3);
  for (int Sample = 0; Sample < 20000; Sample++) Values.push_back((INT64)(Random() % (UINT64(1) << 40)));

  for (INT64 Value : Values) {
    // January 1970 puts -1 and -86400 in the list, which the plain loop cannot break down.
    if (Value < 0) continue;
    std::optional<struct tm> Ours = Broken(Value);
    ASSERT_TRUE(Ours.has_value()) << Value;
    ExpectSameFields(*Ours, PlainBreakdown(Value), Value);
    if (HasFailure()) return;
  }
}
}  // namespace
