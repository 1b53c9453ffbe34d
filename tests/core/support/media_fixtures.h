#ifndef VELMARQ_TESTS_SUPPORT_MEDIA_FIXTURES_H_
#define VELMARQ_TESTS_SUPPORT_MEDIA_FIXTURES_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace velmarq::test {

// Writes `bytes` to `path`, replacing the file, and creates the missing parent folders. Throws
// std::runtime_error on failure.
void writeFile(const std::string& path, std::string_view bytes);

// The whole content of the file at `path`. Throws std::runtime_error on failure.
std::string readFile(const std::string& path);

// Every file below `root` by its path relative to `root`, with its content; empty when `root` does
// not exist.
std::map<std::string, std::string> filesBelow(const std::string& root);

// A small valid baseline JPEG (one 8x8 grey block). A non-empty `uniquePayload` goes into a
// comment segment, so that images with the same metadata can still differ in content.
std::string minimalJpeg(std::string_view uniquePayload = {});

// Writes minimalJpeg(uniquePayload) to `path` and adds the given EXIF tags through Exiv2. Keys
// are Exiv2 keys such as "Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized" and
// "Exif.Image.DateTime"; values are the tags' texts.
void writeJpegWithExif(const std::string& path, const std::map<std::string, std::string>& exifTags,
                       std::string_view uniquePayload = {});

// writeJpegWithExif with only "Exif.Photo.DateTimeOriginal" set to `dateTimeOriginal`, for
// example "2021:07:14 09:30:05".
void writeJpegWithDate(const std::string& path, const std::string& dateTimeOriginal,
                       std::string_view uniquePayload = {});

// Big-endian integers as bytes.
std::string bigEndian32(uint32_t value);
std::string bigEndian64(uint64_t value);

// An ISO base media box: 32-bit size (header included), the four-character type, the payload.
std::string box(std::string_view type, std::string_view payload);

// The same box with size 1 and a 64-bit largesize after the type.
std::string largeBox(std::string_view type, std::string_view payload);

// A box header alone with the given raw 32-bit size field, for malformed sizes (0, 2..7, sizes
// past the end of the file).
std::string boxHeader(uint32_t sizeField, std::string_view type);

// A complete movie header box "mvhd" of the given version (0: 32-bit times, 1: 64-bit times)
// with the given creation time in seconds since 1904-01-01 00:00:00 UTC.
std::string mvhdBox(uint64_t creationTimeSince1904, int version = 0);

// A small file of the MPEG-4 family: "ftyp", "moov" holding an "mvhd" with the given creation
// time, then a small "mdat".
std::string mp4WithCreationTime(uint64_t secondsSince1904, int mvhdVersion = 0);

// A small HEIF-style file (brand "heic"): "ftyp", a "meta" box that declares one item of type
// "Exif" and locates it, then `extraBoxes` (for example a "moov"), then an "mdat" holding the
// item: the EXIF data with the given tags (keys as for writeJpegWithExif), encoded by Exiv2.
std::string heifWithExif(const std::map<std::string, std::string>& exifTags,
                         std::string_view extraBoxes = {});

// The image codec of a file of the HEIF family.
enum class HeifCodec { hevc, av1 };

// How the place of the EXIF item is written in the item location box ("iloc"): as libheif writes
// it (a base offset with an extent at offset 0), or as exiftool writes it when it adds EXIF to a
// file (base offset 0 and the place as the extent's offset). Both are valid and mean the same.
enum class ExifItemPlace { baseOffset, extentOffset };

// A small image (64 x 64 pixels) encoded by libheif with `codec` (HEVC for .heic, AV1 for .avif)
// and written to `path`, carrying the given EXIF tags (keys as for writeJpegWithExif) the way
// image editors hand them to libheif: the EXIF block with its "Exif\0\0" header. Throws
// std::runtime_error when libheif cannot encode or write the file.
void writeHeifImageWithExif(const std::string& path, HeifCodec codec,
                            const std::map<std::string, std::string>& exifTags,
                            ExifItemPlace place = ExifItemPlace::baseOffset);

// Seconds from 1904-01-01 00:00:00 UTC to 2024-01-01 00:00:00 UTC.
inline constexpr uint64_t kSeconds1904To2024 = 3786912000;

}  // namespace velmarq::test

#endif  // VELMARQ_TESTS_SUPPORT_MEDIA_FIXTURES_H_
