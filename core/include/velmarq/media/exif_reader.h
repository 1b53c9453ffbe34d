#ifndef VELMARQ_MEDIA_EXIF_READER_H_
#define VELMARQ_MEDIA_EXIF_READER_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmarq/env/env.h"

namespace velmarq {

// The printable texts of the EXIF tags `keys` (Exiv2 keys such as "Exif.Photo.DateTimeOriginal")
// of the file at `path`, in the order of `keys`; none for a tag the file does not hold.
//
// The file is opened once, through `env` (Env::openForReading: links followed, without waiting,
// only a regular file), and every reader reads through it. Files of the HEIF family
// (.heic, .heif, .avif, letter case ignored) give the EXIF item of their primary image through
// libheif, decoded by Exiv2; when libheif finds none, and for every other file, Exiv2 reads the
// EXIF data from the container itself (JPEG, TIFF and camera raw formats, PNG, WebP, CR3 and other
// ISO base media files), reading only the parts it needs. Prints nothing.
//
// Throws when the file cannot be opened or read, or holds no EXIF data a reader understands.
std::vector<std::optional<std::string>> readExifTagTexts(Env& env, const std::string& path,
                                                         std::span<const std::string_view> keys);

// readExifTagTexts for the file at `path` that the caller already holds open as `file` (opened as
// above): the same readers read through `file`, so the file is not opened a second time. Throws
// when the file cannot be read or holds no EXIF data a reader understands.
std::vector<std::optional<std::string>> readExifTagTexts(ReadableFile& file,
                                                         const std::string& path,
                                                         std::span<const std::string_view> keys);

}  // namespace velmarq

#endif  // VELMARQ_MEDIA_EXIF_READER_H_
