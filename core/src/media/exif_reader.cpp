#include "velmarq/media/exif_reader.h"

#include <libheif/heif.h>
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "velmarq/base/errors.h"
#include "velmarq/media/media_discovery.h"
#include "velmarq/text/unicode_text.h"

namespace velmarq {

namespace {

// Larger EXIF items are not taken from a HEIF file; real ones hold a few kilobytes (a thumbnail
// included), so this only keeps a malformed file from claiming a huge allocation.
constexpr size_t kMaxHeifExifBytes = size_t{16} << 20;

// Makes Exiv2 quiet about malformed files, lets it read ISO base media containers (CR3, and HEIF
// files that libheif cannot read) and sets up its XMP parser, which is not safe to set up from
// several threads at once. Done once per process.
void prepareExiv2() {
  static const bool prepared = [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::enableBMFF(true);
    Exiv2::XmpParser::initialize();
    return true;
  }();
  (void)prepared;
}

// Sets up libheif (its codec plugins are not needed to read metadata, but it expects to be set
// up once before use). Done once per process and never undone.
void prepareLibheif() {
  static const bool prepared = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)prepared;
}

bool isHeifFamilyPath(std::string_view path) {
  const std::string extension = toLowerAscii(pathExtension(path));
  return extension == ".heic" || extension == ".heif" || extension == ".avif";
}

// Reads up to `size` bytes at `offset`; fewer only at the end of the file. Returns -1 on a read
// error.
int64_t readFully(ReadableFile& file, int64_t offset, void* buffer, size_t size) {
  try {
    return static_cast<int64_t>(file.readAt(offset, static_cast<char*>(buffer), size));
  } catch (const FileSystemException&) {
    return -1;
  }
}

// Exiv2's view of a file that is already open: it reads through the environment's file and never
// opens the path again, so nothing can swap the checked file for another entry (a named pipe) in
// between. Read-only; behaves like Exiv2's own memory IO at the ends of the file. "Closing" only
// rewinds, since Exiv2 opens and closes its IO several times while it reads; the file is closed
// by its owner, which outlives this object.
class FileIo : public Exiv2::BasicIo {
 public:
  FileIo(ReadableFile& file, std::string path)
      : file_(file), size_(file.status().sizeBytes), path_(std::move(path)) {}
  FileIo(const FileIo&) = delete;
  FileIo& operator=(const FileIo&) = delete;

  int open() override {
    position_ = 0;
    eof_ = false;
    error_ = 0;
    return 0;
  }
  int close() override { return 0; }

  long write(const Exiv2::byte*, long) override { return 0; }
  long write(Exiv2::BasicIo&) override { return 0; }
  int putb(Exiv2::byte) override { return EOF; }
  void transfer(Exiv2::BasicIo&) override {
    throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "FileIo::transfer");
  }

  Exiv2::DataBuf read(long rcount) override {
    if (rcount < 0 || rcount > size_)
      throw Exiv2::Error(Exiv2::kerInvalidMalloc);
    Exiv2::DataBuf buffer(rcount);
    buffer.size_ = read(buffer.pData_, rcount);
    return buffer;
  }

  long read(Exiv2::byte* buffer, long rcount) override {
    if (rcount <= 0)
      return 0;
    const int64_t available = std::max<int64_t>(size_ - position_, 0);
    const int64_t wanted = std::min<int64_t>(rcount, available);
    const int64_t count = readFully(file_, position_, buffer, static_cast<size_t>(wanted));
    if (count < 0) {
      error_ = EIO;
      return 0;
    }
    position_ += count;
    if (count < rcount)
      eof_ = true;
    return static_cast<long>(count);
  }

  int getb() override {
    Exiv2::byte byte = 0;
    return read(&byte, 1) == 1 ? byte : EOF;
  }

  int seek(long offset, Position from) override {
    int64_t target = offset;
    if (from == cur)
      target += position_;
    else if (from == end)
      target += size_;
    if (target < 0)
      return 1;
    if (target > size_) {
      eof_ = true;
      return 1;
    }
    position_ = target;
    eof_ = false;
    return 0;
  }

  // Exiv2 reads TIFF-based files (most camera raw formats) as one block of memory. The block is
  // read into memory rather than mapped: a mapped file that another program cuts short faults
  // past its new end and would end the whole program. The hash has just read the same bytes, so
  // they come from the page cache.
  Exiv2::byte* mmap(bool isWriteable) override {
    if (isWriteable)
      throw Exiv2::Error(Exiv2::kerFailedToMapFileForReadWrite, path_, "read-only");
    if (size_ <= 0)
      throw Exiv2::Error(Exiv2::kerCallFailed, path_, "empty file", "mmap");
    contents_.resize(static_cast<size_t>(size_));
    if (readFully(file_, 0, contents_.data(), contents_.size()) != size_) {
      contents_.clear();
      throw Exiv2::Error(Exiv2::kerCallFailed, path_, "the file was cut short", "mmap");
    }
    return contents_.data();
  }

