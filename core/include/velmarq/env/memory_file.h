#ifndef VELMARQ_ENV_MEMORY_FILE_H_
#define VELMARQ_ENV_MEMORY_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "velmarq/env/env.h"

namespace velmarq {

// A file whose content is already in memory, such as a small file that was read whole for its
// hash: the readers of its metadata then read the same bytes without asking the system again.
// Holds only views: `content` must outlive it. Reads never fail.
class MemoryFile : public ReadableFile {
 public:
  // `status` is that of the file the content came from.
  MemoryFile(std::string_view content, const FileStatus& status)
      : content_(content), status_(status) {}

  const FileStatus& status() const override { return status_; }
  size_t read(char* buffer, size_t size) override;
  size_t readAt(int64_t offset, char* buffer, size_t size) override;

 private:
  std::string_view content_;
  const FileStatus& status_;
  size_t position_ = 0;
};

}  // namespace velmarq

#endif  // VELMARQ_ENV_MEMORY_FILE_H_
