#ifndef VELMARQ_CAPTURE_DATE_H_
#define VELMARQ_CAPTURE_DATE_H_

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "velmarq/date_time.h"

namespace velmarq {

// Extensions (lower case) of the video files searched for a QuickTime/MPEG-4 movie header.
inline constexpr std::array<std::string_view, 3> quickTimeExtensions = {".mov", ".mp4", ".m4v"};

// The capture date of a photo or video, from the first of three sources that gives an accepted
// date: the movie header (QuickTime and MPEG-4 files only; a UTC time), the EXIF date tags (a
// local time), the file name (a local time). None when no source gives one. Never throws.
std::optional<DateTime> readCaptureDate(const std::string& path);

// The creation time of the movie header ("moov"/"mvhd") as a UTC time, or none when the file has
// none, it cannot be read, the time is 0, or its year lies before 1970 or more than two years
// after `currentYear` (by default the current local year). Reads only box headers and the start
// of the movie header, never the media data. Never throws.
std::optional<DateTime> readQuickTimeCreationDate(const std::string& path);
std::optional<DateTime> readQuickTimeCreationDate(const std::string& path, int64_t currentYear);

// The first accepted date of the EXIF tags DateTimeOriginal, DateTimeDigitized and (of the
// primary image) DateTime, in that order, as readExifTagTexts finds them (libheif for the HEIF
// family, Exiv2 for the rest, reading only the parts of the file they need). None when the file
// has no such date or cannot be read. Never throws and prints nothing.
std::optional<DateTime> readExifCaptureDate(const std::string& path);

// A local time from an EXIF date text such as "2021:07:14 09:30:05" or "2021-07-14T09:30:05":
// white space is trimmed, the text must start with "YYYY[:-]MM[:-]DD[ T]HH:MM:SS" (ASCII digits),
// anything after the seconds is ignored (a zone included), and the six values must read back
// unchanged as a local time (no 30 February, no hour 24, no time inside a daylight-saving gap).
std::optional<DateTime> parseExifDate(std::string_view text);

// Local midnight of the date in a messenger-style name "IMG-YYYYMMDD-WA<digits>..." or
// "VID-..." (letter case ignored), taken from the last component of `path` without its
// extension. The year must lie between 1970 and `currentYear` + 2 (by default the current local
// year) and the date must exist.
std::optional<DateTime> captureDateFromFilename(std::string_view path);
std::optional<DateTime> captureDateFromFilename(std::string_view path, int64_t currentYear);

namespace detail {

// A box of the ISO base media / QuickTime file format: the file offset just after its header and
// the offset just after the box.
struct Atom {
  int64_t dataStart;
  int64_t end;
};

// Looks for the box of the given four-character type among the boxes that follow one another
// from `start`, without descending into them, within [start, end) of the open file `fd`. Reads
// only box headers. None when no box of that type lies wholly within the range or a malformed
// size ends the walk. Throws when the file cannot be read or a box type holds a byte above 127.
std::optional<Atom> findAtom(int fd, int64_t start, int64_t end, std::string_view type);

using ExifDateReader = std::function<std::optional<DateTime>(const std::string& path)>;

// readCaptureDate with the current year and the EXIF step given, so tests can pin the clock and
// see which files reach the EXIF reader. Never throws.
std::optional<DateTime> readCaptureDate(const std::string& path, int64_t currentYear,
                                        const ExifDateReader& readExifDate);

}  // namespace detail

}  // namespace velmarq

#endif  // VELMARQ_CAPTURE_DATE_H_
