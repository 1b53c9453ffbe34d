#ifndef VELMARQ_MEDIA_CONTENT_HASH_H_
#define VELMARQ_MEDIA_CONTENT_HASH_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velmarq/env/env.h"

namespace velmarq {

// The SHA-256 of the content of the file at `path` as 64 lower-case hexadecimal digits. The file
// is read in chunks, so memory stays constant whatever its size, and it is closed again before
// the call returns. Opening follows symbolic links.
//
// Throws FileSystemException ("Cannot open file", the path and the OS error) when the file cannot
// be opened or names a folder or another entry that is not a regular file, and ("Read failed",
// ...) when reading fails part-way.
std::string sha256Path(Env& env, const std::string& path);

// Computes content hashes with one SHA-256 context and one read buffer that serve every file, so
// that hashing many small files costs no allocation per file. Not thread-safe: one per thread.
class ContentHasher {
 public:
  ContentHasher();
  ~ContentHasher();
  ContentHasher(const ContentHasher&) = delete;
  ContentHasher& operator=(const ContentHasher&) = delete;

  // As sha256Path, reading through this hasher's buffer.
  std::string hashPath(Env& env, const std::string& path);
  // The SHA-256 of the content of `file` from its current read position to its end.
  std::string hashFile(ReadableFile& file);
  // The bytes that the last hashFile hashed, when they came in at most one read and so are all
  // still in the buffer (a small file); none otherwise. Valid until the hasher is used again.
  std::optional<std::string_view> lastContent() const;

  // The bytes this hasher has hashed since it was made, over every file.
  uint64_t bytesHashed() const { return bytesHashed_; }

  // A buffer of bufferSize() bytes that a caller may use for its own reads between hashes.
  char* buffer();
  size_t bufferSize() const;

  // The SHA-256 context; defined in the source.
  class Digest;

 private:
  std::unique_ptr<Digest> digest_;
  std::unique_ptr<char[]> buffer_;
  std::optional<size_t> lastContentSize_;
  uint64_t bytesHashed_ = 0;
};

// The SHA-256 of the bytes of `text` (UTF-8), in the same hexadecimal form.
std::string sha256Text(std::string_view text);

}  // namespace velmarq

#endif  // VELMARQ_MEDIA_CONTENT_HASH_H_
