/*
 * PosixFileSystem runs each operation straight on POSIX calls: status, listing, folder creation,
 * copying with permissions and times kept, synced whole-file writes, reads, renames that never
 * replace, folder sync and deletion. Errors throw FileSystemException carrying the path and errno.
 * Status calls on a missing path instead return an empty FileStatus. renameNoReplace falls back to
 * renameByLink, which can fall back to renameOverPlaceholder.
 */
#include "velmarq/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "velmarq/errors.h"
#include "velmarq/file_descriptor.h"
#include "velmarq/posix_path.h"

namespace velmarq {

namespace {

// The copy buffer is 1 MiB.
constexpr size_t kCopyBufferSize = 1 << 20;

[[noreturn]] void throwOsError(const std::string& message, const std::string& path, int error) {
  throw FileSystemException(message, path, error);
}

// The error number is taken before the message is built, so building it cannot change errno.
[[noreturn]] void throwRenameError(const std::string& from, const std::string& to, int error) {
  // The exception's path is `from`; `to` appears only in the message.
  throwOsError("Cannot rename file to '" + to + "'", from, error);
}

int openRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    // Retries opens interrupted by a signal and always adds O_CLOEXEC.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Returns 0 or the error number of the failed write.
int writeAll(int fd, const char* data, size_t size) {
  // Loops over partial writes. Ten bytes written 4 at a time continue with 6, then 2.
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

// Flushes a descriptor to the storage device. On macOS fsync() only reaches the drive's cache;
// F_FULLFSYNC asks the drive to write it out.
int fsyncRetrying(int fd) {
#if defined(__APPLE__)
  if (::fcntl(fd, F_FULLFSYNC) == 0) {
    return 0;
  }
#endif
  // Also reached when F_FULLFSYNC fails, so plain fsync is the fall-back.
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

struct timespec modificationTimeOf(const struct stat& info) {
#if defined(__APPLE__)
  return info.st_mtimespec;
#else
  return info.st_mtim;
#endif
}

struct timespec accessTimeOf(const struct stat& info) {
#if defined(__APPLE__)
  return info.st_atimespec;
#else
  return info.st_atim;
#endif
}

FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) {
    return FileKind::file;
  }
  if (S_ISDIR(mode)) {
    return FileKind::directory;
  }
  if (S_ISLNK(mode)) {
    return FileKind::link;
  }
  return FileKind::other;
}

FileStatus statusFrom(const struct stat& info) {
  const struct timespec modified = modificationTimeOf(info);
  FileStatus status;
  status.kind = kindOf(info.st_mode);
  status.sizeBytes = static_cast<int64_t>(info.st_size);
  status.modified = DateTime::fromMicrosecondsSinceEpoch(
      static_cast<int64_t>(modified.tv_sec) * 1000000 + modified.tv_nsec / 1000, true);
  status.device = static_cast<uint64_t>(info.st_dev);
  status.inode = static_cast<uint64_t>(info.st_ino);
  // Only kind, size, modification time, device and inode are filled in.
  return status;
}

FileStatus statusOf(const std::string& path, bool followLinks) {
  struct stat info;
  const int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (result != 0) {
    // ENOTDIR means a path component is not a folder, so the path is absent too.
    if (errno == ENOENT || errno == ENOTDIR) {
      return FileStatus{};
    }
    throwOsError("Cannot get file status", path, errno);
  }
  return statusFrom(info);
}

FileKind kindOfDirectoryEntry(const std::string& path, unsigned char type) {
  switch (type) {
    case DT_REG:
      return FileKind::file;
    case DT_DIR:
      return FileKind::directory;
    case DT_LNK:
      return FileKind::link;
    case DT_UNKNOWN:
      // When the listing gives no type, lstat on the child path decides, without following links.
      return statusOf(path, false).kind;
    default:
      return FileKind::other;
  }
}

}  // namespace

FileStatus PosixFileSystem::status(const std::string& path) {
  return statusOf(path, true);
}

FileStatus PosixFileSystem::linkStatus(const std::string& path) {
  return statusOf(path, false);
}

std::vector<DirectoryEntry> PosixFileSystem::listDirectory(const std::string& path) {
  // opendir follows a symbolic link that names a folder.
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) {
    throwOsError("Directory listing failed", path, errno);
  }
  std::vector<DirectoryEntry> entries;
  // Any exception closes the DIR before being rethrown, so the handle is released on every path.
  try {
    while (true) {
      // readdir returns null both at the end and on error, and only changes errno on error.
      errno = 0;
      const struct dirent* entry = ::readdir(directory);
      if (entry == nullptr) {
        if (errno != 0) {
          throwOsError("Directory listing failed", path, errno);
        }
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      std::string childPath = posix_path::join(path, name);
      const FileKind kind = kindOfDirectoryEntry(childPath, entry->d_type);
      if (kind == FileKind::notFound) {
        continue;  // removed while the folder was being listed
      }
      entries.push_back(DirectoryEntry{std::move(childPath), kind});
    }
  } catch (...) {
    ::closedir(directory);
    throw;
  }
  ::closedir(directory);
  return entries;
}

void PosixFileSystem::createDirectories(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) {
    throwOsError("Creation failed", path, error.value());
  }
}

