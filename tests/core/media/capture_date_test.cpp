/*
 * Tests capture-date detection, which tries three sources in turn. The first is the QuickTime
 * movie header (an mvhd directly inside a top-level moov box), read only for .mov, .mp4 and .m4v
 * names; then comes EXIF through Exiv2, then a date in names like IMG-YYYYMMDD-WA<digits>.
 * ClockEnv fixes the environment's clock, so the rule accepting dates up to two years past the
 * current year is deterministic. The box tests write crafted byte layouts with the box helpers and
 * check sizes, nesting and bounds. detail::readCaptureDate takes an injected EXIF reader, so tests
 * can count how often EXIF is consulted.
 */
#include "velmarq/media/capture_date.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <exiv2/exiv2.hpp>

#include "media/capture_date_internal.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace velmarq {
namespace {

// Tests whose expectations depend on the local zone set it themselves (Europe/Berlin).

using test::bigEndian32;
using test::box;
using test::boxHeader;
using test::kSeconds1904To2024;
using test::largeBox;
using test::mvhdBox;
using test::TempDir;
using test::writeFile;

// A leading file-type box placed ahead of the crafted boxes, as in a real movie file.
const std::string kFtyp = box("ftyp", "isom" + bigEndian32(0x200) + "isommp41");

// Unwraps DateTime::utc; every call here passes a valid date, so the optional is never empty.
DateTime utc(int64_t y, int64_t mo, int64_t d, int64_t h = 0, int64_t mi = 0, int64_t s = 0) {
  return *DateTime::utc(y, mo, d, h, mi, s);
}
DateTime local(int64_t y, int64_t mo, int64_t d, int64_t h = 0, int64_t mi = 0, int64_t s = 0) {
  return *DateTime::local(y, mo, d, h, mi, s);
}

// The real environment whose clock stands in the middle of `year`.
class ClockEnv : public EnvWrapper {
 public:
  // now() stands at noon UTC on 15 June of `year`, so the current year is exactly `year` in any
  // local zone.
  explicit ClockEnv(int64_t year) : EnvWrapper(defaultEnv()), now_(utc(year, 6, 15, 12)) {}
  DateTime now() override { return now_; }

