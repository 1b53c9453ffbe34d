/*
 * Checks the test fixture writers for photos and videos. The JPEG test reads the written tags back
 * through Exiv2, then checks the file's start and end markers and that the payload appears in it.
 * The MP4 test walks the top-level boxes by their big-endian size fields, for both versions of the
 * movie header, and then checks the 64-bit size form of a box.
 */
#include "support/media_fixtures.h"

#include <exiv2/exiv2.hpp>

#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace velmarq {
namespace {

using test::TempDir;

// Builds an unsigned value from `width` bytes starting at `offset`, most significant byte first;
// for example, bytes 00 00 00 6C give 108. bytes.at throws past the end, so a truncated box fails
// the test instead of reading beyond the string.
uint64_t readBigEndian(const std::string& bytes, size_t offset, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    // The cast to unsigned char stops bytes of 0x80 and above from sign-extending and setting
    // every high bit of the result.
    value = value << 8 | static_cast<unsigned char>(bytes.at(offset + i));
  }
  return value;
}

TEST(MediaFixturesTest, JpegCarriesTheGivenExifTagsAndPayload) {
  TempDir dir;
  test::writeJpegWithExif(dir.file("a.jpg"),
                          {{"Exif.Photo.DateTimeDigitized", "2020:01:02 03:04:05"},
                           {"Exif.Image.DateTime", "2019:01:02 03:04:05"}},
                          "first");
  test::writeJpegWithDate(dir.file("b.jpg"), "2021:07:14 09:30:05", "second");

  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(dir.file("a.jpg"));
  image->readMetadata();
  const Exiv2::ExifData& exif = image->exifData();
  EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeDigitized"))->toString(),
            "2020:01:02 03:04:05");
  EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.DateTime"))->toString(), "2019:01:02 03:04:05");
  // Only the tags that were passed in are written, so no original date appears on its own.
  EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal")), exif.end());

  const std::string a = test::readFile(dir.file("a.jpg"));
  // A JPEG must open with the start-of-image marker and end with the end-of-image marker.
  EXPECT_EQ(a.substr(0, 2), "\xff\xd8");
  EXPECT_EQ(a.substr(a.size() - 2), "\xff\xd9");
  EXPECT_NE(a.find("first"), std::string::npos);

  test::writeJpegWithDate(dir.file("c.jpg"), "2021:07:14 09:30:05", "third");
  // The two files share the same date, so only their payloads can make them differ.
  EXPECT_NE(test::readFile(dir.file("b.jpg")), test::readFile(dir.file("c.jpg")));
}

TEST(MediaFixturesTest, Mp4BoxesAreLaidOutAsIsoBaseMedia) {
  for (int version : {0, 1}) {
    const std::string file = test::mp4WithCreationTime(test::kSeconds1904To2024, version);
    // ftyp, then moov holding mvhd, then mdat, each size covering exactly its box.
    size_t offset = 0;
    const char* types[] = {"ftyp", "moov", "mdat"};
    size_t moovOffset = 0;
    for (const char* type : types) {
      ASSERT_EQ(file.substr(offset + 4, 4), type);
      if (std::string(type) == "moov")
        moovOffset = offset;
      // Each box's 4-byte size covers its own 8-byte header, so adding it lands exactly on the
      // next box.
      offset += readBigEndian(file, offset, 4);
    }
    EXPECT_EQ(offset, file.size());
    // mvhd is the first child of moov, right after moov's 8-byte header of size and type.
    const size_t mvhd = moovOffset + 8;
    EXPECT_EQ(file.substr(mvhd + 4, 4), "mvhd");
    EXPECT_EQ(readBigEndian(file, moovOffset, 4), 8 + readBigEndian(file, mvhd, 4));
    // The version byte follows mvhd's header. Three flag bytes come after it, which puts the
    // creation time at mvhd + 12.
    EXPECT_EQ(static_cast<int>(file.at(mvhd + 8)), version);
    EXPECT_EQ(readBigEndian(file, mvhd + 12, version == 1 ? 8 : 4), test::kSeconds1904To2024);
    // Version 1 widens three fields from 4 to 8 bytes, so its box is 12 bytes longer: 120 against
    // 108.
    EXPECT_EQ(readBigEndian(file, mvhd, 4), version == 1 ? 120u : 108u);
  }
  const std::string large = test::largeBox("mdat", "xyz");
  // A size of 1 means the real size follows the type as a 64-bit value that counts the whole box:
  // 16 header bytes plus 3 payload bytes, 19 in all.
  EXPECT_EQ(readBigEndian(large, 0, 4), 1u);
  EXPECT_EQ(large.substr(4, 4), "mdat");
  EXPECT_EQ(readBigEndian(large, 8, 8), large.size());
}

}  // namespace
}  // namespace velmarq