  int munmap() override {
    contents_.clear();
    contents_.shrink_to_fit();
    return 0;
  }

  long tell() const override { return static_cast<long>(position_); }
  size_t size() const override { return static_cast<size_t>(size_); }
  bool isopen() const override { return true; }
  int error() const override { return error_; }
  bool eof() const override { return eof_; }
  std::string path() const override { return path_; }

 private:
  ReadableFile& file_;
  int64_t size_;
  std::string path_;
  int64_t position_ = 0;
  bool eof_ = false;
  int error_ = 0;
  std::vector<Exiv2::byte> contents_;
};

// libheif reads through the same file.
struct HeifInput {
  ReadableFile* file;
  int64_t size;
  int64_t position = 0;
};

const heif_reader kHeifDescriptorReader = {
    /*reader_api_version=*/1,
    /*get_position=*/[](void* input) { return static_cast<HeifInput*>(input)->position; },
    /*read=*/
    [](void* data, size_t size, void* userData) {
      HeifInput& input = *static_cast<HeifInput*>(userData);
      const int64_t count = readFully(*input.file, input.position, data, size);
      if (count != static_cast<int64_t>(size))
        return 1;
      input.position += count;
      return 0;
    },
    /*seek=*/
    [](int64_t position, void* userData) {
      HeifInput& input = *static_cast<HeifInput*>(userData);
      if (position < 0 || position > input.size)
        return 1;
      input.position = position;
      return 0;
    },
    /*wait_for_file_size=*/
    [](int64_t targetSize, void* userData) {
      return targetSize > static_cast<HeifInput*>(userData)->size
                 ? heif_reader_grow_status_size_beyond_eof
                 : heif_reader_grow_status_size_reached;
    },
};

struct HeifContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};

// The EXIF item of the primary image of a HEIF-family file, from its TIFF header on, or none
// when libheif cannot read the file or finds no EXIF item.
std::optional<std::string> heifExifBlock(ReadableFile& file, int64_t size) {
  prepareLibheif();
  const std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
  if (!context)
    return std::nullopt;
  HeifInput input{&file, size};
  if (heif_context_read_from_reader(context.get(), &kHeifDescriptorReader, &input, nullptr).code !=
      heif_error_Ok) {
    return std::nullopt;
  }
  heif_image_handle* rawHandle = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
    return std::nullopt;
  const std::unique_ptr<heif_image_handle, HeifHandleRelease> handle(rawHandle);
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) < 1)
    return std::nullopt;
  const size_t itemSize = heif_image_handle_get_metadata_size(handle.get(), id);
  if (itemSize < 4 || itemSize > kMaxHeifExifBytes)
    return std::nullopt;
  std::string item(itemSize, '\0');
  if (heif_image_handle_get_metadata(handle.get(), id, item.data()).code != heif_error_Ok)
    return std::nullopt;
  // The item starts with the offset of the TIFF header behind these four bytes; writers put the
  // header "Exif\0\0" there, or nothing.
  const uint32_t headerOffset = static_cast<uint32_t>(static_cast<unsigned char>(item[0])) << 24 |
                                static_cast<uint32_t>(static_cast<unsigned char>(item[1])) << 16 |
                                static_cast<uint32_t>(static_cast<unsigned char>(item[2])) << 8 |
                                static_cast<uint32_t>(static_cast<unsigned char>(item[3]));
  if (headerOffset > itemSize - 4)
    return std::nullopt;
  std::string tiff = item.substr(4 + headerOffset);
  if (tiff.starts_with(std::string_view("Exif\0\0", 6)))
    tiff.erase(0, 6);
  return tiff;
}

std::vector<std::optional<std::string>> textsOf(const Exiv2::ExifData& exif,
                                                std::span<const std::string_view> keys) {
  std::vector<std::optional<std::string>> texts;
  for (const std::string_view key : keys) {
    const auto tag = exif.findKey(Exiv2::ExifKey(std::string(key)));
    texts.push_back(tag == exif.end() ? std::nullopt : std::optional(tag->toString()));
  }
  return texts;
}

}  // namespace

std::vector<std::optional<std::string>> readExifTagTexts(Env& env, const std::string& path,
                                                         std::span<const std::string_view> keys) {
  prepareExiv2();
  const std::unique_ptr<ReadableFile> file = env.openForReading(path);
  if (isHeifFamilyPath(path)) {
    if (const std::optional<std::string> tiff = heifExifBlock(*file, file->status().sizeBytes)) {
      Exiv2::ExifData exif;
      Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(tiff->data()),
                                static_cast<uint32_t>(tiff->size()));
      return textsOf(exif, keys);
    }
  }
  Exiv2::BasicIo::AutoPtr io(new FileIo(*file, path));
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
  if (image.get() == nullptr)
    throw std::runtime_error("no image format recognised");
  image->readMetadata();
  return textsOf(image->exifData(), keys);
}

}  // namespace velmarq
