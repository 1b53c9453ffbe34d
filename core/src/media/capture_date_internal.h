#ifndef VELMARQ_SRC_MEDIA_CAPTURE_DATE_INTERNAL_H_
#define VELMARQ_SRC_MEDIA_CAPTURE_DATE_INTERNAL_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "velmarq/env/env.h"
#include "velmarq/text/date_time.h"

// Internal to the core and its tests: the steps of the capture-date rules.
namespace velmarq::detail {

// A box of the ISO base media / QuickTime file format: the file offset just after its header and
// the offset just after the box.
struct Atom {
  int64_t dataStart;
  int64_t end;

  bool operator==(const Atom&) const = default;
};

// Looks for the box of the given four-character type among the boxes that follow one another
// from `start`, without descending into them, within [start, end) of `file`. Reads only box
// headers. None when no box of that type lies wholly within the range or a malformed size ends
// the walk. Throws when the file cannot be read or a box type holds a byte above 127.
std::optional<Atom> findAtom(ReadableFile& file, int64_t start, int64_t end, std::string_view type);

using ExifDateReader = std::function<std::optional<DateTime>(Env& env, const std::string& path)>;

// readCaptureDate with the EXIF step given, so tests can see which files reach the EXIF reader.
// Never throws.
std::optional<DateTime> readCaptureDate(Env& env, const std::string& path,
                                        const ExifDateReader& readExifDate);

}  // namespace velmarq::detail

#endif  // VELMARQ_SRC_MEDIA_CAPTURE_DATE_INTERNAL_H_
