/*
 * Builds test media byte by byte: a tiny decodable baseline JPEG, ISO-BMFF boxes for MP4 and HEIF
 * files, and real HEIF images encoded through libheif. Exiv2 produces the EXIF metadata. It is
 * written into a JPEG on disk, encoded as a TIFF block inside a hand-made HEIF's mdat, or attached
 * through libheif. writeHeifImageWithExif can then rewrite the iloc so the EXIF item is located by
 * its extent offset instead of its base offset. Files are written and read back with plain
 * streams, and missing parent folders are created.
 */
#include "support/media_fixtures.h"

#include <libheif/heif.h>
#include <exiv2/exiv2.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace velmarq::test {

namespace {

// Most significant byte first: 0x0102 becomes the bytes 01 02.
std::string bigEndian16(uint16_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xff)};
}

// A JPEG marker segment: marker, 16-bit length (which counts itself), payload.
std::string segment(unsigned char marker, std::string_view payload) {
  std::string bytes = {'\xff', static_cast<char>(marker)};
  // The length counts its own two bytes but not the marker: a 5-byte payload gives 7.
  bytes += bigEndian16(static_cast<uint16_t>(payload.size() + 2));
  bytes += payload;
  return bytes;
}

// One Huffman table holding a single one-bit code for the symbol 0.
std::string singleCodeHuffmanTable(unsigned char tableClassAndId) {
  // The payload is the class/id byte, sixteen counts of codes for lengths 1 to 16, then the
  // symbols; here the counts are 1 followed by fifteen zeros, and there is one symbol.
  std::string payload(1, static_cast<char>(tableClassAndId));
  payload += '\x01';                 // one code of length 1
  payload += std::string(15, '\0');  // no longer codes
  payload += '\0';                   // the symbol
  return segment(0xc4, payload);
}

}  // namespace

// A bare file name has an empty parent, so no folder is created for it.
void writeFile(const std::string& path, std::string_view bytes) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty())
    std::filesystem::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before testing the stream makes a failed final flush show up as an error too.
  out.close();
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

// Reads every byte through rdbuf without text translation.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Keys are paths relative to root and values are file contents, in sorted key order; a missing
// root yields an empty map, and entries that are not regular files are skipped.
std::map<std::string, std::string> filesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(root))
    return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), root).string()] =
          readFile(entry.path().string());
  }
  return files;
}

// uniquePayload goes into a comment segment so that tests can make JPEGs that decode the same but
// differ in bytes and hash; an empty payload adds no segment, so those calls return identical
// bytes.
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
  // Exiv2 edits a file on disk, so the JPEG must exist first; the EXIF data built here then
  // replaces whatever readMetadata loaded.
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

// High half first, so 1 << 32 becomes 00 00 00 01 00 00 00 00.
std::string bigEndian64(uint64_t value) {
  return bigEndian32(static_cast<uint32_t>(value >> 32)) +
         bigEndian32(static_cast<uint32_t>(value & 0xffffffffu));
}

std::string box(std::string_view type, std::string_view payload) {
  // The size field counts the 8-byte header: a 4-byte payload gives size 12.
  return boxHeader(static_cast<uint32_t>(payload.size() + 8), type) + std::string(payload);
}

std::string largeBox(std::string_view type, std::string_view payload) {
  // A size field of 1 means a 64-bit size follows the type, making a 16-byte header: a 4-byte
  // payload gives 20.
  return boxHeader(1, type) + bigEndian64(payload.size() + 16) + std::string(payload);
}

std::string boxHeader(uint32_t sizeField, std::string_view type) {
  // Fixing the type at four bytes keeps headers at the 8 and 16 bytes that box and largeBox add to
  // their sizes.
  if (type.size() != 4)
    throw std::invalid_argument("a box type has four characters");
  return bigEndian32(sizeField) + std::string(type);
}

// Version 1 stores the times and duration in 64 bits; any other version takes the 32-bit layout,
// where creation times above 0xFFFFFFFF lose their high bits.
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
  // ftyp holds the major brand, minor version and compatible brands; mdat holds 64 filler bytes
  // rather than media.
  const std::string ftyp = box("ftyp", "isom" + bigEndian32(0x200) + "isomiso2mp41");
  const std::string moov = box("moov", mvhdBox(secondsSince1904, mvhdVersion));
  const std::string mdat = box("mdat", std::string(64, '\x5a'));
  return ftyp + moov + mdat;
}

