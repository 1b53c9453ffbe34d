#include "velmarq/capture_date.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "capture_date_internal.h"
#include "velmarq/errors.h"
#include "velmarq/media_discovery.h"
#include "velmarq/posix_path.h"
#include "velmarq/unicode_text.h"

namespace velmarq {

namespace {

// Seconds from 1904-01-01 00:00:00 UTC, the QuickTime epoch, to 1970-01-01 00:00:00 UTC.
constexpr int64_t kQuickTimeEpochOffsetSeconds = 2082844800;
constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kFirstAcceptedYear = 1970;

// The Exiv2 keys of DateTimeOriginal and DateTimeDigitized of the Exif directory and DateTime of
// the primary image's directory, in the order they are tried.
constexpr const char* kExifDateKeys[] = {"Exif.Photo.DateTimeOriginal",
                                         "Exif.Photo.DateTimeDigitized", "Exif.Image.DateTime"};

// Reads up to `size` bytes at `offset`, fewer only at the end of the file.
size_t readAt(ReadableFile& file, int64_t offset, unsigned char* buffer, size_t size) {
  return file.readAt(offset, reinterpret_cast<char*>(buffer), size);
}

uint64_t bigEndian(const unsigned char* bytes, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i)
    value = value << 8 | bytes[i];
  return value;
}

bool isQuickTimePath(std::string_view path) {
  const std::string extension = toLowerAscii(pathExtension(path));
  return std::find(quickTimeExtensions.begin(), quickTimeExtensions.end(), extension) !=
         quickTimeExtensions.end();
}

int64_t currentLocalYear(Env& env) {
  return env.now().toLocal().year();
}

std::optional<DateTime> creationTimeToDate(uint64_t secondsSince1904, int64_t currentYear) {
  if (secondsSince1904 == 0)
    return std::nullopt;
  // Far beyond any accepted year; keeps the arithmetic below exact.
  if (secondsSince1904 > (uint64_t{1} << 40))
    return std::nullopt;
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
  std::string name = posix_path::basename(path);
  name.resize(name.size() - pathExtension(name).size());
  return name;
}

// Makes Exiv2 quiet about malformed files, lets it read HEIF/AVIF/CR3 containers and sets up its
// XMP parser, which is not safe to set up from several threads at once. Done once per process.
void prepareExiv2() {
  static const bool prepared = [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::enableBMFF(true);
    Exiv2::XmpParser::initialize();
    return true;
  }();
  (void)prepared;
}

// Throws when the file cannot be opened or read; the public readers answer that as no date.
std::optional<DateTime> quickTimeCreationDate(Env& env, ReadableFile& file) {
  const auto moov = detail::findAtom(file, 0, file.status().sizeBytes, "moov");
  if (!moov)
    return std::nullopt;
  const auto mvhd = detail::findAtom(file, moov->dataStart, moov->end, "mvhd");
  if (!mvhd)
    return std::nullopt;
  // Version, flags and the creation time; the read is not bounded by the box's own size.
  unsigned char header[20];
  const size_t read = readAt(file, mvhd->dataStart, header, sizeof header);
  if (read < 8)
    return std::nullopt;
  uint64_t creationTime = 0;
  if (header[0] == 1) {
    if (read >= 12)
      creationTime = bigEndian(header + 4, 8);
  } else {
    creationTime = bigEndian(header + 4, 4);
  }
  return creationTimeToDate(creationTime, currentLocalYear(env));
}

// Exiv2's input for one file, read through the environment by positional reads only. Read-only:
// every write fails. Opening and closing keep the file open; the file stays its owner's.
class EnvExifIo : public Exiv2::BasicIo {
 public:
  EnvExifIo(ReadableFile& file, std::string path) : file_(&file), path_(std::move(path)) {}

  int open() override {
    position_ = 0;
    eof_ = false;
    isOpen_ = true;
    return 0;
  }
  int close() override {
    isOpen_ = false;
    return 0;
  }
  long write(const Exiv2::byte*, long) override { return 0; }
  long write(Exiv2::BasicIo&) override { return 0; }
  int putb(Exiv2::byte) override { return EOF; }

  Exiv2::DataBuf read(long rcount) override {
    if (rcount < 0 || static_cast<size_t>(rcount) > size())
      throw Exiv2::Error(Exiv2::kerInvalidMalloc);
    Exiv2::DataBuf buffer(rcount);
    buffer.size_ = read(buffer.pData_, rcount);
    return buffer;
  }
  long read(Exiv2::byte* buffer, long rcount) override {
    if (rcount <= 0)
      return 0;
    size_t count = 0;
    try {
      count =
          file_->readAt(position_, reinterpret_cast<char*>(buffer), static_cast<size_t>(rcount));
    } catch (const FileSystemException&) {
      error_ = 1;
    }
    position_ += static_cast<int64_t>(count);
    if (count < static_cast<size_t>(rcount))
      eof_ = true;
    return static_cast<long>(count);
  }
  int getb() override {
    Exiv2::byte value;
    return read(&value, 1) == 1 ? value : EOF;
  }
  void transfer(Exiv2::BasicIo&) override { throw Exiv2::Error(Exiv2::kerFunctionNotSupported); }

