#ifndef VELMARQ_MEDIA_CAPTURE_DATE_H_
#define VELMARQ_MEDIA_CAPTURE_DATE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velmarq/env/env.h"
#include "velmarq/text/date_time.h"
#include "velmarq/text/local_time_converter.h"

namespace velmarq {

// Extensions (lower case) of the video files searched for a QuickTime/MPEG-4 movie header.
inline constexpr std::array<std::string_view, 3> quickTimeExtensions = {".mov", ".mp4", ".m4v"};

// The capture-date rules. Every reader takes the file through `env`, and the current year, which
// bounds the accepted years, is the local year of env.now().

// The capture date of a photo or video, from the first of three sources that gives an accepted
// date: the movie header (QuickTime and MPEG-4 files only; a UTC time), the EXIF date tags (a
// local time), the file name (a local time). None when no source gives one. Never throws.
std::optional<DateTime> readCaptureDate(Env& env, const std::string& path);

// readCaptureDate for the file at `path` that the caller holds open as `file`: the same rules,
// read by positional reads from `file`, so the file is not opened a second time. Never throws.
std::optional<DateTime> readCaptureDate(Env& env, const std::string& path, ReadableFile& file);

// The same, with local times converted by `localTimes`: a thread that dates many files keeps one
// converter for all of them.
std::optional<DateTime> readCaptureDate(Env& env, const std::string& path, ReadableFile& file,
                                        LocalTimeConverter& localTimes);

// The creation time of the movie header ("moov"/"mvhd") as a UTC time, or none when the file has
// none, it cannot be read, the time is 0, or its year lies before 1970 or more than two years
// after the current year. Reads only box headers and the start of the movie header, never the
// media data. Never throws.
std::optional<DateTime> readQuickTimeCreationDate(Env& env, const std::string& path);

// The first accepted date of the EXIF tags DateTimeOriginal, DateTimeDigitized and (of the
// primary image) DateTime, in that order, as readExifTagTexts finds them (libheif for the HEIF
// family, Exiv2 for the rest, reading only the parts of the file they need). None when the file
// has no such date or cannot be read. Never throws and prints nothing.
std::optional<DateTime> readExifCaptureDate(Env& env, const std::string& path);

// A local time from an EXIF date text such as "2021:07:14 09:30:05" or "2021-07-14T09:30:05":
// white space is trimmed, the text must start with "YYYY[:-]MM[:-]DD[ T]HH:MM:SS" (ASCII digits),
// anything after the seconds is ignored (a zone included), and the six values must read back
// unchanged as a local time (no 30 February, no hour 24, no time inside a daylight-saving gap).
std::optional<DateTime> parseExifDate(std::string_view text);
std::optional<DateTime> parseExifDate(std::string_view text, LocalTimeConverter& localTimes);

// Local midnight of the date in a messenger-style name "IMG-YYYYMMDD-WA<digits>..." or
// "VID-..." (letter case ignored), taken from the last component of `path` without its
// extension. The year must lie between 1970 and `currentYear` + 2 and the date must exist.
std::optional<DateTime> captureDateFromFilename(std::string_view path, int64_t currentYear);
std::optional<DateTime> captureDateFromFilename(std::string_view path, int64_t currentYear,
                                                LocalTimeConverter& localTimes);

}  // namespace velmarq

#endif  // VELMARQ_MEDIA_CAPTURE_DATE_H_
