/*
 * Checks the core model types. It covers how PhotoSource derives its name and copies with changed
 * options, and how enumeration names parse, fall back and round-trip. It also covers the date
 * folders each TargetDateFolderFormat yields, the bytes duplicate groups can reclaim, byte
 * formatting and the text of each error type.
 */
#include "velmarq/base/models.h"

#include <gtest/gtest.h>

#include "support/time_zone.h"

#include "velmarq/base/errors.h"
#include "velmarq/text/byte_format.h"

namespace velmarq {
namespace {

TEST(PhotoSourceTest, NameIsTheLastPieceOfThePath) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/Users/ann/Photos", "Photos"}, {"/Users/ann/Photos/", ""}, {"Photos", "Photos"}, {"", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(PhotoSource{c.path}.name(), c.name) << c.path;
  }
}

TEST(PhotoSourceTest, CopyWithReplacesOnlyTheGivenOptions) {
  const PhotoSource source{"/a", true, SourceOrganizationMode::preserveFolderStructure,
                           ParentFolderDateMode::replaceWithCaptureDate};
  // std::nullopt for the first option keeps deleteEmptyDirectories; only the organization mode
  // changes.
  const PhotoSource changed = source.copyWith(std::nullopt, SourceOrganizationMode::eventFolders);
  EXPECT_EQ(changed.path, "/a");
  EXPECT_TRUE(changed.deleteEmptyDirectories);
  EXPECT_EQ(changed.organizationMode, SourceOrganizationMode::eventFolders);
  EXPECT_EQ(changed.parentFolderDateMode, ParentFolderDateMode::replaceWithCaptureDate);
  // Called with no arguments, copyWith gives back an equal source.
  EXPECT_EQ(source.copyWith(), source);
  EXPECT_FALSE(source.copyWith(false).deleteEmptyDirectories);
}

TEST(EnumerationNamesTest, FromNameTable) {
  using F = TargetDateFolderFormat;
  struct Case {
    std::optional<std::string_view> name;
    F expected;
  };
  // "yearYearMonthYearMonthDay" and "yearMonthDayFolders" are also read as yearMonthDay; an
  // unrecognised, empty or absent name falls back to yearMonthDay.
  const Case cases[] = {
      {"yearYearMonthYearMonthDay", F::yearMonthDay},
      {"yearMonthDayFolders", F::yearMonthDay},
      {"yearDayMonthFolders", F::yearDayMonth},
      {"slashYearDayMonth", F::slashYearDayMonth},
      {"compactYearMonthDay", F::compactYearMonthDay},
      {"YearMonthDay", F::yearMonthDay},
      {"", F::yearMonthDay},
      {std::nullopt, F::yearMonthDay},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(targetDateFolderFormatFromName(c.name), c.expected) << c.name.value_or("<none>");
  }
  EXPECT_EQ(sourceOrganizationModeFromName("eventFolders"), SourceOrganizationMode::eventFolders);
  EXPECT_EQ(sourceOrganizationModeFromName("preserveFolderStructure"),
            SourceOrganizationMode::preserveFolderStructure);
  // "events" is not a name of eventFolders, so it falls back to captureDate.
  EXPECT_EQ(sourceOrganizationModeFromName("events"), SourceOrganizationMode::captureDate);
  EXPECT_EQ(parentFolderDateModeFromName(std::nullopt), ParentFolderDateMode::keepExisting);
  EXPECT_EQ(parentFolderDateModeFromName("replaceWithCaptureDate"),
            ParentFolderDateMode::replaceWithCaptureDate);
}

TEST(EnumerationNamesTest, EveryValueRoundTripsThroughItsName) {
  // Each index from 0 to 5 is cast to a format, so every format's name must parse back to that
  // same format; the loops below do the same for the modes.
  for (int i = 0; i < 6; ++i) {
    const auto format = static_cast<TargetDateFolderFormat>(i);
    EXPECT_EQ(targetDateFolderFormatFromName(toName(format)), format);
  }
  for (int i = 0; i < 3; ++i) {
    const auto mode = static_cast<SourceOrganizationMode>(i);
    EXPECT_EQ(sourceOrganizationModeFromName(toName(mode)), mode);
  }
  for (int i = 0; i < 2; ++i) {
    const auto mode = static_cast<ParentFolderDateMode>(i);
    EXPECT_EQ(parentFolderDateModeFromName(toName(mode)), mode);
  }
}

