/*
 * Implements Env with POSIX calls: status, listing, reading, writing, syncing, renaming without
 * replacing, deletion, path resolution and exclusive file locks. Failures throw
 * FileSystemException carrying the path and errno. The exceptions are status queries on a missing
 * path, which return an empty FileStatus, and a lock held elsewhere, which returns null.
 * renameNoReplace tries the kernel's atomic form first, then posix_env::renameByLink, which can in
 * turn fall to renameOverPlaceholder. defaultEnv hands out a single static PosixEnv.
 */
#include "posix_env.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "velmarq/base/errors.h"
#include "velmarq/env/file_descriptor.h"
#include "velmarq/text/posix_path.h"

namespace velmarq {

namespace {

// Callers pass the errno value they captured, so the exception records the failing call's error
// and not one set later.
[[noreturn]] void throwOsError(const std::string& message, const std::string& path, int error) {
  throw FileSystemException(message, path, error);
}

// The error number is taken before the message is built, so building it cannot change errno.
[[noreturn]] void throwRenameError(const std::string& from, const std::string& to, int error) {
  // The exception's path is `from`; `to` appears only in the message.
  throwOsError("Cannot rename file to '" + to + "'", from, error);
}

// The rename's failure, its message telling that the placeholder at `to` stays and why.
[[noreturn]] void throwRenameLeavingPlaceholder(const std::string& from, const std::string& to,
                                                int error, int removalError) {
  // Reports the rename's own error number and passes `to` as well; the removal's error number
  // appears only in the message text.
  throw RenamePlaceholderLeft("Cannot rename file to '" + to +
                                  "', and the empty placeholder there cannot be deleted (" +
                                  std::system_category().message(removalError) + ")",
                              from, error, to);
}

// Removes the placeholder at `to` after the rename over it failed with `error`, and throws.
[[noreturn]] void throwRemovingPlaceholder(const std::string& from, const std::string& to,
                                           int error) {
  // ENOENT counts as removed, since the placeholder is already gone. Any other unlink failure
  // leaves the placeholder in place.
  const int removalError = ::unlink(to.c_str()) == 0 ? 0 : errno;
  if (removalError != 0 && removalError != ENOENT)
    throwRenameLeavingPlaceholder(from, to, error, removalError);
  throwRenameError(from, to, error);
}

int openRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    // Retries opens interrupted by a signal. O_CLOEXEC is always added, so no descriptor survives
    // an exec in a child process.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Returns 0 or the error number of the failed write.
int writeAll(int fd, const char* data, size_t size) {
  // A write may take only part of the data. For 10 bytes, a first write that returns 4 leaves the
  // loop to write the remaining 6 from the advanced pointer.
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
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
  if (::fcntl(fd, F_FULLFSYNC) == 0)
    return 0;
#endif
  // Reached also when F_FULLFSYNC fails, for example on a file system that does not support it;
  // plain fsync then applies.
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

struct timespec modificationTimeOf(const struct stat& info) {
#if defined(__APPLE__)
  // Apple and Linux name the nanosecond timestamp fields of struct stat differently.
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

FileTime fileTimeOf(const struct timespec& time) {
  return FileTime{static_cast<int64_t>(time.tv_sec), static_cast<int64_t>(time.tv_nsec)};
}

struct timespec timespecOf(const FileTime& time) {
  struct timespec result;
  result.tv_sec = static_cast<time_t>(time.seconds);
  result.tv_nsec = static_cast<long>(time.nanoseconds);
  return result;
}

// FIFOs, sockets and devices all map to other.
FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode))
    return FileKind::file;
  if (S_ISDIR(mode))
    return FileKind::directory;
  if (S_ISLNK(mode))
    return FileKind::link;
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
  // Keeps the nine rwx bits only; setuid, setgid and sticky bits are dropped.
  status.permissions = static_cast<uint32_t>(info.st_mode & 0777);
  status.accessTime = fileTimeOf(accessTimeOf(info));
  status.modificationTime = fileTimeOf(modified);
  return status;
}

FileStatus statusOf(const std::string& path, bool followLinks) {
  struct stat info;
  const int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (result != 0) {
    // ENOTDIR means a component of the path is not a folder, so the path cannot exist either.
    if (errno == ENOENT || errno == ENOTDIR)
      return FileStatus{};
    throwOsError("Cannot get file status", path, errno);
  }
  return statusFrom(info);
}

struct DirCloser {
  // closedir also closes the descriptor that fdopendir took over.
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Opens a folder for listing. A refused link fails with ELOOP (or ENOTDIR), so a folder swapped
// for a link between its parent's listing and its own is not followed.
DirHandle openFolder(const std::string& path, FolderLink folderLink) {
  int flags = O_RDONLY | O_DIRECTORY;
  if (folderLink == FolderLink::refuse)
    flags |= O_NOFOLLOW;
  const int fd = openRetrying(path, flags);
  if (fd < 0)
    throwOsError("Directory listing failed", path, errno);
  // On success the DIR owns fd. On failure it is closed here, with errno saved first because close
  // may change it.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    throwOsError("Directory listing failed", path, error);
  }
  return DirHandle(dir);
}

// The kind of a listed entry; notFound for an entry removed since the listing named it.
FileKind kindOfEntry(DIR* dir, const dirent& entry, const std::string& folder) {
  switch (entry.d_type) {
    case DT_REG:
      return FileKind::file;
    case DT_DIR:
      return FileKind::directory;
    case DT_LNK:
      return FileKind::link;
    // Some file systems report no type in the listing. fstatat then inspects the entry through the
    // open folder without following links, so it reads this folder's entry even if the path has
    // changed.
    case DT_UNKNOWN: {
      struct stat info;
      if (::fstatat(::dirfd(dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
          return FileKind::notFound;
        throwOsError("Directory listing failed", folder, errno);
      }
      return kindOf(info.st_mode);
    }
    default:
      return FileKind::other;
  }
}

class PosixReadableFile : public ReadableFile {
 public:
  PosixReadableFile(FileDescriptor fd, std::string path, const FileStatus& status)
      : fd_(std::move(fd)), path_(std::move(path)), status_(status) {}
  const FileStatus& status() const override { return status_; }

  // Returns 0 at end of file and retries reads interrupted by a signal.
  size_t read(char* buffer, size_t size) override {
    for (;;) {
      const ssize_t count = ::read(fd_.get(), buffer, size);
      if (count >= 0)
        return static_cast<size_t>(count);
      if (errno != EINTR)
        throwOsError("Read failed", path_, errno);
    }
  }

  // pread leaves the offset used by read untouched. The loop fills the buffer, coming up short
  // only at end of file: asking for 100 bytes at offset 950 of a 1000-byte file returns 50.
  size_t readAt(int64_t offset, char* buffer, size_t size) override {
    size_t done = 0;
    while (done < size) {
      const ssize_t count =
          ::pread(fd_.get(), buffer + done, size - done, static_cast<off_t>(offset + done));
      if (count < 0) {
        if (errno == EINTR)
          continue;
        throwOsError("Read failed", path_, errno);
      }
      if (count == 0)
        break;
      done += static_cast<size_t>(count);
    }
    return done;
  }

 private:
  FileDescriptor fd_;
  std::string path_;
  FileStatus status_;
};

class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(FileDescriptor fd, std::string path)
      : fd_(std::move(fd)), path_(std::move(path)) {}

  void append(std::string_view data) override {
    if (const int error = writeAll(fd_.get(), data.data(), data.size()))
      throwOsError("Cannot write to file", path_, error);
  }

  void setPermissions(uint32_t permissions) override {
    // fchmod is not filtered by the umask. The 07777 mask keeps the setuid, setgid and sticky bits
    // but nothing beyond them.
    if (::fchmod(fd_.get(), static_cast<mode_t>(permissions & 07777)) != 0)
      throwOsError("Cannot set file permissions", path_, errno);
  }

  void setTimes(const FileTime& accessTime, const FileTime& modificationTime) override {
    // futimens takes access time first and modification time second.
    const struct timespec times[2] = {timespecOf(accessTime), timespecOf(modificationTime)};
    if (::futimens(fd_.get(), times) != 0)
      throwOsError("Cannot set file times", path_, errno);
  }

  void sync() override {
    if (const int error = fsyncRetrying(fd_.get()))
      throwOsError("Cannot flush file", path_, error);
  }

  void close() override {
    // The descriptor is released even when close fails, so the destructor will not close it again.
    if (const int error = fd_.close())
      throwOsError("Cannot close file", path_, error);
  }

 private:
  FileDescriptor fd_;
  std::string path_;
};

// flock() locks belong to the open file description, so a second open of the same file, in this
// process or another, cannot take the lock while this one holds it.
class PosixFileLock : public FileLock {
 public:
  // The lock lasts as long as the descriptor stays open; destroying this object closes it and so
  // releases the lock.
  explicit PosixFileLock(FileDescriptor fd) : fd_(std::move(fd)) {}

 private:
  FileDescriptor fd_;
};

class PosixEnv : public Env {
 public:
  // status follows symbolic links; linkStatus describes the link itself.
  FileStatus status(const std::string& path) override { return statusOf(path, true); }

  FileStatus linkStatus(const std::string& path) override { return statusOf(path, false); }

  std::vector<DirectoryEntry> listDirectory(const std::string& path,
                                            FolderLink folderLink) override {
    const DirHandle dir = openFolder(path, folderLink);
    std::vector<DirectoryEntry> entries;
    for (;;) {
      // readdir returns null both at the end and on error, and only leaves errno changed on error.
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) {
        if (errno != 0)
          throwOsError("Directory listing failed", path, errno);
        return entries;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..")
        continue;
      // Entries removed between readdir and the type check come back as notFound and are left out.
      const FileKind kind = kindOfEntry(dir.get(), *entry, path);
      if (kind != FileKind::notFound)
        entries.push_back(DirectoryEntry{posix_path::join(path, name), kind});
    }
  }

  std::unique_ptr<ReadableFile> openForReading(const std::string& path) override {
    // O_NONBLOCK keeps a named pipe from blocking the open; such entries are refused right
    // after, and the flag is irrelevant for regular files.
    FileDescriptor file(openRetrying(path, O_RDONLY | O_NONBLOCK));
    // All three checks throw with the requested path; the fstat describes the descriptor just
    // opened, not whatever the path names later.
    if (file.get() < 0)
      throwOsError("Cannot open file", path, errno);
    struct stat info;
    if (::fstat(file.get(), &info) != 0)
      throwOsError("Cannot open file", path, errno);
    // Directories are refused with EISDIR, and other non-regular files such as FIFOs and sockets
    // with EINVAL.
    if (S_ISDIR(info.st_mode))
      throwOsError("Cannot open file", path, EISDIR);
    if (!S_ISREG(info.st_mode))
      throwOsError("Cannot open file", path, EINVAL);
    // The stored status belongs to the opened file itself, even if the path is replaced
    // afterwards.
    return std::make_unique<PosixReadableFile>(std::move(file), path, statusFrom(info));
  }

  std::unique_ptr<WritableFile> openForWriting(const std::string& path, WriteMode mode,
                                               uint32_t permissions) override {
    // Every mode creates a missing file; createNew makes open fail with EEXIST when the file is
    // already there.
    int flags = O_WRONLY | O_CREAT;
    switch (mode) {
      case WriteMode::createNew:
        flags |= O_EXCL;
        break;
      case WriteMode::truncate:
        flags |= O_TRUNC;
        break;
      case WriteMode::append:
        flags |= O_APPEND;
        break;
    }
    // The permissions take effect only when open creates the file, and the process umask may clear
    // some of them.
    FileDescriptor file(openRetrying(path, flags, static_cast<mode_t>(permissions & 07777)));
    if (file.get() < 0)
      throwOsError("Cannot open file", path, errno);
    return std::make_unique<PosixWritableFile>(std::move(file), path);
  }

  void createDirectories(const std::string& path) override {
    std::error_code error;
    // create_directories does not report an error when the path already exists as a folder.
    std::filesystem::create_directories(path, error);
    if (error)
      throwOsError("Creation failed", path, error.value());
  }

  RenameResult renameNoReplace(const std::string& from, const std::string& to,
                               const PlaceholderComing& placeholderComing) override {
#if defined(__APPLE__)
    if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0)
      return RenameResult::renamed;
#else
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
      return RenameResult::renamed;
#endif
    const int error = errno;
    if (error == EEXIST)
      return RenameResult::destinationExists;
    // These error numbers mean the kernel or file system lacks the no-replace form, so the
    // link-based fall-back takes over. Any other error is thrown.
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP)
      return posix_env::renameByLink(from, to, placeholderComing);
    throwRenameError(from, to, error);
  }