void PosixFileSystem::copyFile(const std::string& from, const std::string& to) {
  // Every failure below throws this message with `from` as the path.
  const std::string message = "Cannot copy file to '" + to + "'";
  FileDescriptor input(openRetrying(from, O_RDONLY));
  if (input.get() < 0) {
    throwOsError(message, from, errno);
  }
  struct stat info;
  if (::fstat(input.get(), &info) != 0) {
    throwOsError(message, from, errno);
  }
  // Only the rwx bits are copied.
  const mode_t permissions = info.st_mode & 0777;
  // O_EXCL means an existing `to` is never overwritten; open fails with EEXIST instead.
  FileDescriptor output(openRetrying(to, O_WRONLY | O_CREAT | O_EXCL, permissions));
  if (output.get() < 0) {
    throwOsError(message, from, errno);
  }
  // The creation mode above passes through the process's umask, which may clear bits (a
  // group-writable photo would lose its group write bit under the usual 022).
  if (::fchmod(output.get(), permissions) != 0) {
    throwOsError(message, from, errno);
  }
  std::vector<char> buffer(kCopyBufferSize);
  while (true) {
    // Copies until read returns 0, retrying reads interrupted by a signal.
    const ssize_t count = ::read(input.get(), buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      throwOsError(message, from, errno);
    }
    if (count == 0) {
      break;
    }
    if (const int error = writeAll(output.get(), buffer.data(), static_cast<size_t>(count))) {
      throwOsError(message, from, error);
    }
  }
  // Times are set after the last write, so the writes cannot change the copy's modification time.
  // Both come from the source's fstat, down to the nanosecond.
  const struct timespec times[2] = {accessTimeOf(info), modificationTimeOf(info)};
  if (::futimens(output.get(), times) != 0) {
    throwOsError(message, from, errno);
  }
  // The data is synced before close, so it is on the device once the call returns.
  if (const int error = fsyncRetrying(output.get())) {
    throwOsError(message, from, error);
  }
  if (const int error = output.close()) {
    throwOsError(message, from, error);
  }
}