 private:
  DateTime now_;
};

// Prints a date, or "none", in failure messages.
std::string describe(const std::optional<DateTime>& date) {
  return date ? date->toIso8601String() : "none";
}

// ---------------------------------------------------------------------------------------------
// Movie headers

TEST(CaptureDateTest, MovieHeaderTable) {
  // Times before 1970, including 0, give no date. A date more than two years past the current year
  // is refused: a 2024 time passes with the year 2022 but fails with 2021. Only top-level boxes
  // are searched for moov, and only moov's direct children for mvhd. The type must match exactly,
  // with case. A non-ASCII type met before moov ends the search, while one after moov is never
  // read.
  struct Case {
    const char* name;
    std::string bytes;
    int64_t currentYear;
    std::optional<DateTime> expected;
  };
  const DateTime newYear2024 = utc(2024, 1, 1);
  // Seconds from 1904 to 1970, so this creation time is the first second of 1970.
  const uint64_t unixEpochSince1904 = 2082844800;
  // An mvhd box of version 1 whose data ends, together with the file, after 10 bytes.
  const std::string shortVersion1 =
      box("mvhd", std::string("\x01\x00\x00\x00\x00\x00", 6) + std::string("\xE1\xB8\x30\x00", 4));
  const Case cases[] = {
      {"version 0", test::mp4WithCreationTime(kSeconds1904To2024, 0), 2026, newYear2024},
      {"version 1", test::mp4WithCreationTime(kSeconds1904To2024, 1), 2026, newYear2024},
      {"version 1, fewer than 12 bytes", kFtyp + box("moov", shortVersion1), 2026, std::nullopt},
      {"fewer than 8 bytes of mvhd", kFtyp + box("moov", box("mvhd", std::string(3, '\0'))), 2026,
       std::nullopt},
      {"creation time 0", test::mp4WithCreationTime(0), 2026, std::nullopt},
      {"first second of 1970", test::mp4WithCreationTime(unixEpochSince1904), 2026,
       utc(1970, 1, 1)},
      {"last second of 1969", test::mp4WithCreationTime(unixEpochSince1904 - 1), 2026,
       std::nullopt},
      {"two years ahead", test::mp4WithCreationTime(kSeconds1904To2024), 2022, newYear2024},
      {"three years ahead", test::mp4WithCreationTime(kSeconds1904To2024), 2021, std::nullopt},
      {"64-bit time beyond any date", test::mp4WithCreationTime(UINT64_MAX, 1), 2026, std::nullopt},
      {"largest 32-bit time", test::mp4WithCreationTime(UINT32_MAX, 0), 2040,
       utc(2040, 2, 6, 6, 28, 15)},
      {"moov after a 64-bit mdat",
       kFtyp + largeBox("mdat", std::string(100, '\x01')) +
           box("moov", mvhdBox(kSeconds1904To2024)),
       2026, newYear2024},
      {"moov with size 0 runs to the end",
       kFtyp + boxHeader(0, "moov") + mvhdBox(kSeconds1904To2024), 2026, newYear2024},
      {"size-0 box before moov hides it",
       kFtyp + boxHeader(0, "mdat") + "xxxxxxxx" + box("moov", mvhdBox(kSeconds1904To2024)), 2026,
       std::nullopt},
      {"moov past the end of the file",
       kFtyp + boxHeader(400, "moov") + mvhdBox(kSeconds1904To2024), 2026, std::nullopt},
      {"mvhd past the end of moov", kFtyp + boxHeader(20, "moov") + mvhdBox(kSeconds1904To2024),
       2026, std::nullopt},
      {"mvhd nested deeper", kFtyp + box("moov", box("trak", mvhdBox(kSeconds1904To2024))), 2026,
       std::nullopt},
      {"mvhd after another box in moov",
       kFtyp + box("moov", box("free", "abc") + mvhdBox(kSeconds1904To2024)), 2026, newYear2024},
      {"box type with a byte above 127",
       kFtyp + box("\xA9xyz", "data") + box("moov", mvhdBox(kSeconds1904To2024)), 2026,
       std::nullopt},
      {"non-ASCII type after moov is never read",
       kFtyp + box("moov", mvhdBox(kSeconds1904To2024)) + box("\xA9xyz", "data"), 2026,
       newYear2024},
      {"box type letter case", kFtyp + box("MOOV", mvhdBox(kSeconds1904To2024)), 2026,
       std::nullopt},
      {"no moov", kFtyp + box("mdat", "data"), 2026, std::nullopt},
      {"empty file", "", 2026, std::nullopt},
      {"shorter than a box header", std::string(3, '\0'), 2026, std::nullopt},
  };
  TempDir dir;
  // The same path is rewritten for each case, with a clock set to that case's year.
  for (const Case& c : cases) {
    const std::string path = dir.file("clip.mov");
    writeFile(path, c.bytes);
    ClockEnv clock(c.currentYear);
    const auto date = readQuickTimeCreationDate(clock, path);
    EXPECT_EQ(date, c.expected) << c.name << ": got " << describe(date);
    // A movie-header date is always UTC.
    if (date) {
      EXPECT_TRUE(date->isUtc()) << c.name;
    }
  }
}

// Sizes 2 to 7 are smaller than the 8-byte header itself, so the box cannot be stepped over. The
// search ends with no date, even though a valid moov follows.
TEST(CaptureDateTest, MalformedBoxSizesEndTheWalk) {
  TempDir dir;
  for (uint32_t size = 2; size <= 7; ++size) {
    const std::string path = dir.file("clip.mp4");
    writeFile(path, kFtyp + boxHeader(size, "free") + std::string(8, '\0') +
                        box("moov", mvhdBox(kSeconds1904To2024)));
    ClockEnv clock2026(2026);
    EXPECT_EQ(readQuickTimeCreationDate(clock2026, path), std::nullopt) << "size " << size;
  }
}

// The declared length lets the reader seek past the 5 GiB of media data without reading it.
TEST(CaptureDateTest, SkipsMediaDataBeyondFourGigabytesByItsLength) {
  // A sparse file: a 64-bit mdat of 5 GiB, then the movie box. Only headers are read.
  TempDir dir;
  const std::string path = dir.file("long.mov");
  // 5 << 30 is 5,368,709,120 bytes, beyond any 32-bit box size.
  const uint64_t mdatLength = (uint64_t{5} << 30);
  // A size field of 1 means a 64-bit length follows the type.
  const std::string head = kFtyp + boxHeader(1, "mdat") + test::bigEndian64(mdatLength);
  const std::string moov = box("moov", mvhdBox(kSeconds1904To2024));
  writeFile(path, head);
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // The 64-bit mdat length counts its own 16-byte header, so moov begins right after ftyp plus
  // that length. Writing there leaves a hole, which keeps the file sparse on file systems that
  // allow it.
  const off_t moovOffset = static_cast<off_t>(kFtyp.size() + mdatLength);
  ASSERT_EQ(pwrite(fd, moov.data(), moov.size(), moovOffset), static_cast<ssize_t>(moov.size()));
  close(fd);
  ClockEnv clock2026(2026);
  EXPECT_EQ(readQuickTimeCreationDate(clock2026, path), utc(2024, 1, 1));
}

// free holds 8 header bytes plus 5, so 13 bytes. The large mdat header is 16 bytes, so its data
// starts at 13 + 16 = 29 and ends 8 bytes later at 37. The empty moov has its data start equal to
// its end, which is the file size.
TEST(CaptureDateTest, FindAtomReportsDataStartAndEnd) {
  TempDir dir;
  const std::string path = dir.file("boxes.mp4");
  const std::string bytes = box("free", "12345") + largeBox("mdat", "abcdefgh") + box("moov", "");
  writeFile(path, bytes);
  const std::unique_ptr<ReadableFile> file = defaultEnv().openForReading(path);
  const auto mdat = detail::findAtom(*file, 0, static_cast<int64_t>(bytes.size()), "mdat");
  ASSERT_TRUE(mdat.has_value());
  EXPECT_EQ(mdat->dataStart, 13 + 16);
  EXPECT_EQ(mdat->end, 13 + 24);
  const auto moov = detail::findAtom(*file, 0, static_cast<int64_t>(bytes.size()), "moov");
  ASSERT_TRUE(moov.has_value());
  EXPECT_EQ(moov->dataStart, moov->end);
  EXPECT_EQ(moov->end, static_cast<int64_t>(bytes.size()));
  // A range that cuts the last box short does not find it.
  EXPECT_EQ(detail::findAtom(*file, 0, static_cast<int64_t>(bytes.size()) - 1, "moov"),
            std::nullopt);

  // A first type byte above 127 makes findAtom throw; in contrast, readQuickTimeCreationDate turns
  // the same case into no date.
  writeFile(path, box("\x80zzz", ""));
  const std::unique_ptr<ReadableFile> second = defaultEnv().openForReading(path);
  // The raw search throws here rather than returning no date.
  EXPECT_ANY_THROW(detail::findAtom(*second, 0, 8, "moov"));
}

// ---------------------------------------------------------------------------------------------
// The order of the three sources

struct ExifCalls {
  std::vector<std::string> paths;
  std::optional<DateTime> answer;
  detail::ExifDateReader reader() {
    // Captures this, so the ExifCalls object must outlive the reader it hands out.
    return [this](Env&, const std::string& path) {
      paths.push_back(path);
      return answer;
    };
  }
};

// The extension check ignores case (.MOV, .M4v). Other video extensions skip the header and go
// once to the EXIF reader, which answers none. Their names carry no date, so the result is none.
TEST(CaptureDateTest, OnlyQuickTimeExtensionsAreSearchedForAMovieHeader) {
  TempDir dir;
  const std::string movie = test::mp4WithCreationTime(kSeconds1904To2024);
  struct Case {
    const char* name;
    bool searched;
  };
  const Case cases[] = {{"IMG_0001.MOV", true}, {"clip.mp4", true},  {"clip.M4v", true},
                        {"clip.avi", false},    {"clip.mkv", false}, {"clip.mts", false}};
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    writeFile(path, movie);
    ExifCalls exif;
    ClockEnv clock2026(2026);
    const auto date = detail::readCaptureDate(clock2026, path, exif.reader());
    EXPECT_EQ(date, c.searched ? std::optional(utc(2024, 1, 1)) : std::nullopt) << c.name;
    // A movie-header date means the file never reaches the EXIF reader.
    EXPECT_EQ(exif.paths.size(), c.searched ? 0u : 1u) << c.name;
  }
}