  void rename(const std::string& from, const std::string& to) override {
    // Unlike renameNoReplace, this replaces an existing `to`.
    if (::rename(from.c_str(), to.c_str()) != 0)
      throwRenameError(from, to, errno);
  }

  void syncDirectory(const std::string& path) override {
    FileDescriptor directory(openRetrying(path, O_RDONLY | O_DIRECTORY));
    if (directory.get() < 0)
      throwOsError("Cannot open directory", path, errno);
    // Some file systems (several network and FUSE ones) cannot flush a folder and say so with
    // EINVAL; their entries are as durable as they will get.
    const int error = fsyncRetrying(directory.get());
    // ENOTSUP and EOPNOTSUPP are tolerated for the same reason as EINVAL.
    if (error != 0 && error != EINVAL && error != ENOTSUP && error != EOPNOTSUPP)
      throwOsError("Cannot flush directory", path, error);
  }

  void removeFile(const std::string& path) override {
    if (::unlink(path.c_str()) != 0)
      throwOsError("Cannot delete file", path, errno);
  }

  void removeEmptyDirectory(const std::string& path) override {
    if (::rmdir(path.c_str()) != 0)
      throwOsError("Deletion failed", path, errno);
  }

  void removeRecursively(const std::string& path) override {
    std::error_code error;
    // remove_all does not treat a missing path as an error.
    std::filesystem::remove_all(path, error);
    if (error)
      throwOsError("Deletion failed", path, error.value());
  }

