/*
 * Checks DateTime: UTC times built from rolled-over fields, rounding of whole units before the
 * epoch, local times in a zone with daylight-saving time, ISO 8601 output, and a table of accepted
 * and rejected text forms for parsing.
 */
#include "velmarq/text/date_time.h"

#include <gtest/gtest.h>

#include "support/time_zone.h"

namespace velmarq {
namespace {

// Tests of local times set the zone they need (Europe/Berlin, with daylight-saving time).

TEST(DateTimeTest, UtcCalendarFieldsAndRollOver) {
  // Traced: 61 s is 1 min 1 s, giving 25:62:01; 62 min is 1 h 2 min, giving 26:02:01; 26 h is one
  // day and 2 h, so 31 December plus one day is 1 January 2025 at 02:02:01. The 1500 µs split into
  // 1 ms and 500 µs.
  const DateTime t = *DateTime::utc(2024, 13, 0, 25, 61, 61, 1500);
  // Month 13 of 2024 is January 2025; day 0 is 31 December 2024; 25:61:61 rolls into the next day.
  EXPECT_EQ(t.year(), 2025);
  EXPECT_EQ(t.month(), 1);
  EXPECT_EQ(t.day(), 1);
  EXPECT_EQ(t.hour(), 2);
  EXPECT_EQ(t.minute(), 2);
  EXPECT_EQ(t.second(), 1);
  EXPECT_EQ(t.millisecond(), 1);
  EXPECT_EQ(t.microsecond(), 500);
  EXPECT_TRUE(t.isUtc());
  // 1904 to 1970 is 66 years with 17 leap years: 24107 days × 86400 s = 2082844800 s, negative
  // because it lies before the epoch.
  EXPECT_EQ(DateTime::utc(1904, 1, 1)->microsecondsSinceEpoch(), -2082844800LL * 1000000);
}

TEST(DateTimeTest, WholeMillisecondsAndSecondsRoundTowardsNegativeInfinity) {
  struct Case {
    int64_t micros, millis, seconds;
  };
  // Rounding down, not towards zero: -1000001 µs gives -1001 ms and -2 s, where truncation would
  // give -1000 and -1.
  const Case cases[] = {
      {0, 0, 0},       {1999999, 1999, 1},    {-1, -1, -1},
      {-1000, -1, -1}, {-1000001, -1001, -2}, {-2000000, -2000, -2},
  };
  for (const Case& c : cases) {
    const DateTime t = DateTime::fromMicrosecondsSinceEpoch(c.micros, true);
    EXPECT_EQ(t.millisecondsSinceEpoch(), c.millis) << c.micros;
    EXPECT_EQ(t.secondsSinceEpoch(), c.seconds) << c.micros;
  }
}

TEST(DateTimeTest, LocalTimesUseTheProcessZone) {
  const test::ScopedTimeZone zone("Europe/Berlin");
  const DateTime summer = *DateTime::local(2021, 7, 14, 9, 30, 5);
  EXPECT_FALSE(summer.isUtc());
  EXPECT_EQ(summer.hour(), 9);
  // Berlin in July is UTC+2, so 09:30 local is 07:30 UTC.
  EXPECT_EQ(summer.toUtc().hour(), 7);
  // 02:30 on 28 March 2021 does not exist in Berlin: it does not read back unchanged.
  const auto gap = DateTime::local(2021, 3, 28, 2, 30);
  ASSERT_TRUE(gap.has_value());
  // Compares minutes of the day; where the gap time lands is left to the C library, so the test
  // only requires that it moved.
  EXPECT_NE(gap->hour() * 60 + gap->minute(), 2 * 60 + 30);
}

TEST(DateTimeTest, Iso8601TextForms) {
  // Three fraction digits when the microseconds are whole milliseconds, six otherwise.
  EXPECT_EQ(DateTime::utc(2024, 5, 6, 7, 8, 9, 123000)->toIso8601String(),
            "2024-05-06T07:08:09.123Z");
  EXPECT_EQ(DateTime::utc(2024, 5, 6, 7, 8, 9, 123456)->toIso8601String(),
            "2024-05-06T07:08:09.123456Z");
  // A year below 1000 is padded to four digits, and a local time carries no "Z".
  EXPECT_EQ(DateTime::local(987, 1, 2)->toIso8601String(), "0987-01-02T00:00:00.000");
  // A year past 9999 takes a sign and six digits.
  EXPECT_EQ(DateTime::utc(12345, 1, 1)->toIso8601String(), "+012345-01-01T00:00:00.000Z");
}

TEST(DateTimeTest, ParseTable) {
  const test::ScopedTimeZone zone("Europe/Berlin");
  struct Case {
    const char* text;
    bool ok;
    bool isUtc;
    int64_t utcMicros;  // compared when ok
  };
  const int64_t base = DateTime::utc(2024, 1, 2, 3, 4, 5)->microsecondsSinceEpoch();
  // Berlin in January is UTC+1.
  const int64_t berlinBase = base - 3600LL * 1000000;  // 03:04:05 in Berlin (winter) is 02:04:05Z
  // Traced rules: an offset is taken off the local time (05:04:05+02:00 is 03:04:05Z); fraction
  // digits past six are cut, not rounded (,1234567 gives 123456 µs); missing minutes or seconds
  // count as zero ("T0304Z" is base minus 5 s); a lower-case "z" is accepted but a lower-case "t"
  // is not; a one-digit hour, a one-digit offset hour, two spaces before the zone or any trailing
  // text is rejected.
  const Case cases[] = {
      {"2024-01-02T03:04:05Z", true, true, base},
      {"2024-01-02T03:04:05.000Z", true, true, base},
      {"2024-01-02 03:04:05z", true, true, base},
      {"20240102T030405Z", true, true, base},
      {"2024-01-02T03:04:05.5Z", true, true, base + 500000},
      {"2024-01-02T03:04:05,1234567Z", true, true, base + 123456},
      {"2024-01-02T05:04:05+02:00", true, true, base},
      {"2024-01-02T05:04:05 +0200", true, true, base},
      {"2024-01-02T01:04:05-02", true, true, base},
      {"2024-01-02T03:04:05", true, false, berlinBase},
      {"2024-01-02", true, false, berlinBase - (3 * 3600 + 4 * 60 + 5) * 1000000LL},
      {"2024-01-02T03", true, false, berlinBase - (4 * 60 + 5) * 1000000LL},
      {"+002024-01-02T03:04:05Z", true, true, base},
      {"2024-01-02T0304Z", true, true, base - 5 * 1000000LL},
      {"2024-01-02T03:0405Z", true, true, base},
      {"2024-01-02T0304:05 Z", true, true, base},
      {"2024-01-02Z", false, false, 0},  // a zone needs a time
      {"2024-01-02t03:04:05Z", false, false, 0},
      {"2024-01-02T3:04:05Z", false, false, 0},
      {"2024-01-02T03:04:05+02:", false, false, 0},
      {"2024-01-02T03:04:05+2", false, false, 0},
      {"2024-01-02T03:04:05  Z", false, false, 0},
      {"1234567-01-02", false, false, 0},
      {"", false, false, 0},
      {"2024", false, false, 0},
      {"2024-1-02", false, false, 0},
      {"2024-01-02T03:04:05Q", false, false, 0},
      {"2024-01-02T03:04:05.Z", false, false, 0},
      {"yesterday", false, false, 0},
      {"2024-01-02T03:04:05Z ", false, false, 0},
  };
  for (const Case& c : cases) {
    const auto parsed = DateTime::parse(c.text);
    // ASSERT so that a missing result is never dereferenced below.
    ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
    if (!c.ok)
      continue;
    EXPECT_EQ(parsed->isUtc(), c.isUtc) << c.text;
    EXPECT_EQ(parsed->microsecondsSinceEpoch(), c.utcMicros) << c.text;
  }
}

}  // namespace
}  // namespace velmarq
