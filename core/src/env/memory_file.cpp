/*
 * A ReadableFile over content in memory. read advances a position by whatever readAt copied, and
 * readAt itself leaves the position alone.
 */
#include "velmarq/env/memory_file.h"

#include <algorithm>
#include <cstring>

namespace velmarq {

size_t MemoryFile::read(char* buffer, size_t size) {
  const size_t count = readAt(static_cast<int64_t>(position_), buffer, size);
  position_ += count;
  return count;
}

size_t MemoryFile::readAt(int64_t offset, char* buffer, size_t size) {
  // A negative offset, or one at or past the end, reads nothing. With 10 bytes of content, offset
  // 8 and size 5 copy 2 bytes.
  if (offset < 0 || static_cast<uint64_t>(offset) >= content_.size())
    return 0;
  const size_t count = std::min(size, content_.size() - static_cast<size_t>(offset));
  std::memcpy(buffer, content_.data() + offset, count);
  return count;
}

}  // namespace velmarq