  std::string realPath(const std::string& path) override {
    // Given null, realpath allocates the result with malloc; it is copied and then freed with
    // std::free.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
      throwOsError("Cannot resolve path", path, errno);
    std::string real = resolved;
    std::free(resolved);
    return real;
  }

  std::unique_ptr<FileLock> tryLockFile(const std::string& path) override {
    // Creates the lock file when it is missing, with mode 0644 before the umask.
    FileDescriptor file(openRetrying(path, O_RDWR | O_CREAT, 0644));
    if (file.get() < 0)
      throwOsError("Cannot open file", path, errno);
    int result;
    do {
      // LOCK_NB makes flock fail at once with EWOULDBLOCK instead of waiting; an interrupted call
      // is retried.
      result = ::flock(file.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      if (errno == EWOULDBLOCK)
        return nullptr;
      throwOsError("Cannot lock file", path, errno);
    }
    return std::make_unique<PosixFileLock>(std::move(file));
  }

  DateTime now() override {
    return DateTime::nowUtc();
  }
};

}  // namespace

namespace posix_env {

RenameResult renameByLink(const std::string& from, const std::string& to,
                          const PlaceholderComing& placeholderComing) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    if (error == EEXIST)
      return RenameResult::destinationExists;
    // Besides ENOTSUP and EOPNOTSUPP, link reports EPERM on file systems that cannot make hard
    // links; all three move on to the placeholder method.
    if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP)
      return renameOverPlaceholder(from, to, placeholderComing);
    throwRenameError(from, to, error);
  }
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    throwRenameError(from, to, error);
  }
  return RenameResult::renamed;
}

