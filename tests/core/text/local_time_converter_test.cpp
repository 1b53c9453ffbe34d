#include "velmarq/text/local_time_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/time_zone.h"

namespace velmarq {
namespace {

struct LocalFields {
  int64_t year, month, day, hour, minute, second;
};

std::string describe(const LocalFields& f) {
  return std::to_string(f.year) + "-" + std::to_string(f.month) + "-" + std::to_string(f.day) +
         " " + std::to_string(f.hour) + ":" + std::to_string(f.minute) + ":" +
         std::to_string(f.second);
}

bool sameFields(const DateTime::CalendarFields& a, const DateTime::CalendarFields& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

// The converter must give what the C library gives through DateTime, for every time: ordinary
// ones, ones skipped or repeated by a change of offset, rolled-over fields, and times far out.
void expectSameAsDateTime(LocalTimeConverter& converter, const LocalFields& f) {
  const std::optional<DateTime> expected =
      DateTime::local(f.year, f.month, f.day, f.hour, f.minute, f.second);
  const std::optional<DateTime> actual =
      converter.local(f.year, f.month, f.day, f.hour, f.minute, f.second);
  ASSERT_EQ(actual, expected) << describe(f);
  if (expected) {
    EXPECT_TRUE(sameFields(converter.calendarFields(*actual), expected->calendarFields()))
        << describe(f);
  }
}

// Local times every 20 minutes from ten days before to ten days after each given day, so that
// every change of offset near it is crossed, in one converter that keeps what it learned.
std::vector<LocalFields> timesAround(const std::vector<LocalFields>& days) {
  std::vector<LocalFields> times;
  for (const LocalFields& day : days) {
    for (int64_t minutes = -10 * 24 * 60; minutes <= 10 * 24 * 60; minutes += 20)
      times.push_back({day.year, day.month, day.day, 0, minutes, 0});
  }
  return times;
}

struct ZoneCase {
  const char* zone;
  std::vector<LocalFields> changeDays;  // days on or near which the zone's offset changes
};

TEST(LocalTimeConverterTest, GivesTheCLibrarysAnswerAroundChangesOfOffset) {
  const std::vector<ZoneCase> cases = {
      {"Europe/Berlin", {{2021, 3, 28, 0, 0, 0}, {2021, 10, 31, 0, 0, 0}}},
      {"America/New_York", {{2023, 3, 12, 0, 0, 0}, {2023, 11, 5, 0, 0, 0}}},
      // A half-hour change, and a change at midnight that skips the day's first hour.
      {"Australia/Lord_Howe", {{2022, 4, 3, 0, 0, 0}, {2022, 10, 2, 0, 0, 0}}},
      {"America/Sao_Paulo", {{2018, 11, 4, 0, 0, 0}, {2019, 2, 16, 0, 0, 0}}},
      // 30 December 2011 does not exist in Samoa: the zone moved by a whole day.
      {"Pacific/Apia", {{2011, 12, 30, 0, 0, 0}}},
      // Negative daylight-saving time in the zone data; a two-hour change.
      {"Europe/Dublin", {{2020, 3, 29, 0, 0, 0}, {2020, 10, 25, 0, 0, 0}}},
      {"Antarctica/Troll", {{2021, 3, 28, 0, 0, 0}, {2021, 10, 31, 0, 0, 0}}},
      {"Asia/Kathmandu", {{1986, 1, 1, 0, 0, 0}}},
      {"UTC", {{2024, 2, 29, 0, 0, 0}}},
  };
  for (const ZoneCase& zoneCase : cases) {
    SCOPED_TRACE(zoneCase.zone);
    const test::ScopedTimeZone zone(zoneCase.zone);
    LocalTimeConverter converter;
    for (const LocalFields& time : timesAround(zoneCase.changeDays))
      expectSameAsDateTime(converter, time);
  }
}

TEST(LocalTimeConverterTest, RolledOverAndFarOutFieldsAreAnsweredAsDateTimeAnswersThem) {
  const test::ScopedTimeZone zone("Europe/Berlin");
  LocalTimeConverter converter;
  const std::vector<LocalFields> table = {
      {2021, 2, 30, 12, 0, 0},                              // 2 March
      {2021, 13, 1, 0, 0, 0},                               // January of the next year
      {2021, 3, 28, 2, 30, 0},                              // skipped by the change to summer time
      {2021, 10, 31, 2, 30, 0},                             // repeated by the change to winter time
      {2021, 7, 14, 24, 0, 0},                              // midnight after the day
      {2021, 7, 14, 9, 30, 5},         {1, 1, 1, 0, 0, 0},  // the first converted day
      {9999, 12, 31, 23, 59, 59},                           // the last converted second
      {0, 12, 31, 12, 0, 0},                                // before year 1: the C library answers
      {10000, 1, 1, 0, 0, 0},          // after year 9999: the C library answers
      {1969, 12, 31, 23, 59, 59},      // negative seconds since the epoch
      {2000, 1, 1, 0, 0, 3000000000},  // a field past what the C library takes: none
      {2000, 1, 1, 0, 0, -3000000000},
  };
  for (const LocalFields& time : table)
    expectSameAsDateTime(converter, time);
}

TEST(LocalTimeConverterTest, CalendarFieldsOfUtcAndLocalTimes) {
  const test::ScopedTimeZone zone("America/New_York");
  LocalTimeConverter converter;
  for (const int64_t seconds : {int64_t{0}, int64_t{1678604400}, int64_t{1699163999},
                                int64_t{1699164000}, int64_t{-86400 * 365}}) {
    const DateTime utc = DateTime::fromMicrosecondsSinceEpoch(seconds * 1000000, true);
    const DateTime local = utc.toLocal();
    EXPECT_TRUE(sameFields(converter.calendarFields(utc), utc.calendarFields())) << seconds;
    EXPECT_TRUE(sameFields(converter.calendarFields(local), local.calendarFields())) << seconds;
  }
}

}  // namespace
}  // namespace velmarq
