/*
 * Finds a media file's capture date by trying three rules in order. First, for QuickTime
 * extensions, the movie header's creation time. Second, the first parsable of three Exif date
 * tags. Third, an IMG-/VID- file name pattern. Every step catches all exceptions, so a failing
 * step falls through to the next and the public readers answer none instead of throwing. findAtom
 * walks sibling boxes reading only their headers, and the QuickTime step finds moov, then mvhd
 * within it. Dates are built through a LocalTimeConverter and refused when they read back with
 * other calendar fields.
 */
#include "velmarq/media/capture_date.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "capture_date_internal.h"
#include "velmarq/base/errors.h"
#include "velmarq/media/exif_reader.h"
#include "velmarq/media/media_discovery.h"
#include "velmarq/text/posix_path.h"
#include "velmarq/text/unicode_text.h"

namespace velmarq {

namespace {

// Seconds from 1904-01-01 00:00:00 UTC, the QuickTime epoch, to 1970-01-01 00:00:00 UTC.
constexpr int64_t kQuickTimeEpochOffsetSeconds = 2082844800;
constexpr int64_t kMicrosPerSecond = 1000000;
// Container and file name years before this, or more than two past the current local year, are
// refused.
constexpr int64_t kFirstAcceptedYear = 1970;

// The Exiv2 keys of DateTimeOriginal and DateTimeDigitized of the Exif directory and DateTime of
// the primary image's directory, in the order they are tried.
constexpr std::string_view kExifDateKeys[] = {
    "Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized", "Exif.Image.DateTime"};

// Reads up to `size` bytes at `offset`, fewer only at the end of the file.
size_t readAt(ReadableFile& file, int64_t offset, unsigned char* buffer, size_t size) {
  return file.readAt(offset, reinterpret_cast<char*>(buffer), size);
}

// Reads `width` bytes as an unsigned big-endian number; for example 00 00 01 00 with width 4 gives
// 256. Width is at most 8 here, so the value fits.
uint64_t bigEndian(const unsigned char* bytes, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i)
    value = value << 8 | bytes[i];
  return value;
}

// Decided by the path's extension alone, lowered to ASCII lowercase; the content is never
// inspected.
bool isQuickTimePath(std::string_view path) {
  const std::string extension = toLowerAscii(pathExtension(path));
  return std::find(quickTimeExtensions.begin(), quickTimeExtensions.end(), extension) !=
         quickTimeExtensions.end();
}

int64_t currentLocalYear(Env& env) {
  return env.now().toLocal().year();
}

// The same year read through the caller's converter, used by the overloads that share one
// converter across steps.
int64_t currentLocalYear(Env& env, LocalTimeConverter& localTimes) {
  return localTimes.calendarFields(env.now().toLocal()).year;
}

// Zero means the creation time was never set. Example: 2082844800 + 86400 seconds gives 1970-01-02
// UTC.
std::optional<DateTime> creationTimeToDate(uint64_t secondsSince1904, int64_t currentYear) {
  if (secondsSince1904 == 0)
    return std::nullopt;
  // Far beyond any accepted year; keeps the arithmetic below exact.
  if (secondsSince1904 > (uint64_t{1} << 40))
    return std::nullopt;
  // Below 2^40 the seconds times 10^6 stay under about 1.1e18, inside int64_t. Values below the
  // epoch offset go negative and land before 1970, so the year check refuses them.
  const int64_t unixSeconds = static_cast<int64_t>(secondsSince1904) - kQuickTimeEpochOffsetSeconds;
  const DateTime date =
      DateTime::fromMicrosecondsSinceEpoch(unixSeconds * kMicrosPerSecond, /*isUtc=*/true);
  if (date.year() < kFirstAcceptedYear || date.year() > currentYear + 2)
    return std::nullopt;
  return date;
}

// A cursor that matches the fixed date patterns from the start of a text.
class PatternCursor {
 public:
  explicit PatternCursor(std::string_view text) : text_(text) {}

  std::optional<int64_t> digits(size_t count) {
    // position_ never exceeds the text size, so this subtraction cannot wrap. On a failed match
    // the position is left unchanged.
    if (text_.size() - position_ < count)
      return std::nullopt;
    int64_t value = 0;
    for (size_t i = 0; i < count; ++i) {
      const char c = text_[position_ + i];
      if (!isAsciiDigit(c))
        return std::nullopt;
      value = value * 10 + (c - '0');
    }
    position_ += count;
    return value;
  }

  // Accepts one of the given characters.
  bool oneOf(std::string_view characters) {
    if (position_ >= text_.size() || characters.find(text_[position_]) == std::string_view::npos) {
      return false;
    }
    ++position_;
    return true;
  }

  // Accepts `word`, ASCII letter case ignored.
  bool wordIgnoringCase(std::string_view word) {
    if (text_.size() - position_ < word.size())
      return false;
    for (size_t i = 0; i < word.size(); ++i) {
      if (toLowerAscii(text_[position_ + i]) != toLowerAscii(word[i]))
        return false;
    }
    position_ += word.size();
    return true;
  }

