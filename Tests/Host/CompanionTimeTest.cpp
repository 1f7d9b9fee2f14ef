// The import library's clocks, local time, mktime, timegm and strftime against the host C
// library's (in UTC), the fake firmware's clock and Stall; and its C locale and error texts.
#include <Companion.h>

#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <random>
#include <string>
#include <vector>

#include <Clock.h>
#include "DriverFixture.h"

namespace {
class CompanionTimeTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    Companion::gSystemTable = Firmware.SystemTable();
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    Companion::gSystemTable = nullptr;
    DriverTest::TearDown();
  }
  INT32 &Errno() { return *LibC::ErrnoLocation(); }
};

std::vector<int> Fields(const LibC::tm &Record) {
  return {Record.tm_sec, Record.tm_min, Record.tm_hour, Record.tm_mday, Record.tm_mon, Record.tm_year, Record.tm_wday, Record.tm_yday};
}
std::vector<int> Fields(const struct tm &Record) {
  return {Record.tm_sec, Record.tm_min, Record.tm_hour, Record.tm_mday, Record.tm_mon, Record.tm_year, Record.tm_wday, Record.tm_yday};
}

LibC::tm Ours(const struct tm &Host) {
  LibC::tm Record{};
  Record.tm_sec = Host.tm_sec, Record.tm_min = Host.tm_min, Record.tm_hour = Host.tm_hour;
  Record.tm_mday = Host.tm_mday, Record.tm_mon = Host.tm_mon, Record.tm_year = Host.tm_year;
  Record.tm_wday = Host.tm_wday, Record.tm_yday = Host.tm_yday;
  return Record;
}

// Fields far out of their ranges, in both directions, carry as the host's timegm carries them.
TEST_F(CompanionTimeTest, TimegmNormalisesAsTheHostDoes) {
  std::mt19937_64 Random(7);
  auto Field = [&Random](int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random); };
  for (int Round = 0; Round < 200000; Round++) {
    struct tm Host = {};
    Host.tm_year = Field(-2000, 8000), Host.tm_mon = Field(-40, 40), Host.tm_mday = Field(-400, 400);
    Host.tm_hour = Field(-100, 100), Host.tm_min = Field(-5000, 5000), Host.tm_sec = Field(-200000, 200000);
    LibC::tm Record = Ours(Host);
    SCOPED_TRACE(testing::Message() << Host.tm_year << "-" << Host.tm_mon << "-" << Host.tm_mday << " " << Host.tm_hour << ":" << Host.tm_min << ":" << Host.tm_sec);
    ASSERT_EQ(Companion::timegm(&Record), (LibC::time_t)::timegm(&Host));
    ASSERT_EQ(Fields(Record), Fields(Host));
    ASSERT_EQ(Record.tm_gmtoff, 0);
  }
  // A year int cannot hold: -1, EOVERFLOW, the record as it was.
  LibC::tm Record{};
  Record.tm_year = 2147483647, Record.tm_mon = 12, Record.tm_mday = 1;
  Errno() = 0;
  EXPECT_EQ(Companion::timegm(&Record), -1);
  EXPECT_EQ(Errno(), Companion::kEOVERFLOW);
  EXPECT_EQ(Record.tm_mon, 12);
}