void PosixFileSystem::writeFile(const std::string& path, const std::string& content) {
  // Creates the file or empties an existing one; mode 0666 is filtered by the umask.
  FileDescriptor output(openRetrying(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  if (output.get() < 0) {
    throwOsError("Cannot open file", path, errno);
  }
  if (const int error = writeAll(output.get(), content.data(), content.size())) {
    throwOsError("Cannot write to file", path, error);
  }
  if (const int error = fsyncRetrying(output.get())) {
    throwOsError("Cannot flush file", path, error);
  }
  if (const int error = output.close()) {
    throwOsError("Cannot close file", path, error);
  }
}

std::string PosixFileSystem::readFile(const std::string& path) {
  FileDescriptor input(openRetrying(path, O_RDONLY));
  if (input.get() < 0) {
    throwOsError("Cannot open file", path, errno);
  }
  std::string content;
  std::vector<char> buffer(64 * 1024);
  while (true) {
    // Reads until end of file, retrying reads interrupted by a signal.
    const ssize_t count = ::read(input.get(), buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      throwOsError("Cannot read file", path, errno);
    }
    if (count == 0) {
      return content;
    }
    content.append(buffer.data(), static_cast<size_t>(count));
  }
}

RenameResult PosixFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
#if defined(__APPLE__)
  if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) {
    return RenameResult::renamed;
  }
#else
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return RenameResult::renamed;
  }
#endif
  const int error = errno;
  if (error == EEXIST) {
    return RenameResult::destinationExists;
  }
  // These error numbers mean the no-replace form is unsupported, so the hard-link method is tried;
  // other errors throw.
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP) {
    return renameByLink(from, to);
  }
  throwRenameError(from, to, error);
}

RenameResult PosixFileSystem::renameByLink(const std::string& from, const std::string& to) {
  // link fails with EEXIST when `to` exists, so it never replaces a file; `to` then names the same
  // file as `from` until `from` is unlinked.
  if (::link(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    if (error == EEXIST) {
      return RenameResult::destinationExists;
    }
    // On file systems that cannot make hard links, link reports EPERM, ENOTSUP or EOPNOTSUPP.
    if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP) {
      return renameOverPlaceholder(from, to);
    }
    throwRenameError(from, to, error);
  }
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    throwRenameError(from, to, error);
  }
  return RenameResult::renamed;
}

RenameResult PosixFileSystem::renameOverPlaceholder(const std::string& from,
                                                    const std::string& to) {
  // The exclusive create reserves the name `to`, mode 0600. EEXIST means the name is taken, which
  // gives destinationExists.
  FileDescriptor placeholder(openRetrying(to, O_WRONLY | O_CREAT | O_EXCL, 0600));
  if (placeholder.get() < 0) {
    if (errno == EEXIST) {
      return RenameResult::destinationExists;
    }
    throwRenameError(from, to, errno);
  }
  placeholder.close();
  // The plain rename replaces only the empty placeholder made just above.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    throwRenameError(from, to, error);
  }
  return RenameResult::renamed;
}

void PosixFileSystem::rename(const std::string& from, const std::string& to) {
  // Replaces an existing `to`.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    throwRenameError(from, to, errno);
  }
}

void PosixFileSystem::syncDirectory(const std::string& path) {
  FileDescriptor directory(openRetrying(path, O_RDONLY | O_DIRECTORY));
  if (directory.get() < 0) {
    throwOsError("Cannot open directory", path, errno);
  }
  // Some file systems (several network and FUSE ones) cannot flush a folder and say so with
  // EINVAL; their entries are as durable as they will get.
  const int error = fsyncRetrying(directory.get());
  // Some network and FUSE file systems cannot flush a folder and report EINVAL, ENOTSUP or
  // EOPNOTSUPP; these are not errors.
  if (error != 0 && error != EINVAL && error != ENOTSUP && error != EOPNOTSUPP) {
    throwOsError("Cannot flush directory", path, error);
  }
}

void PosixFileSystem::removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) {
    throwOsError("Cannot delete file", path, errno);
  }
}

void PosixFileSystem::removeEmptyDirectory(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) {
    throwOsError("Deletion failed", path, errno);
  }
}

void PosixFileSystem::removeRecursively(const std::string& path) {
  std::error_code error;
  // remove_all does not treat a missing path as an error.
  std::filesystem::remove_all(path, error);
  if (error) {
    throwOsError("Deletion failed", path, error.value());
  }
}

}  // namespace velmarq