  bool atDigit() const { return position_ < text_.size() && isAsciiDigit(text_[position_]); }

 private:
  std::string_view text_;
  size_t position_ = 0;
};

// The last component of a path (trailing "/" ignored) without its extension.
std::string nameWithoutExtension(std::string_view path) {
  // Trims as many characters from the end as pathExtension reports for the name.
  std::string name = posix_path::basename(path);
  name.resize(name.size() - pathExtension(name).size());
  return name;
}

// Throws when the file cannot be opened or read; the public readers answer that as no date.
std::optional<DateTime> quickTimeCreationDate(Env& env, ReadableFile& file,
                                              LocalTimeConverter& localTimes) {
  // Top-level boxes are searched across the whole file, from 0 to its reported size.
  const auto moov = detail::findAtom(file, 0, file.status().sizeBytes, "moov");
  if (!moov)
    return std::nullopt;
  // mvhd is only looked for among moov's direct children.
  const auto mvhd = detail::findAtom(file, moov->dataStart, moov->end, "mvhd");
  if (!mvhd)
    return std::nullopt;
  // Version, flags and the creation time; the read is not bounded by the box's own size.
  unsigned char header[20];
  const size_t read = readAt(file, mvhd->dataStart, header, sizeof header);
  // Fewer than 8 bytes cannot hold even a version 0 time.
  if (read < 8)
    return std::nullopt;
  uint64_t creationTime = 0;
  // Version 1 stores a 64-bit time at bytes 4 to 11, and any other version a 32-bit one at bytes 4
  // to 7. A short version 1 read leaves 0, which becomes none.
  if (header[0] == 1) {
    if (read >= 12)
      creationTime = bigEndian(header + 4, 8);
  } else {
    creationTime = bigEndian(header + 4, 4);
  }
  return creationTimeToDate(creationTime, currentLocalYear(env, localTimes));
}

// Opens its own file and converter; open and read failures propagate to readQuickTimeCreationDate,
// which turns them into none.
std::optional<DateTime> quickTimeCreationDate(Env& env, const std::string& path) {
  const std::unique_ptr<ReadableFile> file = env.openForReading(path);
  LocalTimeConverter localTimes;
  return quickTimeCreationDate(env, *file, localTimes);
}

// Texts come in kExifDateKeys order; a missing tag or an unparsable text moves on to the next key.
std::optional<DateTime> firstExifDate(const std::vector<std::optional<std::string>>& texts,
                                      LocalTimeConverter& localTimes) {
  for (const std::optional<std::string>& text : texts) {
    if (!text)
      continue;
    if (auto date = parseExifDate(*text, localTimes))
      return date;
  }
  return std::nullopt;
}

}  // namespace