  int seek(long offset, Position pos) override {
    int64_t base = 0;
    if (pos == cur)
      base = position_;
    else if (pos == end)
      base = static_cast<int64_t>(size());
    const int64_t target = base + offset;
    if (target < 0 || target > static_cast<int64_t>(size())) {
      eof_ = true;
      return 1;
    }
    position_ = target;
    eof_ = false;
    return 0;
  }

  Exiv2::byte* mmap(bool isWriteable) override {
    if (isWriteable)
      throw Exiv2::Error(Exiv2::kerFunctionNotSupported);
    // Exiv2 only reads through the pointer it is given.
    return reinterpret_cast<Exiv2::byte*>(const_cast<char*>(file_->map()));
  }
  int munmap() override { return 0; }

  long tell() const override { return static_cast<long>(position_); }
  size_t size() const override { return static_cast<size_t>(file_->status().sizeBytes); }
  bool isopen() const override { return isOpen_; }
  int error() const override { return error_; }
  bool eof() const override { return eof_; }
  std::string path() const override { return path_; }

 private:
  ReadableFile* file_;
  std::string path_;
  int64_t position_ = 0;
  bool isOpen_ = false;
  bool eof_ = false;
  int error_ = 0;
};

std::optional<DateTime> quickTimeCreationDate(Env& env, const std::string& path) {
  const std::unique_ptr<ReadableFile> file = env.openForReading(path);
  return quickTimeCreationDate(env, *file);
}

// Throws on failures of Exiv2 or of the file.
std::optional<DateTime> exifCaptureDate(ReadableFile& file, const std::string& path) {
  prepareExiv2();
  Exiv2::BasicIo::AutoPtr io(new EnvExifIo(file, path));
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
  if (image.get() == nullptr)
    return std::nullopt;
  image->readMetadata();
  const Exiv2::ExifData& exif = image->exifData();
  for (const char* key : kExifDateKeys) {
    const auto tag = exif.findKey(Exiv2::ExifKey(key));
    if (tag == exif.end())
      continue;
    if (auto date = parseExifDate(tag->toString()))
      return date;
  }
  return std::nullopt;
}

}  // namespace

namespace detail {

std::optional<Atom> findAtom(ReadableFile& file, int64_t start, int64_t end,
                             std::string_view type) {
  int64_t offset = start;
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
    if (boxLength < static_cast<uint64_t>(headerLength))
      return std::nullopt;
    // A box that runs past the range ends the walk, even when it is the box sought.
    if (boxLength > static_cast<uint64_t>(end - offset))
      return std::nullopt;
    const int64_t next = offset + static_cast<int64_t>(boxLength);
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

std::optional<DateTime> readCaptureDate(Env& env, const std::string& path) {
  try {
    return detail::readCaptureDate(env, path, readExifCaptureDate);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<DateTime> readCaptureDate(Env& env, const std::string& path, ReadableFile& file) {
  try {
    if (isQuickTimePath(path)) {
      if (auto date = quickTimeCreationDate(env, file))
        return date;
    }
  } catch (...) {
  }
  try {
    if (auto date = exifCaptureDate(file, path))
      return date;
  } catch (...) {
  }
  try {
    return captureDateFromFilename(path, currentLocalYear(env));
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
    // The file is opened here, as a regular file that never blocks, and Exiv2 reads it through
    // the environment: a path given by text alone could make Exiv2 read standard input ("-") or
    // fetch a URL ("http://...").
    const std::unique_ptr<ReadableFile> file = env.openForReading(path);
    return exifCaptureDate(*file, path);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<DateTime> parseExifDate(std::string_view text) {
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

  const auto date = DateTime::local(*year, *month, *day, *hour, *minute, *second);
  if (!date || date->year() != *year || date->month() != *month || date->day() != *day ||
      date->hour() != *hour || date->minute() != *minute || date->second() != *second) {
    return std::nullopt;
  }
  return date;
}

std::optional<DateTime> captureDateFromFilename(std::string_view path, int64_t currentYear) {
  const std::string name = nameWithoutExtension(path);
  PatternCursor cursor(name);
  if (!cursor.wordIgnoringCase("IMG") && !cursor.wordIgnoringCase("VID"))
    return std::nullopt;
  if (!cursor.oneOf("-"))
    return std::nullopt;
  const auto year = cursor.digits(4);
  const auto month = year ? cursor.digits(2) : std::nullopt;
  const auto day = month ? cursor.digits(2) : std::nullopt;
  if (!day || !cursor.wordIgnoringCase("-WA") || !cursor.atDigit())
    return std::nullopt;
  if (*year < kFirstAcceptedYear || *year > currentYear + 2)
    return std::nullopt;

  const auto date = DateTime::local(*year, *month, *day);
  if (!date || date->year() != *year || date->month() != *month || date->day() != *day) {
    return std::nullopt;
  }
  return date;
}

}  // namespace velmarq
