/*
 * Owns one POSIX descriptor and can only be moved; -1 means none. The destructor and
 * move-assignment close a held descriptor, and release hands it over without closing it.
 */
#include "velmarq/env/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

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
  // Gives up the descriptor before closing, so it is never closed twice even when close fails. It
  // returns 0, the errno value, or EBADF when nothing was held.
  const int fd = release();
  if (fd < 0)
    return EBADF;
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace velmarq
