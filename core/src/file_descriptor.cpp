/*
 * Owns one POSIX descriptor and can only be moved, with -1 meaning none. Destruction and
 * move-assignment close a held descriptor, and release hands it over without closing.
 * openRegularFileForReading opens a path only if it is a regular file, optionally reporting its
 * size.
 */
#include "velmarq/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "velmarq/errors.h"

namespace velmarq {

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0)
    ::close(fd_);
}

int FileDescriptor::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int FileDescriptor::close() {
  // Releases first, so the descriptor is never closed twice even when close fails. The result is
  // 0, the errno value, or EBADF when nothing was held.
  const int fd = release();
  if (fd < 0)
    return EBADF;
  return ::close(fd) == 0 ? 0 : errno;
}

// The size comes from fstat on the opened descriptor, so it describes the file actually opened.
// Passing null skips it.
FileDescriptor openRegularFileForReading(const std::string& path, int64_t* size) {
  // O_NONBLOCK keeps a named pipe from blocking the open; such entries are refused right after,
  // and the flag is irrelevant for regular files.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0)
    throw FileSystemException("Cannot open file", path, errno);
  struct stat status;
  if (::fstat(file.get(), &status) != 0)
    throw FileSystemException("Cannot open file", path, errno);
  // Directories fail with EISDIR, and FIFOs, sockets and devices with EINVAL; either way the
  // opened descriptor is closed as file goes out of scope.
  if (S_ISDIR(status.st_mode))
    throw FileSystemException("Cannot open file", path, EISDIR);
  if (!S_ISREG(status.st_mode))
    throw FileSystemException("Cannot open file", path, EINVAL);
  if (size != nullptr)
    *size = static_cast<int64_t>(status.st_size);
  return file;
}

}  // namespace velmarq