// Hand-builds a HEIF whose only item is Exif data in mdat, with no image; extraBoxes sit between
// meta and mdat, so the item's file offset must count them.
std::string heifWithExif(const std::map<std::string, std::string>& exifTags,
                         std::string_view extraBoxes) {
  Exiv2::ExifData exif;
  for (const auto& [key, value] : exifTags)
    exif[key] = value;
  Exiv2::Blob tiff;
  // Big-endian TIFF here, while writeHeifImageWithExif encodes little-endian.
  Exiv2::ExifParser::encode(tiff, Exiv2::bigEndian, exif);
  // An Exif item starts with the offset of the TIFF header within the item.
  const std::string item = bigEndian32(0) + std::string(tiff.begin(), tiff.end());

  const std::string fullBoxHeader(4, '\0');  // version 0, no flags
  const std::string ftyp = box("ftyp", "heic" + bigEndian32(0) + "mif1heic");
  const std::string hdlr =
      box("hdlr", fullBoxHeader + std::string(4, '\0') + "pict" + std::string(13, '\0'));
  // infe version 2: item ID 1, protection index 0, item type Exif, empty null-terminated name.
  const std::string infe = box("infe", std::string("\x02\0\0\0", 4) + bigEndian16(1) +
                                           bigEndian16(0) + "Exif" + std::string(1, '\0'));
  const std::string iinf = box("iinf", fullBoxHeader + bigEndian16(1) + infe);
  // Item 1 in one extent; 32-bit offsets and lengths, no base offset.
  const auto meta = [&](uint32_t itemOffset) {
    // 0x44 gives 4-byte offsets and lengths, 0x00 no base offset; then item count 1, item ID 1,
    // data reference index 0, extent count 1, and the extent's offset and length.
    const std::string iloc =
        box("iloc", fullBoxHeader + std::string("\x44\x00", 2) + bigEndian16(1) + bigEndian16(1) +
                        bigEndian16(0) + bigEndian16(1) + bigEndian32(itemOffset) +
                        bigEndian32(static_cast<uint32_t>(item.size())));
    return box("meta", fullBoxHeader + hdlr + iinf + iloc);
  };
  // meta is first built with offset 0 only to measure it; the offset field has a fixed width, so
  // the final meta is the same size. The item follows the 8-byte mdat header, so a 200-byte head
  // puts it at 208.
  const std::string head = ftyp + meta(0) + std::string(extraBoxes);
  const uint32_t itemOffset = static_cast<uint32_t>(head.size() + 8);
  return ftyp + meta(itemOffset) + std::string(extraBoxes) + box("mdat", item);
}

namespace {

// Turns any libheif error into an exception naming the failed step and libheif's message.
void checkHeif(const heif_error& error, const char* step) {
  if (error.code != heif_error_Ok)
    throw std::runtime_error(std::string("libheif cannot ") + step + ": " + error.message);
}

struct HeifContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct HeifEncoderDeleter {
  void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct HeifHandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};

// A YCbCr 4:2:0 image of 8 bits per sample with a gradient in its luma plane.
std::unique_ptr<heif_image, HeifImageDeleter> gradientImage(int size) {
  heif_image* raw = nullptr;
  checkHeif(heif_image_create(size, size, heif_colorspace_YCbCr, heif_chroma_420, &raw),
            "create an image");
  std::unique_ptr<heif_image, HeifImageDeleter> image(raw);
  const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  for (const heif_channel channel : channels) {
    // Chroma planes are half size in 4:2:0: a 64-pixel image gets 32x32 Cb and Cr planes, and odd
    // sizes round down.
    const int side = channel == heif_channel_Y ? size : size / 2;
    checkHeif(heif_image_add_plane(image.get(), channel, side, side, 8), "add a plane");
    int stride = 0;
    // Rows are addressed through the stride, which can exceed the width because of row padding.
    uint8_t* plane = heif_image_get_plane(image.get(), channel, &stride);
    // Luma rises by 4 per column, so 64 columns span 0 to 252; both chroma planes stay at 128.
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x)
        plane[y * stride + x] = channel == heif_channel_Y ? static_cast<uint8_t>(x * 4) : 128;
    }
  }
  return image;
}