// A header date wins without asking EXIF. Header time 0 falls through to EXIF, and with no EXIF
// answer the name date applies as local midnight. A .avi skips the header even when it holds a
// valid one.
TEST(CaptureDateTest, FallsThroughMovieHeaderThenExifThenFileName) {
  TempDir dir;
  const DateTime exifDate = local(2022, 3, 4, 5, 6, 7);
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<DateTime> exifAnswer;
    std::optional<DateTime> expected;
    size_t exifCalls;
  };
  const Case cases[] = {
      {"VID-20190101-WA0001.mp4", test::mp4WithCreationTime(kSeconds1904To2024), exifDate,
       utc(2024, 1, 1), 0},
      {"VID-20190101-WA0001.mov", test::mp4WithCreationTime(0), exifDate, exifDate, 1},
      {"VID-20190101-WA0002.mov", test::mp4WithCreationTime(0), std::nullopt, local(2019, 1, 1), 1},
      {"VID-20190101-WA0003.avi", test::mp4WithCreationTime(kSeconds1904To2024), std::nullopt,
       local(2019, 1, 1), 1},
      {"IMG-20230514-WA0007.jpg", "not an image", exifDate, exifDate, 1},
      {"IMG-20230514-WA0008.jpg", "not an image", std::nullopt, local(2023, 5, 14), 1},
      {"plain.jpg", "not an image", std::nullopt, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    writeFile(path, c.bytes);
    ExifCalls exif;
    exif.answer = c.exifAnswer;
    ClockEnv clock2026(2026);
    const auto date = detail::readCaptureDate(clock2026, path, exif.reader());
    EXPECT_EQ(date, c.expected) << c.name << ": got " << describe(date);
    EXPECT_EQ(exif.paths.size(), c.exifCalls) << c.name;
  }
}