TEST(FoldersForTest, LayoutsOfEachFormat) {
  using F = TargetDateFolderFormat;
  const DateTime date = *DateTime::local(2024, 3, 7, 12);
  struct Case {
    F format;
    std::array<std::string, 3> folders;
    const char* display;
  };
  // The slash formats give the same folders and display name as their compact forms. The day-month
  // formats swap day and month only in the last folder: 7 March 2024 becomes 2024-07-03.
  const Case cases[] = {
      {F::yearMonthDay, {"2024", "2024-03", "2024-03-07"}, "YYYY/YYYY-MM/YYYY-MM-DD"},
      {F::yearDayMonth, {"2024", "2024-03", "2024-07-03"}, "YYYY/YYYY-MM/YYYY-DD-MM"},
      {F::compactYearMonthDay, {"2024", "202403", "20240307"}, "YYYY/YYYYMM/YYYYMMDD"},
      {F::slashYearMonthDay, {"2024", "202403", "20240307"}, "YYYY/YYYYMM/YYYYMMDD"},
      {F::compactYearDayMonth, {"2024", "202403", "20240703"}, "YYYY/YYYYMM/YYYYDDMM"},
      {F::slashYearDayMonth, {"2024", "202403", "20240703"}, "YYYY/YYYYMM/YYYYDDMM"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(foldersFor(c.format, date), c.folders) << toName(c.format);
    EXPECT_EQ(hierarchyDisplayName(c.format), c.display) << toName(c.format);
  }
}

TEST(FoldersForTest, PadsShortYearsAndUsesTheDatesOwnZone) {
  // Local time is pinned to Berlin so the check of UTC against local time below does not depend on
  // the machine's zone.
  const test::ScopedTimeZone zone("Europe/Berlin");
  const auto old = foldersFor(TargetDateFolderFormat::yearMonthDay, *DateTime::local(987, 5, 1));
  // Years under 1000 are zero-padded to four digits, so 987 becomes 0987.
  EXPECT_EQ(old[0], "0987");
  EXPECT_EQ(old[2], "0987-05-01");
  // 23:30 UTC on New Year's Eve is already 2021 in Berlin; the folders follow the UTC date.
  const DateTime utc = *DateTime::utc(2020, 12, 31, 23, 30);
  EXPECT_EQ(foldersFor(TargetDateFolderFormat::yearMonthDay, utc),
            (std::array<std::string, 3>{"2020", "2020-12", "2020-12-31"}));
  EXPECT_EQ(foldersFor(TargetDateFolderFormat::yearMonthDay, utc.toLocal())[0], "2021");
  // Years before year 1 and after 9999 keep their sign and every digit.
  EXPECT_EQ(foldersFor(TargetDateFolderFormat::yearMonthDay, *DateTime::utc(-5, 3, 9)),
            (std::array<std::string, 3>{"-0005", "-0005-03", "-0005-03-09"}));
  // Month 11 and day 02 are appended to all five year digits of 12345, giving 123451102.
  EXPECT_EQ(foldersFor(TargetDateFolderFormat::compactYearMonthDay, *DateTime::utc(12345, 11, 2)),
            (std::array<std::string, 3>{"12345", "1234511", "123451102"}));
}

TEST(ReclaimableBytesTest, UsesTheFirstFilesSizeForEveryFurtherCopy) {
  const auto file = [](const char* path, int64_t size) {
    MediaFile media;
    media.path = path;
    media.sizeBytes = size;
    return media;
  };
  // Sizes 10, 99 and 1: each of the two further copies is counted at the first file's 10, giving
  // 20, not 99 + 1.
  DuplicateGroup triple{{file("/a", 10), file("/b", 99), file("/c", 1)}};
  DuplicateGroup pair{{file("/d", 40), file("/e", 40)}};
  EXPECT_EQ(triple.reclaimableBytes(), 20);
  EXPECT_EQ(DuplicateGroup{}.reclaimableBytes(), 0);
  EXPECT_EQ(ScanResult{}.reclaimableBytes(), 0);
  ScanResult result;
  result.duplicateGroups = {pair, triple};
  // The result adds up its groups: 40 from the pair plus 20 from the triple is 60.
  EXPECT_EQ(result.reclaimableBytes(), 60);
}

TEST(FormatBytesTest, Table) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  // Below 1024 bytes the count is whole. Above that, each unit divides by 1024 and shows one
  // decimal, up to TB, so 2^50 reads 1024.0 TB. 1280 is 1.25 KB, shown as 1.3, and 1048575 rounds
  // to 1024.0 KB rather than moving to MB.
  const Case cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1280, "1.3 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"},
      {int64_t{3} << 30, "3.0 GB"},
      {int64_t{1} << 50, "1024.0 TB"},
      {-5, "-5 B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatBytes(c.bytes), c.text) << c.bytes;
  }
}

TEST(ErrorsTest, TextForms) {
  EXPECT_STREQ(TargetCheckCancelled().what(), "Target library check cancelled.");
  EXPECT_STREQ(StateError("x").what(), "Bad state: x");
  EXPECT_STREQ(FormatException("y").what(), "FormatException: y");
  const FileSystemException plain("The source file no longer exists", "/a/b.jpg");
  EXPECT_STREQ(plain.what(),
               "FileSystemException: The source file no longer exists, path = '/a/b.jpg'");
  EXPECT_EQ(plain.message(), "The source file no longer exists");
  // With an OS error number, the text adds the system's description and the number in parentheses.
  const FileSystemException os("Cannot open file", "/x", ENOENT);
  EXPECT_STREQ(os.what(),
               "FileSystemException: Cannot open file, path = '/x' (OS Error: No such file or "
               "directory, errno = 2)");
  EXPECT_EQ(os.osErrorCode(), ENOENT);
}

}  // namespace
}  // namespace velmarq