// The clock's zone is the minutes to add to its local time to reach UTC: -60 is an hour ahead.
TEST_F(CompanionTimeTest, LocalTimeIsTheClocksZone) {
  const struct {
    INT16 Zone;
    INT64 Offset;
  } Cases[] = {{EFI_UNSPECIFIED_TIMEZONE, 0}, {0, 0}, {-60, 3600}, {330, -19800}, {-1440, 86400}, {1441, -86460}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Zone);
    Firmware.Clock = ClockReading({2024, 2, 29, 23, 30, 0}, Case.Zone);
    LibC::time_t Now = LibC::time(nullptr);
    LibC::tm Local;
    ASSERT_EQ(Companion::localtime_r(&Now, &Local), &Local);
    time_t Shifted = (time_t)(Now + Case.Offset);
    struct tm Host;
    gmtime_r(&Shifted, &Host);
    EXPECT_EQ(Fields(Local), Fields(Host));
    EXPECT_EQ(Local.tm_gmtoff, Case.Offset);
    EXPECT_EQ(Local.tm_isdst, 0);
    EXPECT_STREQ(Local.tm_zone, Case.Offset == 0 ? "UTC" : "");
    // Local time reads what the clock reads, whatever its zone.
    EXPECT_EQ(Local.tm_hour, 23);
    EXPECT_EQ(Local.tm_min, 30);
    EXPECT_EQ(Local.tm_mday, 29);
    EXPECT_EQ(Companion::localtime(&Now)->tm_hour, Local.tm_hour);
    // mktime takes the record back to the same time, and brings its fields into range.
    Local.tm_min += 90;
    EXPECT_EQ(Companion::mktime(&Local), Now + 90 * 60);
    EXPECT_EQ(Local.tm_min, 0);
  }
  // No clock at all: UTC.
  Firmware.GetTimeStatus = EFI_DEVICE_ERROR;
  LibC::time_t Time = 86400;
  EXPECT_EQ(Companion::localtime(&Time)->tm_gmtoff, 0);
}

// Every conversion of the C locale over random times of years 1 to 9999, and the ends of the buffer.
TEST_F(CompanionTimeTest, StrftimeWritesWhatTheHostWrites) {
  const char *Format = "%a|%A|%b|%B|%c|%C|%d|%D|%e|%F|%g|%G|%h|%H|%I|%j|%m|%M|%n|%p|%r|%R|%S|%t|%T|%u|%U|%V|%w|%W|%x|%X|%y|%Y|%z|%Z|%%|%Ey|%OH|%q";
  std::mt19937_64 Random(11);
  std::uniform_int_distribution<int64_t> Times(-62135596800LL, 253402300799LL);
  for (int Round = 0; Round < 100000; Round++) {
    time_t Time = (time_t)Times(Random);
    struct tm Host;
    gmtime_r(&Time, &Host);
    LibC::tm Record = Ours(Host);
    Record.tm_zone = Host.tm_zone;
    char Expected[512], Actual[512];
    size_t Length = ::strftime(Expected, sizeof Expected, Format, &Host);
    ASSERT_EQ(Companion::strftime(Actual, sizeof Actual, Format, &Record), Length) << Time;
    ASSERT_STREQ(Actual, Expected) << Time;
  }
  LibC::tm Record{};
  Record.tm_gmtoff = -(5 * 3600 + 30 * 60);
  char Buffer[8];
  EXPECT_EQ(Companion::strftime(Buffer, sizeof Buffer, "%z", &Record), 5u);
  EXPECT_STREQ(Buffer, "-0530");
  EXPECT_EQ(Companion::strftime(Buffer, 5, "%z", &Record), 0u) << "no room for the terminator";
  EXPECT_EQ(Companion::strftime(Buffer, 0, "%z", &Record), 0u);
}

TEST_F(CompanionTimeTest, ClocksReadTheFirmwareAndTheCounter) {
  Firmware.Clock = ClockReading({2030, 6, 15, 12, 0, 1});
  Firmware.Clock.Nanosecond = 250000000;
  Companion::timespec Time;
  ASSERT_EQ(Companion::clock_gettime(Companion::kClockRealtime, &Time), 0);
  EXPECT_EQ(Time.tv_sec, LibC::time(nullptr));
  EXPECT_EQ(Time.tv_nsec, 250000000);
  Firmware.Clock.Nanosecond = 1000000000;  // beyond its range: whole seconds
  ASSERT_EQ(Companion::clock_gettime(Companion::kClockRealtime, &Time), 0);
  EXPECT_EQ(Time.tv_nsec, 0);

  Companion::timespec Before{}, After{};
  ASSERT_EQ(Companion::clock_gettime(Companion::kClockMonotonic, &Before), 0);
  for (int Read = 0; Read < 10000; Read++) {
    ASSERT_EQ(Companion::clock_gettime(Companion::kClockMonotonic, &After), 0);
    ASSERT_TRUE(After.tv_sec > Before.tv_sec || (After.tv_sec == Before.tv_sec && After.tv_nsec >= Before.tv_nsec));
    ASSERT_LT(After.tv_nsec, 1000000000);
    Before = After;
  }
  Companion::timespec Step;
  ASSERT_EQ(Companion::clock_getres(Companion::kClockMonotonic, &Step), 0);
  EXPECT_EQ(Step.tv_sec, 0);
  EXPECT_GE(Step.tv_nsec, 1);
  EXPECT_GE(Companion::clock(), 0);

  Errno() = 0;
  EXPECT_EQ(Companion::clock_gettime(42, &Time), -1);
  EXPECT_EQ(Errno(), Companion::kEINVAL);
  Firmware.GetTimeStatus = EFI_DEVICE_ERROR;
  EXPECT_EQ(Companion::clock_gettime(Companion::kClockRealtime, &Time), -1);
  EXPECT_EQ(Errno(), Companion::kEIO);
}