// Reads `width` bytes most significant first, and throws instead of reading past the end; bytes 00
// 00 01 10 at width 4 give 272.
uint64_t readBigEndian(const std::string& bytes, size_t offset, size_t width) {
  if (offset + width > bytes.size())
    throw std::runtime_error("a box runs past the end of the file");
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

// Replaces exactly four bytes, so the file size and every other offset stay the same.
void writeBigEndian32(std::string& bytes, size_t offset, uint64_t value) {
  const std::string encoded = bigEndian32(static_cast<uint32_t>(value));
  bytes.replace(offset, 4, encoded);
}

// The offset of the payload of the first box of `type` among the boxes in [start, end).
size_t findBoxPayload(const std::string& bytes, size_t start, size_t end, std::string_view type) {
  size_t offset = start;
  while (offset + 8 <= end) {
    const uint64_t size = readBigEndian(bytes, offset, 4);
    // Sizes below 8 are rejected, including 0 (box runs to the end) and 1 (64-bit size); this also
    // keeps the loop advancing.
    if (size < 8)
      throw std::runtime_error("unexpected box size");
    if (bytes.compare(offset + 4, 4, type) == 0)
      return offset + 8;
    offset += size;
  }
  throw std::runtime_error("no box " + std::string(type));
}

// Rewrites, in a file as libheif 1.15 writes it (an "iloc" of version 0 with 32-bit offsets,
// lengths and base offsets), the location of the item that holds `item`: its base offset moves
// into the offset of its one extent.
void moveItemPlaceIntoExtentOffset(std::string& file, const std::string& item) {
  // meta is a full box, so its children start 4 bytes into its payload, after the version and
  // flags.
  const size_t metaPayload = findBoxPayload(file, 0, file.size(), "meta");
  const size_t metaEnd = metaPayload - 8 + readBigEndian(file, metaPayload - 8, 4);
  const size_t iloc = findBoxPayload(file, metaPayload + 4, metaEnd, "iloc");
  // Any other iloc layout stops the test instead of being misread under the field widths assumed
  // below.
  if (file[iloc] != 0 || static_cast<unsigned char>(file[iloc + 4]) != 0x44 ||
      static_cast<unsigned char>(file[iloc + 5]) != 0x40)
    throw std::runtime_error("an item location box of an unexpected form");
  const uint64_t itemCount = readBigEndian(file, iloc + 6, 2);
  size_t entry = iloc + 8;
  for (uint64_t i = 0; i < itemCount; ++i) {
    // Item ID, data reference index, base offset, extent count, then the extents.
    const size_t base = entry + 4;
    const uint64_t extentCount = readBigEndian(file, entry + 8, 2);
    if (extentCount == 1) {
      // The item sits at base offset plus extent offset: base 500 and extent 12 give 512. Base
      // then becomes 0 and the extent offset 512, which addresses the same bytes.
      const uint64_t place = readBigEndian(file, base, 4) + readBigEndian(file, entry + 10, 4);
      const uint64_t length = readBigEndian(file, entry + 14, 4);
      // The item is recognised by its length and content, so the first entry holding identical
      // bytes is the one rewritten.
      if (length == item.size() && file.compare(place, length, item) == 0) {
        writeBigEndian32(file, base, 0);
        writeBigEndian32(file, entry + 10, place);
        return;
      }
    }
    // Each entry is 10 fixed bytes plus 8 per extent, 4 for the offset and 4 for the length.
    entry += 10 + 8 * extentCount;
  }
  throw std::runtime_error("no item holds the EXIF block");
}

}  // namespace

void writeHeifImageWithExif(const std::string& path, HeifCodec codec,
                            const std::map<std::string, std::string>& exifTags,
                            ExifItemPlace place) {
  Exiv2::ExifData exif;
  for (const auto& [key, value] : exifTags)
    exif[key] = value;
  Exiv2::Blob tiff;
  Exiv2::ExifParser::encode(tiff, Exiv2::littleEndian, exif);
  // The block carries the six-byte Exif header before the little-endian TIFF data.
  const std::string block = std::string("Exif\0\0", 6) + std::string(tiff.begin(), tiff.end());

  std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
  heif_encoder* rawEncoder = nullptr;
  checkHeif(
      heif_context_get_encoder_for_format(
          context.get(), codec == HeifCodec::hevc ? heif_compression_HEVC : heif_compression_AV1,
          &rawEncoder),
      "find an encoder");
  std::unique_ptr<heif_encoder, HeifEncoderDeleter> encoder(rawEncoder);
  checkHeif(heif_encoder_set_lossy_quality(encoder.get(), 50), "set the quality");
  const auto image = gradientImage(64);
  heif_image_handle* rawHandle = nullptr;
  checkHeif(
      heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, &rawHandle),
      "encode the image");
  std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(rawHandle);
  checkHeif(heif_context_add_exif_metadata(context.get(), handle.get(), block.data(),
                                           static_cast<int>(block.size())),
            "add the EXIF block");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  checkHeif(heif_context_write_to_file(context.get(), path.c_str()), "write the file");
  // Only the extentOffset place needs rewriting; otherwise the file stays exactly as libheif wrote
  // it.
  if (place == ExifItemPlace::extentOffset) {
    std::string file = readFile(path);
    // libheif stores the block after the offset of its TIFF header within the block.
    moveItemPlaceIntoExtentOffset(file, bigEndian32(6) + block);
    writeFile(path, file);
  }
}

}  // namespace velmarq::test