RenameResult renameOverPlaceholder(const std::string& from, const std::string& to,
                                   const PlaceholderComing& placeholderComing) {
  struct stat taken;
  // lstat does not follow links, so even a dangling symbolic link at `to` counts as taken.
  if (::lstat(to.c_str(), &taken) == 0)
    return RenameResult::destinationExists;
  if (errno != ENOENT)
    throwRenameError(from, to, errno);
  // The callback runs before anything exists at `to`, so if it throws, nothing has been created.
  if (placeholderComing)
    placeholderComing(to);
  FileDescriptor placeholder(openRetrying(to, O_WRONLY | O_CREAT | O_EXCL,
                                          static_cast<mode_t>(kRenamePlaceholderPermissions)));
  if (placeholder.get() < 0) {
    // Another program may take the name between the lstat and this create; O_EXCL turns that race
    // into destinationExists.
    if (errno == EEXIST)
      return RenameResult::destinationExists;
    throwRenameError(from, to, errno);
  }
  // The placeholder is closed before the rename, so no descriptor stays open on the name being
  // replaced.
  placeholder.close();
  if (::rename(from.c_str(), to.c_str()) != 0)
    throwRemovingPlaceholder(from, to, errno);
  return RenameResult::renamed;
}

}  // namespace posix_env

Env& defaultEnv() {
  // A function-local static is constructed once, on first call, and C++ makes that initialisation
  // thread-safe.
  static PosixEnv env;
  return env;
}

}  // namespace velmarq