// Sleeping asks Stall for at least the time asked, and never for a request that is no time.
TEST_F(CompanionTimeTest, SleepsAreStalls) {
  Companion::timespec Left = {5, 5};
  Companion::timespec Request = {1, 1};
  EXPECT_EQ(Companion::nanosleep(&Request, &Left), 0);
  EXPECT_EQ(Left.tv_sec, 0);
  EXPECT_EQ(Left.tv_nsec, 0);
  EXPECT_EQ(Companion::usleep(250), 0);
  EXPECT_EQ(Companion::sleep(2), 0u);
  EXPECT_EQ(Firmware.Stalls, (std::vector<UINTN>{1000001, 250, 2000000}));
  Firmware.Stalls.clear();
  for (Companion::timespec Bad : {Companion::timespec{0, -1}, Companion::timespec{0, 1000000000}, Companion::timespec{-1, 0}}) {
    Errno() = 0;
    EXPECT_EQ(Companion::nanosleep(&Bad, nullptr), -1);
    EXPECT_EQ(Errno(), Companion::kEINVAL);
  }
  EXPECT_TRUE(Firmware.Stalls.empty());
}

// Categories are the SDK's locale.h's: LC_ALL is 0, LC_TIME 5.
TEST(CompanionLocaleTest, OnlyTheCLocale) {
  for (const char *Name : {(const char *)nullptr, "", "C", "POSIX"}) EXPECT_STREQ(Companion::setlocale(0, Name), "C");
  EXPECT_EQ(Companion::setlocale(0, "de_DE.UTF-8"), nullptr);
  EXPECT_EQ(Companion::setlocale(6, "C"), nullptr);
  Companion::lconv *Conventions = Companion::localeconv();
  EXPECT_STREQ(Conventions->decimal_point, ".");
  EXPECT_STREQ(Conventions->thousands_sep, "");
  EXPECT_EQ(Conventions->int_n_sign_posn, 127);
  EXPECT_LT(Companion::strcoll("a", "\xE9"), 0) << "bytes unsigned";
  EXPECT_EQ(Companion::strcoll("same", "same"), 0);
  char Buffer[8] = "xxxxxxx";
  EXPECT_EQ(Companion::strxfrm(Buffer, "abc", sizeof Buffer), 3u);
  EXPECT_STREQ(Buffer, "abc");
  EXPECT_EQ(Companion::strxfrm(Buffer, "longer than eight", sizeof Buffer), 17u);
  EXPECT_STREQ(Buffer, "abc") << "no room: nothing written";
}

// Every number errno.h names has a text of its own; others are said to be unknown.
TEST(CompanionErrorTextTest, EveryNumberHasItsText) {
  std::vector<std::string> Seen;
#define CHECK_TEXT(Name, Number, Text)                    \
  EXPECT_STREQ(Companion::strerror(Number), Text) << #Name; \
  Seen.push_back(Companion::strerror(Number));
  __LIBCDLL_ERRNO_VALUES(CHECK_TEXT)
#undef CHECK_TEXT
  std::sort(Seen.begin(), Seen.end());
  EXPECT_EQ(std::adjacent_find(Seen.begin(), Seen.end()), Seen.end()) << "two numbers share a text";
  EXPECT_STREQ(Companion::strerror(ENOENT), "No such file or directory");
  EXPECT_STREQ(Companion::strerror(0), "Success");
  EXPECT_STREQ(Companion::strerror(999), "Unknown error 999");
  EXPECT_STREQ(Companion::strerror(-1), "Unknown error -1");
}
}  // namespace
