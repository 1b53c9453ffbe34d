/*
 * Tests how photo folders are named from dates: parsing a dated event folder name into a year
 * folder path and a depth, checking calendar dates against a window set by the current year,
 * building capture-date folders in several formats, and composing a target folder from a file's
 * path below its source. Results can depend on the local time zone, so tests that need a
 * particular zone pin it with ScopedTimeZone for one scope. The current year is passed in
 * explicitly rather than read from the clock. Most tests are tables, with the case name streamed
 * into each failure.
 */
#include "velmarq/plan/event_folders.h"

#include <gtest/gtest.h>

#include "support/time_zone.h"
#include "velmarq/base/errors.h"

namespace velmarq {
namespace {

// Event dates are checked against a pinned current year.
constexpr int64_t kCurrentYear = 2025;

using F = TargetDateFolderFormat;
using StringList = std::vector<std::string>;

// Noon by default keeps the time away from midnight; callers pass hour 0 to test a capture at the
// very start of a day. The optional is dereferenced, so only dates that DateTime::local accepts
// may be given.
DateTime localDate(int64_t year, int month, int day, int hour = 12) {
  return *DateTime::local(year, month, day, hour);
}

// Every test file gets size 1 and the same 64-character hash; only the path, the source path and
// the capture date vary between tests.
MediaFile fileAt(const std::string& path, const std::string& sourcePath,
                 std::optional<DateTime> captureDate) {
  return MediaFile{path, sourcePath, 1, std::string(64, 'a'), captureDate};
}

// A day whose local midnight never happened: the zone moved its clocks past it (Kathmandu went
// from UTC+05:30 to UTC+05:45 at the start of 1986) or skipped the whole day (Kiritimati went
// from UTC-10 to UTC+14 after 30 December 1994). Such a date is refused instead of being built
// as a time of the day before or after, which would file the event under another year.
TEST(ValidEventDateTest, DayWithoutALocalMidnightIsRefused) {
  struct Case {
    const char* zone;
    int64_t year, month, day;
    bool valid;
  };
  // Each refused day sits next to accepted neighbours in the same zone, so the table also shows
  // that the refusal covers only that one day.
  const Case cases[] = {
      {"Asia/Kathmandu", 1986, 1, 1, false},      {"Asia/Kathmandu", 1986, 1, 2, true},
      {"Asia/Kathmandu", 1985, 12, 31, true},     {"Pacific/Kiritimati", 1994, 12, 31, false},
      {"Pacific/Kiritimati", 1994, 12, 30, true}, {"Pacific/Kiritimati", 1995, 1, 1, true},
  };
  for (const Case& c : cases) {
    // The zone is set for this loop iteration only and is restored when the guard leaves scope,
    // before the next case sets its own.
    const test::ScopedTimeZone zone(c.zone);
    const std::optional<DateTime> date = validEventDate(c.year, c.month, c.day, kCurrentYear);
    const std::string name = std::string(c.zone) + " " + std::to_string(c.year) + "-" +
                             std::to_string(c.month) + "-" + std::to_string(c.day);
    // On a mismatch the built date is printed, so a date that slid to a neighbouring day shows
    // where it landed.
    EXPECT_EQ(date.has_value(), c.valid)
        << name << " gave " << (date ? date->toIso8601String() : "none");
    // An accepted date must keep the exact year, month and day it was asked for, not a shifted
    // neighbour.
    if (date) {
      EXPECT_EQ(date->year(), c.year) << name;
      EXPECT_EQ(date->month(), c.month) << name;
      EXPECT_EQ(date->day(), c.day) << name;
    }
  }
  {
    // The year form is refused here too: its date falls on the first of January 1986, the day
    // Kathmandu skipped midnight.
    const test::ScopedTimeZone zone("Asia/Kathmandu");
    EXPECT_EQ(datedEventFolder("1986 Trip", kCurrentYear), std::nullopt);
  }
  {
    // Only names that resolve to the skipped day are refused; the month form of that December
    // still gives a depth-2 folder.
    const test::ScopedTimeZone zone("Pacific/Kiritimati");
    EXPECT_EQ(datedEventFolder("1994-12-31 New Year's Eve", kCurrentYear), std::nullopt);
    EXPECT_EQ(datedEventFolder("1994-12 December", kCurrentYear),
              (DatedEventFolder{"1994/1994-12", 2}));
  }
}

// The second field is the depth of the parsed date: 3 for a year-month-day name, 2 for year-month,
// 1 for a year alone. Day and month names both map to "year/year-month", while a year name maps to
// the year folder alone. A bare date with nothing after its separator is refused.
TEST(DatedEventFolderTest, NamesTable) {
  struct Case {
    const char* name;
    std::optional<DatedEventFolder> expected;
  };
  // The day and month forms share this path and differ only in depth.
  const DatedEventFolder may2023Day{"2023/2023-05", 3};
  const DatedEventFolder may2023Month{"2023/2023-05", 2};
  // "2028 Plans" is refused and "2027 Plans" accepted because the window ends two years after the
  // pinned 2025, and "1969 Summer" falls before the lower bound of 1970.
  const Case cases[] = {
      {"2023-05-14 Party", may2023Day},
      {"2023-05-14-Party", may2023Day},
      {"2023-05 Trip", may2023Month},
      {"2023 Holidays", DatedEventFolder{"2023", 1}},
      {"2023-Holidays", DatedEventFolder{"2023", 1}},
      {"2023-05-14", std::nullopt},
      {"2023-05", std::nullopt},
      {"2023", std::nullopt},
      {"2023-05-14_Party", std::nullopt},
      {"20230514 Party", std::nullopt},
      {"2023-02-30 Party", std::nullopt},
      {"2024-02-29 Leap day", DatedEventFolder{"2024/2024-02", 3}},
      {"2023-02-29 No leap day", std::nullopt},
      {"2023-04-31 X", std::nullopt},
      {"2023-00 X", std::nullopt},
      {"2023-13 X", std::nullopt},  // the month form matched: the year form is not tried
      {"2023-05-00 X", std::nullopt},
      {"1969 Summer", std::nullopt},
      {"1970 Start", DatedEventFolder{"1970", 1}},
      {"2027 Plans", DatedEventFolder{"2027", 1}},
      {"2027-12-31 Eve", DatedEventFolder{"2027/2027-12", 3}},
      {"2028 Plans", std::nullopt},
      // The day form needs two digits after the second hyphen; the month form then reads it.
      {"2023-05-1x Party", may2023Month},
      {"2023- ", DatedEventFolder{"2023", 1}},
      {"2023 ", std::nullopt},
      {"2023-", std::nullopt},
      {"12345 Party", std::nullopt},
      {"Party 2023-05-14", std::nullopt},
      // White space is any Unicode space; the rest needs one more character of any kind.
      {"2023-05-14\u00A0Party", may2023Day},
      {"2023-05-14\u3000Party", may2023Day},
      {"2023-05-14\u2009Party", may2023Day},
      {"2023-05-14\tParty", may2023Day},
      {"2023-05-14 \U0001F389", may2023Day},
      {"2023-\U0001F389", DatedEventFolder{"2023", 1}},
      {"2023 \xff", DatedEventFolder{"2023", 1}},
      {"2023-05-14\u0085Party", std::nullopt},  // next-line control is not white space here
      {"2023-05-14\u200BParty", std::nullopt},  // zero-width space is not white space
      // A line terminator anywhere keeps ".*$" from reaching the end.
      {"2023-05-14 Party\n", std::nullopt},
      {"2023-05-14 Par\u2028ty", std::nullopt},
      {"2023 Holi\rdays", std::nullopt},
      // Only ASCII digits are digits.
      {"\u0662\u0660\u0662\u0663-\u0660\u0665-\u0661\u0664 Party", std::nullopt},
      {"\uFF12\uFF10\uFF12\uFF13 Party", std::nullopt},
  };
  // EXPECT rather than ASSERT, so a single run reports every failing name.
  for (const Case& c : cases) {
    EXPECT_EQ(datedEventFolder(c.name, kCurrentYear), c.expected) << c.name;
  }
}

// The upper bound moves with the current year passed in. With 2025, for example, 2027 is the last
// valid year and 2028 is the first refused. Three different current years show the bound is not
// tied to the pinned constant.
TEST(DatedEventFolderTest, YearWindowFollowsTheCurrentYear) {
  for (int64_t currentYear : {1990, 2025, 2031}) {
    const std::string lastValid = std::to_string(currentYear + 2) + " Plans";
    const std::string firstInvalid = std::to_string(currentYear + 3) + " Plans";
    EXPECT_EQ(datedEventFolder(lastValid, currentYear),
              (DatedEventFolder{std::to_string(currentYear + 2), 1}))
        << currentYear;
    EXPECT_EQ(datedEventFolder(firstInvalid, currentYear), std::nullopt) << currentYear;
  }
}

// Real calendar dates only: leap days follow the century rule, so 2000-02-29 is accepted and
// 1900-02-29 refused. Years run from 1970 through the current year plus two.
TEST(ValidEventDateTest, Table) {
  struct Case {
    int64_t year, month, day;
    bool valid;
  };
  const Case cases[] = {
      {2024, 2, 29, true},  {2023, 2, 29, false}, {2000, 2, 29, true},   {1900, 2, 29, false},
      {2023, 4, 31, false}, {2023, 4, 30, true},  {2023, 0, 1, false},   {2023, 13, 1, false},
      {2023, 1, 0, false},  {2023, 12, 31, true}, {1969, 12, 31, false}, {1970, 1, 1, true},
      {2027, 12, 31, true}, {2028, 1, 1, false},
  };
  for (const Case& c : cases) {
    const std::optional<DateTime> date = validEventDate(c.year, c.month, c.day, kCurrentYear);
    ASSERT_EQ(date.has_value(), c.valid) << c.year << "-" << c.month << "-" << c.day;
    if (date) {
      // An accepted date is built as a local time, not a UTC one.
      EXPECT_FALSE(date->isUtc());
      EXPECT_EQ(date->year(), c.year);
      EXPECT_EQ(date->month(), c.month);
      EXPECT_EQ(date->day(), c.day);
    }
  }
}

// The first argument is the depth of an event folder, and the result lists the date levels still
// missing below it. At depth 3 nothing is missing; at depth 2 the day folder is added; at depth 1
// both the month and the day folders are added. Without a capture date, depth 1 or 2 gets a single
// "_unknown" instead.
TEST(RemainingCaptureDateFoldersTest, Table) {
  const DateTime june2 = localDate(2023, 6, 2);
  EXPECT_EQ(remainingCaptureDateFolders(3, june2), StringList{});
  EXPECT_EQ(remainingCaptureDateFolders(3, std::nullopt), StringList{});
  EXPECT_EQ(remainingCaptureDateFolders(2, june2), StringList{"2023-06-02"});
  EXPECT_EQ(remainingCaptureDateFolders(2, std::nullopt), StringList{"_unknown"});
  EXPECT_EQ(remainingCaptureDateFolders(1, june2), (StringList{"2023-06", "2023-06-02"}));
  EXPECT_EQ(remainingCaptureDateFolders(1, std::nullopt), StringList{"_unknown"});
  // A movie header time is UTC: its UTC calendar date counts, whatever the local zone.
  EXPECT_EQ(remainingCaptureDateFolders(1, *DateTime::utc(2020, 12, 31, 23, 30)),
            (StringList{"2020-12", "2020-12-31"}));
}

// Traced with 2 June 2023: the day-month formats swap day and month in the last level only, giving
// "2023-02-06". The compact formats drop the hyphens. With no capture date, the whole path is just
// "_unknown".
TEST(CaptureDateFolderTest, DateFoldersOrUnknown) {
  EXPECT_EQ(captureDateFolder(localDate(2023, 6, 2), F::yearMonthDay), "2023/2023-06/2023-06-02");
  EXPECT_EQ(captureDateFolder(localDate(2023, 6, 2), F::yearDayMonth), "2023/2023-06/2023-02-06");
  EXPECT_EQ(captureDateFolder(localDate(2023, 6, 2), F::compactYearMonthDay),
            "2023/202306/20230602");
  EXPECT_EQ(captureDateFolder(localDate(2023, 6, 2), F::slashYearDayMonth), "2023/202306/20230206");
  EXPECT_EQ(captureDateFolder(std::nullopt, F::yearMonthDay), "_unknown");
}

// The result is the chain of folders between the source and the file, and "" when the file sits
// directly in the source. A trailing slash on the source, or a relative source, gives the same
// kind of result.
TEST(RelativeSourceFolderTest, FolderBelowTheSource) {
  EXPECT_EQ(relativeSourceFolder(fileAt("/P/Trips/Italy/a.jpg", "/P", {}), "/P"), "Trips/Italy");
  EXPECT_EQ(relativeSourceFolder(fileAt("/P/a.jpg", "/P", {}), "/P"), "");
  EXPECT_EQ(relativeSourceFolder(fileAt("/P/x/a.jpg", "/P/", {}), "/P/"), "x");
  EXPECT_EQ(relativeSourceFolder(fileAt("photos/x/a.jpg", "photos", {}), "photos"), "x");
}

// "/Photos2/a.jpg" starts with the text "/P" yet is refused, so the check compares whole path
// components, not string prefixes. A ".." that climbs out of the source, a relative path under an
// absolute source, and the source path itself are refused as well.
TEST(RelativeSourceFolderTest, FileOutsideItsSourceIsRefused) {
  // Such a folder would lead a planned move out of the target library.
  for (const char* path : {"/Q/a.jpg", "/P/../Q/a.jpg", "/Photos2/a.jpg", "P/a.jpg", "/P"}) {
    try {
      relativeSourceFolder(fileAt(path, "/P", {}), "/P");
      // Reached only when no exception was thrown.
      ADD_FAILURE() << path;
    } catch (const StateError& error) {
      EXPECT_EQ(std::string(error.what()), "Bad state: The file " + std::string(path) +
                                               " does not lie inside its source folder /P.");
    }
  }
}

// Folders above the first valid dated folder, such as "Archive", are dropped. The event folder's
// own date sets the year and month levels, so "2021 Old" goes under 2021 even though the photo was
// captured in 2023. The date levels missing below the event folder, either capture-date folders or
// "_unknown", are inserted before any deeper subfolders, as "Day 1" shows. A deeper day-named
// folder such as "2023-06-02 Beach" stands in for those levels. Paths with no dated folder, or
// only an out-of-window year, give no folder at all.
TEST(SourceOrganizationFolderTest, CaptureDateModeTable) {
  struct Case {
    const char* folder;  // below the source /P
    bool dated;          // captured on 2 June 2023, or without capture date
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"2023-05-14 Party", true, "2023/2023-05/2023-05-14 Party"},
      {"2023-05-14 Party/Edited", true, "2023/2023-05/2023-05-14 Party/Edited"},
      {"2023-05 Trip", true, "2023/2023-05/2023-05 Trip/2023-06-02"},
      {"2023-05 Trip/Day 1", true, "2023/2023-05/2023-05 Trip/2023-06-02/Day 1"},
      {"2023 Holidays", true, "2023/2023 Holidays/2023-06/2023-06-02"},
      {"2023 Holidays/2023-06-02 Beach", true, "2023/2023 Holidays/2023-06-02 Beach"},
      {"2023 Holidays/Beach/2023-06-02 Sunset", true, "2023/2023 Holidays/Beach/2023-06-02 Sunset"},
      {"Archive/2023-05 Trip", true, "2023/2023-05/2023-05 Trip/2023-06-02"},
      {"Archive/2023-05-14_Party/2021 Old", true, "2021/2021 Old/2023-06/2023-06-02"},
      {"2023 Holidays", false, "2023/2023 Holidays/_unknown"},
      {"2023-05 Trip/Day 1", false, "2023/2023-05/2023-05 Trip/_unknown/Day 1"},
      {"2023-05-14 Party", false, "2023/2023-05/2023-05-14 Party"},
      {"Misc", true, std::nullopt},
      {"2019", true, std::nullopt},
      {"", true, std::nullopt},
      {"2030 Future", true, std::nullopt},
  };
  const DateTime june2 = localDate(2023, 6, 2);
  for (const Case& c : cases) {
    const std::string folder = c.folder;
    // An empty case folder puts the file directly in the source.
    const std::string path = folder.empty() ? "/P/a.jpg" : "/P/" + folder + "/a.jpg";
    const MediaFile file = fileAt(path, "/P", c.dated ? std::optional(june2) : std::nullopt);
    EXPECT_EQ(sourceOrganizationFolder(file, "/P", kCurrentYear), c.expected) << c.folder;
  }
}

// When the source path itself ends in an event folder name, that name is used as the event folder.
// This holds whether or not the source has a trailing slash.
TEST(SourceOrganizationFolderTest, SourceFolderItselfIsTheEventFolder) {
  const DateTime june2 = localDate(2023, 6, 2);
  const std::string source = "/Q/2023-05-14 Party";
  EXPECT_EQ(
      sourceOrganizationFolder(fileAt(source + "/a.jpg", source, june2), source, kCurrentYear),
      "2023/2023-05/2023-05-14 Party");
  EXPECT_EQ(sourceOrganizationFolder(fileAt(source + "/Edited/a.jpg", source, june2), source,
                                     kCurrentYear),
            "2023/2023-05/2023-05-14 Party/Edited");
  const std::string monthSource = "/Q/2023-05 Trip/";
  EXPECT_EQ(sourceOrganizationFolder(fileAt("/Q/2023-05 Trip/Day 1/a.jpg", monthSource, june2),
                                     monthSource, kCurrentYear),
            "2023/2023-05/2023-05 Trip/2023-06-02/Day 1");
}

// Traced with a capture on 2 June 2023: the capture year is always the top level. A plain leaf
// like "Party" becomes "2023-06-02 Party", and a year-only folder like "2019" is dropped. An
// undated parent gets a year prefix, so "Trips" becomes "2023 Trips". keepExisting leaves
// date-prefixed names as they are, while replaceWithCaptureDate rewrites their date from the
// capture. "2023_Party" is rewritten even under keepExisting, because an underscore after a bare
// year does not count as a date prefix.
TEST(EventFolderTest, ModesTable) {
  struct Case {
    const char* folder;  // below the source /P
    const char* keepExisting;
    const char* replaceWithCaptureDate;
  };
  const Case cases[] = {
      {"", "2023/2023-06/2023-06-02", "2023/2023-06/2023-06-02"},
      {"Party", "2023/2023-06-02 Party", "2023/2023-06-02 Party"},
      {"2019", "2023/2023-06/2023-06-02", "2023/2023-06/2023-06-02"},
      {"2019/Party", "2023/2023-06-02 Party", "2023/2023-06-02 Party"},
      {"Party/2019", "2023/2023-06-02 Party", "2023/2023-06-02 Party"},
      {"Trips/Italy", "2023/2023 Trips/2023-06-02 Italy", "2023/2023 Trips/2023-06-02 Italy"},
      {"2023-05-10 Party", "2023/2023-05-10 Party", "2023/2023-06-02 Party"},
      {"20230510_Party", "2023/20230510_Party", "2023/2023-06-02 Party"},
      {"2023-05-10", "2023/2023-05-10", "2023/2023-06-02"},
      {"2023_Party", "2023/2023-06-02 Party", "2023/2023-06-02 Party"},
      {"2023-05 Trip/Beach", "2023/2023-05 Trip/2023-06-02 Beach",
       "2023/2023-06 Trip/2023-06-02 Beach"},
      {"2022 Holidays/Beach", "2023/2022 Holidays/2023-06-02 Beach",
       "2023/2023 Holidays/2023-06-02 Beach"},
      {"2023_Trip/Beach", "2023/2023 2023_Trip/2023-06-02 Beach",
       "2023/2023 2023_Trip/2023-06-02 Beach"},
      {"Holiday 2023", "2023/2023-06-02 Holiday 2023", "2023/2023-06-02 Holiday 2023"},
      {"20230510Party", "2023/20230510Party", "2023/2023-06-02 Party"},
      {"20230510Party/Beach", "2023/20230510Party/2023-06-02 Beach",
       "2023/20230510Party/2023-06-02 Beach"},
      {"2022\u00A0Holidays/Beach", "2023/2022\u00A0Holidays/2023-06-02 Beach",
       "2023/2023\u00A0Holidays/2023-06-02 Beach"},
      {"2023-05-10\u00A0Party", "2023/2023-05-10\u00A0Party", "2023/2023-06-02 Party"},
      {"\u0662\u0660\u0662\u0662 Holidays/Beach",
       "2023/2023 \u0662\u0660\u0662\u0662 Holidays/2023-06-02 Beach",
       "2023/2023 \u0662\u0660\u0662\u0662 Holidays/2023-06-02 Beach"},
  };
  const DateTime june2 = localDate(2023, 6, 2);
  for (const Case& c : cases) {
    const std::string folder = c.folder;
    const std::string path = folder.empty() ? "/P/a.jpg" : "/P/" + folder + "/a.jpg";
    const MediaFile file = fileAt(path, "/P", june2);
    const PhotoSource keep{"/P", false, SourceOrganizationMode::eventFolders,
                           ParentFolderDateMode::keepExisting};
    // The replace source is keep passed through copyWith, giving only a new parent-date mode.
    const PhotoSource replace =
        keep.copyWith(std::nullopt, std::nullopt, ParentFolderDateMode::replaceWithCaptureDate);
    EXPECT_EQ(eventFolder(file, keep, F::yearMonthDay), c.keepExisting) << c.folder;
    EXPECT_EQ(eventFolder(file, replace, F::yearMonthDay), c.replaceWithCaptureDate) << c.folder;
  }
}

// Without a capture date, both modes keep the source folders unchanged below "_unknown", including
// the year-only "2019".
TEST(EventFolderTest, WithoutCaptureDateGoesBelowUnknown) {
  for (ParentFolderDateMode mode :
       {ParentFolderDateMode::keepExisting, ParentFolderDateMode::replaceWithCaptureDate}) {
    const PhotoSource source{"/P", false, SourceOrganizationMode::eventFolders, mode};
    EXPECT_EQ(eventFolder(fileAt("/P/Trips/Italy/a.jpg", "/P", {}), source, F::yearMonthDay),
              "_unknown/Trips/Italy");
    EXPECT_EQ(eventFolder(fileAt("/P/2019/2023-05 Trip/a.jpg", "/P", {}), source, F::yearMonthDay),
              "_unknown/2019/2023-05 Trip");
    EXPECT_EQ(eventFolder(fileAt("/P/a.jpg", "/P", {}), source, F::yearMonthDay), "_unknown");
  }
}

// The folder format sets the leaf's day prefix; in replace mode it also sets the parent's month
// prefix, giving "202306 Trip".
TEST(EventFolderTest, CompactFormatAndCaptureYearOnTop) {
  const PhotoSource keep{"/P", false, SourceOrganizationMode::eventFolders,
                         ParentFolderDateMode::keepExisting};
  const PhotoSource replace =
      keep.copyWith(std::nullopt, std::nullopt, ParentFolderDateMode::replaceWithCaptureDate);
  const MediaFile beach = fileAt("/P/2023-05 Trip/Beach/a.jpg", "/P", localDate(2023, 6, 2));
  EXPECT_EQ(eventFolder(beach, keep, F::compactYearMonthDay), "2023/2023-05 Trip/20230602 Beach");
  EXPECT_EQ(eventFolder(beach, replace, F::compactYearMonthDay), "2023/202306 Trip/20230602 Beach");
  EXPECT_EQ(eventFolder(beach, replace, F::yearDayMonth), "2023/2023-06 Trip/2023-02-06 Beach");
  const MediaFile direct = fileAt("/P/a.jpg", "/P", localDate(2023, 6, 2));
  EXPECT_EQ(eventFolder(direct, keep, F::compactYearDayMonth), "2023/202306/20230206");

  // Captured at local midnight of the first of January, the file goes under the capture year 2024,
  // while its kept folder name still reads 2023-12-31.
  const MediaFile nye = fileAt("/P/2023-12-31 NYE/a.jpg", "/P", localDate(2024, 1, 1, 0));
  EXPECT_EQ(eventFolder(nye, keep, F::yearMonthDay), "2024/2023-12-31 NYE");
  // A movie header time is UTC and keeps its UTC calendar date.
  const MediaFile movie = fileAt("/P/Party/a.mov", "/P", *DateTime::utc(2020, 12, 31, 23, 30));
  EXPECT_EQ(eventFolder(movie, keep, F::yearMonthDay), "2020/2020-12-31 Party");
}

// Exactly four ASCII digits and nothing else; "0000" passes, so no year range is checked here.
TEST(IsYearOnlyFolderTest, Table) {
  struct Case {
    const char* name;
    bool expected;
  };
  const Case cases[] = {
      {"2019", true},
      {"0000", true},
      {"2019 ", false},
      {"201", false},
      {"20190", false},
      {"2019\n", false},
      {"\n2019", false},
      {"", false},
      {"\u0662\u0660\u0661\u0669", false},
      {"\uFF12\uFF10\uFF11\uFF19", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isYearOnlyFolder(c.name), c.expected) << c.name;
  }
}

// A name passes with eight leading digits followed by anything, or with a year followed by a
// hyphen or white space. Unlike the dated event names, a newline counts as white space here. Seven
// digits, or a year followed by an underscore, do not pass.
TEST(IsDatePrefixedFolderTest, Table) {
  struct Case {
    const char* name;
    bool expected;
  };
  const Case cases[] = {
      {"20230510Party", true},  {"20230510", true},
      {"2023-05 Trip", true},   {"2023 Trip", true},
      {"2023\u00A0Trip", true}, {"2023\u3000Trip", true},
      {"2023\nTrip", true},     {"2023_Party", false},
      {"2023", false},          {"2023Trip", false},
      {"1234567 x", false},     {"2023\u0085Trip", false},
      {"Trip 2023", false},     {"\u0662\u0660\u0662\u0663 Trip", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isDatePrefixedFolder(c.name), c.expected) << c.name;
  }
}

// The leading date is removed along with any run of separators after it, and the rest is trimmed.
// "2023-0514 x" loses only "2023-05", leaving "14 x". A bare "2023" is kept whole, while
// "2023-05-14" becomes empty.
TEST(WithoutDatePrefixTest, Table) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"2023-05-14 Party", "Party"},
      {"20230514-Party", "Party"},
      {"2023-05 Trip", "Trip"},
      {"2023 Trip", "Trip"},
      {"2023-05-14", ""},
      {"2023Trip", "2023Trip"},
      {"Party", "Party"},
      {"Holiday 2023", "Holiday 2023"},
      {"20230510Party", "Party"},
      {"2023_Party", "Party"},
      {"2023__- Trip", "Trip"},
      {"2023-05-14 - Party", "Party"},
      {"2023-05-14\u00A0\u2003Party\u3000", "Party"},
      {"2023-0514 x", "14 x"},
      {"2023", "2023"},
      // Trimming alone already changes a name with surrounding white space.
      {" Party ", "Party"},
      {"\u0662\u0660\u0662\u0663 Trip", "\u0662\u0660\u0662\u0663 Trip"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(withoutDatePrefix(c.name), c.expected) << c.name;
  }
}