namespace detail {

// Example: a header with size field 24 and type "ftyp" at offset 0 gives a next offset of 24. Size
// 1 takes a 64-bit length from bytes 8 to 15 behind a 16-byte header, and size 0 makes the box run
// to `end`.
std::optional<Atom> findAtom(ReadableFile& file, int64_t start, int64_t end,
                             std::string_view type) {
  int64_t offset = start;
  // At least 8 bytes must remain for a box header to fit.
  while (offset <= end && end - offset >= 8) {
    unsigned char header[16];
    const size_t read = readAt(file, offset, header, sizeof header);
    if (read < 8)
      return std::nullopt;
    const uint64_t size = bigEndian(header, 4);
    uint64_t boxLength;
    int64_t headerLength = 8;
    if (size == 1) {
      if (read < 16)
        return std::nullopt;
      boxLength = bigEndian(header + 8, 8);
      headerLength = 16;
    } else if (size == 0) {
      boxLength = static_cast<uint64_t>(end - offset);
    } else {
      boxLength = size;
    }
    // A length shorter than its own header would not carry the walk past that header.
    if (boxLength < static_cast<uint64_t>(headerLength))
      return std::nullopt;
    // A box that runs past the range ends the walk, even when it is the box sought.
    if (boxLength > static_cast<uint64_t>(end - offset))
      return std::nullopt;
    const int64_t next = offset + static_cast<int64_t>(boxLength);
    // A type byte above 127 throws FormatException; every capture-date step catches it and moves
    // on.
    for (int i = 4; i < 8; ++i) {
      if (header[i] > 127)
        throw FormatException("Box type is not ASCII");
    }
    if (std::string_view(reinterpret_cast<const char*>(header + 4), 4) == type) {
      return Atom{offset + headerLength, next};
    }
    offset = next;
  }
  return std::nullopt;
}

// The path-based rules: each step opens the file itself, and the Exif step is the given callable.
std::optional<DateTime> readCaptureDate(Env& env, const std::string& path,
                                        const ExifDateReader& readExifDate) {
  try {
    if (isQuickTimePath(path)) {
      if (auto date = readQuickTimeCreationDate(env, path))
        return date;
    }
  } catch (...) {
  }
  try {
    if (auto date = readExifDate(env, path))
      return date;
  } catch (...) {
  }
  try {
    return captureDateFromFilename(path, currentLocalYear(env));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace detail

// Also catches anything the Exif callable throws, so the answer is none instead of an exception.
std::optional<DateTime> readCaptureDate(Env& env, const std::string& path) {
  try {
    return detail::readCaptureDate(env, path, readExifCaptureDate);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<DateTime> readCaptureDate(Env& env, const std::string& path, ReadableFile& file) {
  LocalTimeConverter localTimes;
  return readCaptureDate(env, path, file, localTimes);
}

// Every step reads through `file`, so a wrapper passed here sees each read failure even though
// this function swallows them.
std::optional<DateTime> readCaptureDate(Env& env, const std::string& path, ReadableFile& file,
                                        LocalTimeConverter& localTimes) {
  try {
    if (isQuickTimePath(path)) {
      if (auto date = quickTimeCreationDate(env, file, localTimes))
        return date;
    }
  } catch (...) {
  }
  try {
    if (auto date = firstExifDate(readExifTagTexts(file, path, kExifDateKeys), localTimes))
      return date;
  } catch (...) {
  }
  try {
    return captureDateFromFilename(path, currentLocalYear(env, localTimes), localTimes);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<DateTime> readQuickTimeCreationDate(Env& env, const std::string& path) {
  try {
    return quickTimeCreationDate(env, path);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<DateTime> readExifCaptureDate(Env& env, const std::string& path) {
  try {
    LocalTimeConverter localTimes;
    return firstExifDate(readExifTagTexts(env, path, kExifDateKeys), localTimes);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<DateTime> parseExifDate(std::string_view text) {
  LocalTimeConverter localTimes;
  return parseExifDate(text, localTimes);
}

// Accepts "YYYY:MM:DD HH:MM:SS", with '-' also allowed in the date and 'T' between date and time.
// Text after the seconds is ignored, and no year range applies here.
std::optional<DateTime> parseExifDate(std::string_view text, LocalTimeConverter& localTimes) {
  PatternCursor cursor(trimWhiteSpace(text));
  const auto year = cursor.digits(4);
  if (!year || !cursor.oneOf(":-"))
    return std::nullopt;
  const auto month = cursor.digits(2);
  if (!month || !cursor.oneOf(":-"))
    return std::nullopt;
  const auto day = cursor.digits(2);
  if (!day || !cursor.oneOf(" T"))
    return std::nullopt;
  const auto hour = cursor.digits(2);
  if (!hour || !cursor.oneOf(":"))
    return std::nullopt;
  const auto minute = cursor.digits(2);
  if (!minute || !cursor.oneOf(":"))
    return std::nullopt;
  const auto second = cursor.digits(2);
  if (!second)
    return std::nullopt;

  const auto date = localTimes.local(*year, *month, *day, *hour, *minute, *second);
  if (!date)
    return std::nullopt;
  // If local() accepts fields but yields a date that reads back differently, such as a shifted day
  // or time, the text is refused.
  const DateTime::CalendarFields read = localTimes.calendarFields(*date);
  if (read.year != *year || read.month != *month || read.day != *day || read.hour != *hour ||
      read.minute != *minute || read.second != *second) {
    return std::nullopt;
  }
  return date;
}

std::optional<DateTime> captureDateFromFilename(std::string_view path, int64_t currentYear) {
  LocalTimeConverter localTimes;
  return captureDateFromFilename(path, currentYear, localTimes);
}

// Matches a name such as "IMG-20190715-WA0003" to 2019-07-15. The prefix and "-WA" ignore ASCII
// case, a digit must follow "-WA", and anything after that digit is ignored.
std::optional<DateTime> captureDateFromFilename(std::string_view path, int64_t currentYear,
                                                LocalTimeConverter& localTimes) {
  const std::string name = nameWithoutExtension(path);
  PatternCursor cursor(name);
  if (!cursor.wordIgnoringCase("IMG") && !cursor.wordIgnoringCase("VID"))
    return std::nullopt;
  if (!cursor.oneOf("-"))
    return std::nullopt;
  const auto year = cursor.digits(4);
  // Each group of digits is read only when the previous group matched, so a missing year leaves
  // month and day empty.
  const auto month = year ? cursor.digits(2) : std::nullopt;
  const auto day = month ? cursor.digits(2) : std::nullopt;
  if (!day || !cursor.wordIgnoringCase("-WA") || !cursor.atDigit())
    return std::nullopt;
  if (*year < kFirstAcceptedYear || *year > currentYear + 2)
    return std::nullopt;

  const auto date = localTimes.local(*year, *month, *day);
  if (!date)
    return std::nullopt;
  const DateTime::CalendarFields read = localTimes.calendarFields(*date);
  if (read.year != *year || read.month != *month || read.day != *day)
    return std::nullopt;
  return date;
}

}  // namespace velmarq
