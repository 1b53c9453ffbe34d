#include "support/media_fixtures.h"

#include <exiv2/exiv2.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmarq::test {

namespace {

std::string bigEndian16(uint16_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xff)};
}

// A JPEG marker segment: marker, 16-bit length (which counts itself), payload.
std::string segment(unsigned char marker, std::string_view payload) {
  std::string bytes = {'\xff', static_cast<char>(marker)};
  bytes += bigEndian16(static_cast<uint16_t>(payload.size() + 2));
  bytes += payload;
  return bytes;
}

// One Huffman table holding a single one-bit code for the symbol 0.
std::string singleCodeHuffmanTable(unsigned char tableClassAndId) {
  std::string payload(1, static_cast<char>(tableClassAndId));
  payload += '\x01';                 // one code of length 1
  payload += std::string(15, '\0');  // no longer codes
  payload += '\0';                   // the symbol
  return segment(0xc4, payload);
}

}  // namespace

void writeFile(const std::string& path, std::string_view bytes) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty())
    std::filesystem::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string minimalJpeg(std::string_view uniquePayload) {
  std::string jpeg = "\xff\xd8";  // start of image
  if (!uniquePayload.empty())
    jpeg += segment(0xfe, uniquePayload);
  // Quantisation table 0, all ones.
  jpeg += segment(0xdb, std::string(1, '\0') + std::string(64, '\x01'));
  // Baseline frame: 8 bits, 8x8 pixels, one component (id 1, no subsampling, table 0).
  jpeg += segment(0xc0, std::string("\x08\x00\x08\x00\x08\x01\x01\x11\x00", 9));
  jpeg += singleCodeHuffmanTable(0x00);  // DC table 0
  jpeg += singleCodeHuffmanTable(0x10);  // AC table 0
  // Scan of component 1 with tables 0/0, spectral range 0..63.
  jpeg += segment(0xda, std::string("\x01\x01\x00\x00\x3f\x00", 6));
  // The one block: DC difference category 0 ("0"), end of block ("0"), padded with ones.
  jpeg += '\x3f';
  jpeg += "\xff\xd9";  // end of image
  return jpeg;
}

void writeJpegWithExif(const std::string& path, const std::map<std::string, std::string>& exifTags,
                       std::string_view uniquePayload) {
  writeFile(path, minimalJpeg(uniquePayload));
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
  image->readMetadata();
  Exiv2::ExifData exif;
  for (const auto& [key, value] : exifTags)
    exif[key] = value;
  image->setExifData(exif);
  image->writeMetadata();
}

void writeJpegWithDate(const std::string& path, const std::string& dateTimeOriginal,
                       std::string_view uniquePayload) {
  writeJpegWithExif(path, {{"Exif.Photo.DateTimeOriginal", dateTimeOriginal}}, uniquePayload);
}

std::string bigEndian32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>((value >> 16) & 0xff),
          static_cast<char>((value >> 8) & 0xff), static_cast<char>(value & 0xff)};
}

std::string bigEndian64(uint64_t value) {
  return bigEndian32(static_cast<uint32_t>(value >> 32)) +
         bigEndian32(static_cast<uint32_t>(value & 0xffffffffu));
}

std::string box(std::string_view type, std::string_view payload) {
  return boxHeader(static_cast<uint32_t>(payload.size() + 8), type) + std::string(payload);
}

std::string largeBox(std::string_view type, std::string_view payload) {
  return boxHeader(1, type) + bigEndian64(payload.size() + 16) + std::string(payload);
}

std::string boxHeader(uint32_t sizeField, std::string_view type) {
  if (type.size() != 4)
    throw std::invalid_argument("a box type has four characters");
  return bigEndian32(sizeField) + std::string(type);
}

std::string mvhdBox(uint64_t creationTimeSince1904, int version) {
  std::string data(1, static_cast<char>(version));
  data += std::string(3, '\0');  // flags
  if (version == 1) {
    data += bigEndian64(creationTimeSince1904);
    data += bigEndian64(creationTimeSince1904);  // modification time
    data += bigEndian32(1000);                   // time scale
    data += bigEndian64(5000);                   // duration
  } else {
    data += bigEndian32(static_cast<uint32_t>(creationTimeSince1904));
    data += bigEndian32(static_cast<uint32_t>(creationTimeSince1904));
    data += bigEndian32(1000);
    data += bigEndian32(5000);
  }
  data += bigEndian32(0x00010000);  // rate 1.0
  data += bigEndian16(0x0100);      // volume 1.0
  data += std::string(10, '\0');    // reserved
  // Unity matrix.
  const uint32_t matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
  for (uint32_t value : matrix)
    data += bigEndian32(value);
  data += std::string(24, '\0');  // pre-defined
  data += bigEndian32(2);         // next track id
  return box("mvhd", data);
}

std::string mp4WithCreationTime(uint64_t secondsSince1904, int mvhdVersion) {
  const std::string ftyp = box("ftyp", "isom" + bigEndian32(0x200) + "isomiso2mp41");
  const std::string moov = box("moov", mvhdBox(secondsSince1904, mvhdVersion));
  const std::string mdat = box("mdat", std::string(64, '\x5a'));
  return ftyp + moov + mdat;
}

std::string heifWithExif(const std::map<std::string, std::string>& exifTags,
                         std::string_view extraBoxes) {
  Exiv2::ExifData exif;
  for (const auto& [key, value] : exifTags)
    exif[key] = value;
  Exiv2::Blob tiff;
  Exiv2::ExifParser::encode(tiff, Exiv2::bigEndian, exif);
  // An Exif item starts with the offset of the TIFF header within the item.
  const std::string item = bigEndian32(0) + std::string(tiff.begin(), tiff.end());

  const std::string fullBoxHeader(4, '\0');  // version 0, no flags
  const std::string ftyp = box("ftyp", "heic" + bigEndian32(0) + "mif1heic");
  const std::string hdlr =
      box("hdlr", fullBoxHeader + std::string(4, '\0') + "pict" + std::string(13, '\0'));
  const std::string infe = box("infe", std::string("\x02\0\0\0", 4) + bigEndian16(1) +
                                           bigEndian16(0) + "Exif" + std::string(1, '\0'));
  const std::string iinf = box("iinf", fullBoxHeader + bigEndian16(1) + infe);
  // Item 1 in one extent; 32-bit offsets and lengths, no base offset.
  const auto meta = [&](uint32_t itemOffset) {
    const std::string iloc =
        box("iloc", fullBoxHeader + std::string("\x44\x00", 2) + bigEndian16(1) + bigEndian16(1) +
                        bigEndian16(0) + bigEndian16(1) + bigEndian32(itemOffset) +
                        bigEndian32(static_cast<uint32_t>(item.size())));
    return box("meta", fullBoxHeader + hdlr + iinf + iloc);
  };
  const std::string head = ftyp + meta(0) + std::string(extraBoxes);
  const uint32_t itemOffset = static_cast<uint32_t>(head.size() + 8);
  return ftyp + meta(itemOffset) + std::string(extraBoxes) + box("mdat", item);
}

}  // namespace velmarq::test