// The existing prefix keeps its precision and its separator and takes the capture date (2 June
// 2023). A year becomes 2023, a year-month becomes 2023-06, and a full date becomes 2023-06-02. In
// "2023-05-14x Party" the day is not followed by a separator, so only the year-month part is
// replaced. Names whose date is followed by no separator stay unchanged.
TEST(ReplaceDatePrefixTest, Table) {
  struct Case {
    const char* name;
    F format;
    const char* expected;
  };
  const Case cases[] = {
      {"2022 Holidays", F::yearMonthDay, "2023 Holidays"},
      {"2023-05 Trip", F::yearMonthDay, "2023-06 Trip"},
      {"20230510_Party", F::yearMonthDay, "2023-06-02_Party"},
      {"2023-05-10 Party", F::yearMonthDay, "2023-06-02 Party"},
      {"2023-05-10-Party", F::yearDayMonth, "2023-02-06-Party"},
      {"2023-05 Trip", F::compactYearMonthDay, "202306 Trip"},
      {"2023-05-10 Party", F::compactYearDayMonth, "20230206 Party"},
      {"2022_Trip", F::yearMonthDay, "2023_Trip"},
      {"2022\u00A0Trip", F::yearMonthDay, "2023\u00A0Trip"},
      // A date not followed by a separator gives way to the next, shorter alternative.
      {"2023-05-14x Party", F::yearMonthDay, "2023-06-14x Party"},
      {"2023-0514 Party", F::yearMonthDay, "2023-0514 Party"},
      {"20230510Party", F::yearMonthDay, "20230510Party"},
      {"2023Trip", F::yearMonthDay, "2023Trip"},
      {"2023", F::yearMonthDay, "2023"},
      {"Trip 2022", F::yearMonthDay, "Trip 2022"},
  };
  const DateTime june2 = localDate(2023, 6, 2);
  for (const Case& c : cases) {
    EXPECT_EQ(replaceDatePrefix(c.name, june2, c.format), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace velmarq