// Even a bad_alloc thrown by the EXIF reader is absorbed, and the name date is still used.
TEST(CaptureDateTest, FailingExifReaderStillLeavesTheFileName) {
  TempDir dir;
  const std::string path = dir.file("IMG-20230514-WA0007.jpg");
  writeFile(path, "x");
  const detail::ExifDateReader throwing = [](Env&, const std::string&) -> std::optional<DateTime> {
    throw std::bad_alloc();
  };
  ClockEnv clock2026(2026);
  EXPECT_EQ(detail::readCaptureDate(clock2026, path, throwing), local(2023, 5, 14));
}

// A missing file and a folder give no date; a missing file whose name carries a date still yields
// that date.
TEST(CaptureDateTest, MissingFilesAndFoldersGiveOnlyTheirNameDate) {
  TempDir dir;
  EXPECT_EQ(readCaptureDate(defaultEnv(), dir.file("missing.mov")), std::nullopt);
  EXPECT_EQ(readCaptureDate(defaultEnv(), dir.path()), std::nullopt);
  EXPECT_EQ(readCaptureDate(defaultEnv(), dir.file("IMG-20230514-WA0007.mov")), local(2023, 5, 14));
}

// ---------------------------------------------------------------------------------------------
// EXIF

TEST(CaptureDateTest, ExifTextTable) {
  const test::ScopedTimeZone zone("Europe/Berlin");
  struct Case {
    const char* text;
    std::optional<DateTime> expected;
  };
  // The offset forms "+02:00" and "Z" give the same local wall time as the plain form, so any zone
  // suffix, like a fraction of a second, is ignored.
  const DateTime july = local(2021, 7, 14, 9, 30, 5);
  // Colons and dashes may be mixed in the date part. Leading white space, including the non-ASCII
  // kinds listed, is skipped, and trailing text is ignored. Out-of-range fields, single-digit or
  // missing fields, a lowercase "t", slashes, an underscore, a leading non-space character and a
  // full-width digit all give none.
  const Case cases[] = {
      {"2021:07:14 09:30:05", july},
      {"2021-07-14T09:30:05+02:00", july},
      {"2021-07-14T09:30:05Z", july},
      {"2021:07:14 09:30:05.123", july},
      {"2021:07-14 09:30:05", july},
      {"  2021:07:14 09:30:05 \n", july},
      {"\t\r\n2021:07:14 09:30:05", july},
      {"\xc2\xa0"
       "2021:07:14 09:30:05",
       july},
      {"\xef\xbb\xbf"
       "2021:07:14 09:30:05",
       july},
      {"\xe3\x80\x80\xe2\x80\x8a"
       "2021:07:14 09:30:05",
       july},
      {"2021:07:14 09:30:05 and more text", july},
      {"1850:01:01 00:00:00", local(1850, 1, 1)},
      {"2021:01:31 23:59:59", local(2021, 1, 31, 23, 59, 59)},
      {"0000:00:00 00:00:00", std::nullopt},
      {"2021:02:30 10:00:00", std::nullopt},
      {"2021:07:14 24:00:00", std::nullopt},
      {"2021:07:14 09:60:00", std::nullopt},
      {"2021:13:01 09:30:05", std::nullopt},
      {"2021:03:28 02:30:00", std::nullopt},  // inside the spring daylight-saving gap
      {"2021:7:14 09:30:05", std::nullopt},
      {"2021:07:14 09:30", std::nullopt},
      {"2021:07:14t09:30:05", std::nullopt},
      {"2021/07/14 09:30:05", std::nullopt},
      {"2021:07:14_09:30:05", std::nullopt},
      {"x2021:07:14 09:30:05", std::nullopt},
      {"\xef\xbc\x92"
       "021:07:14 09:30:05",
       std::nullopt},  // a full-width digit
      {"\xc2\xa1"
       "2021:07:14 09:30:05",
       std::nullopt},  // not white space
      {"", std::nullopt},
      {"    ", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto date = parseExifDate(c.text);
    EXPECT_EQ(date, c.expected) << "text: " << c.text << " got " << describe(date);
    if (date) {
      // EXIF dates are always local wall times.
      EXPECT_FALSE(date->isUtc());
    }
  }
  // The autumn fold exists twice; either instant reads back unchanged.
  const auto fold = parseExifDate("2021:10:31 02:30:00");
  ASSERT_TRUE(fold.has_value());
  // Whichever of the two instants is chosen, the wall time 02:30 survives.
  EXPECT_EQ(fold->hour(), 2);
  EXPECT_EQ(fold->minute(), 30);
}

TEST(CaptureDateTest, ExifTagsAreTriedInOrderFromRealJpegs) {
  TempDir dir;
  const std::string original = "Exif.Photo.DateTimeOriginal";
  const std::string digitized = "Exif.Photo.DateTimeDigitized";
  const std::string image = "Exif.Image.DateTime";
  struct Case {
    const char* name;
    std::map<std::string, std::string> tags;
    std::optional<DateTime> expected;
  };
  const Case cases[] = {
      {"all three",
       {{original, "2021:07:14 09:30:05"},
        {digitized, "2020:01:02 03:04:05"},
        {image, "2019:05:06 07:08:09"}},
       local(2021, 7, 14, 9, 30, 5)},
      {"original missing",
       {{digitized, "2020:01:02 03:04:05"}, {image, "2019:05:06 07:08:09"}},
       local(2020, 1, 2, 3, 4, 5)},
      {"original invalid",
       {{original, "2021:02:30 10:00:00"},
        {digitized, "2020:01:02 03:04:05"},
        {image, "2019:05:06 07:08:09"}},
       local(2020, 1, 2, 3, 4, 5)},
      {"only image date valid",
       {{original, "garbage"}, {digitized, "    :  :     :  :  "}, {image, "2019:05:06 07:08:09"}},
       local(2019, 5, 6, 7, 8, 9)},
      {"image date alone", {{image, "2019-05-06T07:08:09"}}, local(2019, 5, 6, 7, 8, 9)},
      {"no valid date", {{original, "0000:00:00 00:00:00"}, {image, "unknown"}}, std::nullopt},
      {"no date tags", {{"Exif.Image.Make", "Camera"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.name) + ".jpg");
    test::writeJpegWithExif(path, c.tags, c.name);
    EXPECT_EQ(readExifCaptureDate(defaultEnv(), path), c.expected) << c.name;
    EXPECT_EQ(readCaptureDate(defaultEnv(), path), c.expected) << c.name;
  }
}

// TIFF-based files (most camera raw formats) are read by Exiv2 in place, through a mapping of the
// open file.
TEST(CaptureDateTest, ExifOfTiffBasedFiles) {
  // ExifParser::encode writes the tags as a bare little-endian TIFF structure, saved here under
  // several raw and TIFF extensions.
  TempDir dir;
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Camera";
  exif["Exif.Photo.DateTimeOriginal"] = "2021:07:14 09:30:05";
  Exiv2::Blob tiff;
  Exiv2::ExifParser::encode(tiff, Exiv2::littleEndian, exif);
  for (const char* name : {"scan.tif", "raw.NEF", "raw.dng"}) {
    writeFile(dir.file(name), std::string(tiff.begin(), tiff.end()));
    EXPECT_EQ(readExifCaptureDate(defaultEnv(), dir.file(name)), local(2021, 7, 14, 9, 30, 5))
        << name;
  }
}

// Another program may cut a camera raw file short while it is being read. Exiv2 reads such
// files as one block of memory; had that block been a mapping of the file, it would fault past
// the new end and end the whole program. The file below is cut short right before its whole content
// is taken.
class CutShortBeforeWholeReadFile : public ReadableFile {
 public:
  // A file whose read at offset 0, for exactly its status size, first truncates the file on disk
  // to zero bytes and only then reads.
  CutShortBeforeWholeReadFile(std::unique_ptr<ReadableFile> file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}

  const FileStatus& status() const override { return file_->status(); }
  size_t read(char* buffer, size_t size) override { return file_->read(buffer, size); }
  size_t readAt(int64_t offset, char* buffer, size_t size) override {
    // Any other read passes straight through to the wrapped file.
    if (offset == 0 && static_cast<int64_t>(size) == status().sizeBytes)
      cutShort();
    return file_->readAt(offset, buffer, size);
  }

 private:
  // Truncates by path, so the wrapped open file sees the new length.
  void cutShort() {
    if (::truncate(path_.c_str(), 0) != 0)
      ADD_FAILURE() << "truncate failed";
  }

  std::unique_ptr<ReadableFile> file_;
  std::string path_;
};

// Wraps each file it opens, so readExifCaptureDate meets the truncation.
class CutShortBeforeWholeReadEnv : public EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;

  std::unique_ptr<ReadableFile> openForReading(const std::string& path) override {
    return std::make_unique<CutShortBeforeWholeReadFile>(EnvWrapper::openForReading(path), path);
  }
};

TEST(CaptureDateTest, TiffBasedFileCutShortWhileReadGivesNoDate) {
  TempDir dir;
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Camera";
  exif["Exif.Photo.DateTimeOriginal"] = "2021:07:14 09:30:05";
  Exiv2::Blob tiff;
  Exiv2::ExifParser::encode(tiff, Exiv2::littleEndian, exif);
  const std::string path = dir.file("raw.NEF");
  writeFile(path, std::string(tiff.begin(), tiff.end()));
  CutShortBeforeWholeReadEnv env(defaultEnv());
  // Runs in a death-test child process, so a fault while reading would show as a failed exit
  // instead of ending the test program; exit 0 means no date and no crash.
  EXPECT_EXIT(
      {
        const bool dated = readExifCaptureDate(env, path).has_value();
        std::exit(dated ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// JPEG content under a .MOV name: no movie header is found, so the EXIF date is used.
TEST(CaptureDateTest, ExifDateOfAFileWithAMovieExtensionButNoMovieHeader) {
  TempDir dir;
  const std::string path = dir.file("IMG_0001.MOV");
  test::writeJpegWithDate(path, "2021:07:14 09:30:05");
  EXPECT_EQ(readCaptureDate(defaultEnv(), path), local(2021, 7, 14, 9, 30, 5));
}

// The header date is UTC, while the fallback name date is local midnight.
TEST(CaptureDateTest, RealReaderPrefersTheMovieHeaderAndFallsBackToTheName) {
  TempDir dir;
  const std::string dated = dir.file("VID-20190101-WA0001.mp4");
  writeFile(dated, test::mp4WithCreationTime(kSeconds1904To2024));
  EXPECT_EQ(readCaptureDate(defaultEnv(), dated), utc(2024, 1, 1));
  const std::string undated = dir.file("VID-20190101-WA0002.mp4");
  writeFile(undated, test::mp4WithCreationTime(0));
  EXPECT_EQ(readCaptureDate(defaultEnv(), undated), local(2019, 1, 1));
}

TEST(CaptureDateTest, HeifExifIsReadAndAMovieHeaderDateKeepsExivAway) {
  TempDir dir;
  const std::map<std::string, std::string> tags = {
      {"Exif.Photo.DateTimeOriginal", "2021:07:14 09:30:05"}};
  const std::string photo = dir.file("photo.HEIC");
  writeFile(photo, test::heifWithExif(tags));
  EXPECT_EQ(readCaptureDate(defaultEnv(), photo), local(2021, 7, 14, 9, 30, 5));

  // The same bytes plus a dated movie box: Exiv2 finds the EXIF date in them when asked (as a
  // .heic), but a QuickTime extension takes the movie date without asking it.
  const std::string bytes = test::heifWithExif(tags, box("moov", mvhdBox(kSeconds1904To2024)));
  writeFile(dir.file("both.heic"), bytes);
  writeFile(dir.file("both.mp4"), bytes);
  // readExifCaptureDate asks Exiv2 whatever the extension, so the .mp4 copy still gives its EXIF
  // date.
  EXPECT_EQ(readExifCaptureDate(defaultEnv(), dir.file("both.mp4")), local(2021, 7, 14, 9, 30, 5));
  EXPECT_EQ(readCaptureDate(defaultEnv(), dir.file("both.heic")), local(2021, 7, 14, 9, 30, 5));
  EXPECT_EQ(readCaptureDate(defaultEnv(), dir.file("both.mp4")), utc(2024, 1, 1));
}

// HEIF-family photos encoded by libheif (the writer of ImageMagick, GIMP and others), with their
// EXIF item placed as libheif places it and as exiftool places the EXIF it adds to such a file.
TEST(CaptureDateTest, ExifOfHeifFamilyImagesWrittenByLibheif) {
  TempDir dir;
  struct Case {
    const char* name;
    test::HeifCodec codec;
    test::ExifItemPlace place;
  };
  // Each codec is paired with each place of the EXIF item; ".HEIF" checks that the extension
  // matches in any case.
  const Case cases[] = {
      {"libheif.heic", test::HeifCodec::hevc, test::ExifItemPlace::baseOffset},
      {"exiftool.heic", test::HeifCodec::hevc, test::ExifItemPlace::extentOffset},
      {"exiftool.HEIF", test::HeifCodec::hevc, test::ExifItemPlace::extentOffset},
      {"libheif.avif", test::HeifCodec::av1, test::ExifItemPlace::baseOffset},
      {"exiftool.avif", test::HeifCodec::av1, test::ExifItemPlace::extentOffset},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    test::writeHeifImageWithExif(path, c.codec,
                                 {{"Exif.Image.Make", "Camera"},
                                  {"Exif.Photo.DateTimeOriginal", "2021:07:14 09:30:05"},
                                  {"Exif.Image.DateTime", "2022:01:01 00:00:00"}},
                                 c.place);
    // DateTimeOriginal wins over the later Image.DateTime in every layout.
    EXPECT_EQ(readExifCaptureDate(defaultEnv(), path), local(2021, 7, 14, 9, 30, 5)) << c.name;
    EXPECT_EQ(readCaptureDate(defaultEnv(), path), local(2021, 7, 14, 9, 30, 5)) << c.name;
  }
}

// A named pipe in place of a photo (a file replaced between hashing and dating) is refused at
// once: reading it would wait for a writer that never comes and hold up the scan.
TEST(CaptureDateTest, NamedPipeIsRefusedWithoutWaitingForAWriter) {
  TempDir dir;
  // One name per reading path (JPEG, HEIF, movie), each carrying a name date.
  const std::string names[] = {"IMG-20230514-WA0001.jpg", "IMG-20230514-WA0002.heic",
                               "IMG-20230514-WA0003.mp4"};
  for (const std::string& name : names) {
    const std::string pipe = dir.file(name);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Reads on another thread, so a read stuck on the pipe cannot hang the test.
    auto dates = std::async(std::launch::async, [&pipe] {
      return std::make_pair(readExifCaptureDate(defaultEnv(), pipe),
                            readCaptureDate(defaultEnv(), pipe));
    });
    // Ten seconds is far longer than any prompt refusal needs.
    if (dates.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "reading " << name << " waits for a writer";
      // Lets the reader go on: each writer that opens and closes the pipe ends one wait.
      for (int i = 0;
           i < 100 && dates.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
           ++i) {
        // Non-blocking, so this thread never waits; the open just fails when no reader holds the
        // pipe.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
          ::close(writer);
      }
    }
    ASSERT_EQ(dates.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name;
    const auto [exif, capture] = dates.get();
    EXPECT_EQ(exif, std::nullopt) << name;
    // Refusing the content still leaves the name date.
    EXPECT_EQ(capture, local(2023, 5, 14)) << name;
  }
}

// Each broken input must give no date, throw nothing, and print nothing to standard error.
TEST(CaptureDateTest, MalformedFilesGiveNoDateQuietly) {
  TempDir dir;
  // An Exif segment whose one entry (DateTime) points far outside the data.
  const std::string brokenApp1(
      "\xff\xe1\x00\x1e"
      "Exif\0\0"
      "II*\0\x08\0\0\0"
      "\x01\0\x32\x01\x02\0\xff\xff\0\0\xf0\xff\xff\x7f",
      32);
  const std::string jpeg = test::minimalJpeg();
  // The inputs range from the broken segment inside a full JPEG down to empty content and content
  // made only of 0xff bytes.
  const std::string files[] = {
      jpeg.substr(0, 2) + brokenApp1 + jpeg.substr(2),
      jpeg.substr(0, 2) + brokenApp1.substr(0, 12),
      "\xff\xd8\xff",
      std::string("II*\0\xff\xff\xff\xff", 8),
      "",
      std::string(3000, '\xff'),
  };
  int index = 0;
  for (const std::string& bytes : files) {
    const std::string path = dir.file("broken" + std::to_string(index++) + ".jpg");
    writeFile(path, bytes);
    ::testing::internal::CaptureStderr();
    std::optional<DateTime> date;
    EXPECT_NO_THROW(date = readCaptureDate(defaultEnv(), path));
    // Anything printed while reading, such as a library warning, fails the test.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(date, std::nullopt) << path;
    EXPECT_EQ(printed, "") << path;
  }
}

// ---------------------------------------------------------------------------------------------
// File names

TEST(CaptureDateTest, FileNameTable) {
  // The prefix is IMG or VID in any case, followed by eight digits as YYYYMMDD and "-WA" with at
  // least one ASCII digit; anything may follow. Only the last path part counts, and a trailing
  // slash is ignored. Years from 1970 to the current year plus two are accepted, and the result is
  // local midnight.
  struct Case {
    const char* path;
    std::optional<DateTime> expected;
  };
  const DateTime may14 = local(2023, 5, 14);
  const Case cases[] = {
      {"IMG-20230514-WA0007.jpg", may14},
      {"vid-20191231-wa12.mp4", local(2019, 12, 31)},
      {"Img-20230514-Wa0007.JPG", may14},
      {"IMG-20230514-WA0007 (1).jpg", may14},
      {"/photos/2023/IMG-20230514-WA0007.jpg", may14},
      {"IMG-20230514-WA0007", may14},
      {"IMG-20230514-WA0007.tar.gz", may14},
      {"/photos/IMG-20230514-WA0007.jpg/", may14},
      {"IMG-19700101-WA0001.jpg", local(1970, 1, 1)},
      {"IMG-20260101-WA0001.jpg", local(2026, 1, 1)},  // current year 2024 plus two
      {"IMG-20270101-WA0001.jpg", std::nullopt},
      {"IMG-19691231-WA0001.jpg", std::nullopt},
      {"IMG-20230230-WA0001.jpg", std::nullopt},
      {"IMG-20231301-WA0001.jpg", std::nullopt},
      {"IMG-20230500-WA0001.jpg", std::nullopt},
      {"IMG_20230514_WA0007.jpg", std::nullopt},
      {"IMG-20230514-WA.jpg", std::nullopt},
      {"IMG-2023514-WA0007.jpg", std::nullopt},
      {"IMG-2023O514-WA0007.jpg", std::nullopt},
      {"XIMG-20230514-WA0007.jpg", std::nullopt},
      {"PIC-20230514-WA0007.jpg", std::nullopt},
      {".IMG-20230514-WA0007", std::nullopt},
      {"IMG-20230514-WA\xd9\xa3.jpg", std::nullopt},  // an Arabic-Indic digit
      {"/IMG-20230514-WA0007/photo.jpg", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    // 2024 serves as the current year, so 2026 is the last year accepted.
    const auto date = captureDateFromFilename(c.path, 2024);
    EXPECT_EQ(date, c.expected) << "path: " << c.path << " got " << describe(date);
    if (date) {
      EXPECT_FALSE(date->isUtc());
      EXPECT_EQ(date->hour(), 0);
    }
  }
}

// The default environment's real clock and a ClockEnv set to 2030 must both move the window: their
// year plus two is accepted, plus three is not.
TEST(CaptureDateTest, FileNameWindowUsesTheCurrentYearOfTheEnvironment) {
  struct Case {
    int64_t year;
    Env& env;
  };
  ClockEnv clock2030(2030);
  const Case cases[] = {{DateTime::nowLocal().year(), defaultEnv()}, {2030, clock2030}};
  for (const Case& c : cases) {
    // A single digit after "WA" is enough.
    const std::string inWindow = "IMG-" + std::to_string(c.year + 2) + "0101-WA1.jpg";
    const std::string beyond = "IMG-" + std::to_string(c.year + 3) + "0101-WA1.jpg";
    EXPECT_EQ(readCaptureDate(c.env, inWindow), local(c.year + 2, 1, 1)) << c.year;
    EXPECT_EQ(readCaptureDate(c.env, beyond), std::nullopt) << c.year;
  }
}

}  // namespace
}  // namespace velmarq
