#ifndef VELMARQ_ENV_ENV_H_
#define VELMARQ_ENV_ENV_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velmarq/text/date_time.h"

namespace velmarq {

// The environment of the core: every file the core reads or writes, every folder it lists, makes
// or removes, and the current time go through one Env. Production code uses defaultEnv(); tests
// hand in a wrapper (EnvWrapper) that fails, counts or stops at any single call.
//
// Failures are thrown as FileSystemException carrying the platform's message, the path and the
// operating system's error number.

// What a path names, as the file status reports it.
enum class FileKind { notFound, file, directory, link, other };

// A file time with the full resolution of the file system.
struct FileTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;

  bool operator==(const FileTime&) const = default;
};

// The status of one path. A `link` kind only comes from `linkStatus`, which does not follow
// symbolic links; `status` reports what a link points to.
struct FileStatus {
  FileKind kind = FileKind::notFound;
  int64_t sizeBytes = 0;
  DateTime modified;  // UTC, microsecond resolution
  // The identity of the file: its device and its number on that device. Two paths with equal
  // identities name one file (hard links, or one path reached through other spellings).
  uint64_t device = 0;
  uint64_t inode = 0;
  // What a copy takes over: the read/write/execute bits and the exact times.
  uint32_t permissions = 0;
  FileTime accessTime;
  FileTime modificationTime;

  bool exists() const { return kind != FileKind::notFound; }
  bool isFile() const { return kind == FileKind::file; }
  bool isDirectory() const { return kind == FileKind::directory; }
};

// One entry of a folder listing: its path (the folder's path, a "/" unless the folder's path
// already ends with one, and the entry's name) and its kind without following links.
struct DirectoryEntry {
  std::string path;
  FileKind kind = FileKind::other;

  bool operator==(const DirectoryEntry&) const = default;
};

// Whether a folder that is itself a symbolic link is listed (followed) or refused.
enum class FolderLink { follow, refuse };

// How a file is opened for writing.
enum class WriteMode {
  createNew,  // the file must not exist yet
  truncate,   // created, or emptied when it exists
  append,     // created when missing; every write goes to the end
};

// The outcome of a rename that must not replace an existing file.
enum class RenameResult { renamed, destinationExists };

// On file systems without an atomic no-replace rename and without hard links, renameNoReplace
// reserves the destination's name with an empty placeholder file and renames over it. The
// placeholder is made with these permission bits (none at all). FAT and exFAT keep no bits, so a
// placeholder that an interrupted process left is not known by them: a caller that may leave one
// records it before it is made (PlaceholderComing), and only what is recorded so is ever removed
// as a placeholder by the next operation.
inline constexpr uint32_t kRenamePlaceholderPermissions = 0;

// Told the new name by renameNoReplace once it found the name free and right before it makes its
// placeholder there. A notice that throws stops the rename before anything is made.
using PlaceholderComing = std::function<void(const std::string& placeholderPath)>;

// A regular file open for reading. Not safe for use by several threads at once.
class ReadableFile {
 public:
  ReadableFile() = default;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  // Closes the file.
  virtual ~ReadableFile() = default;

  // The status the file had when it was opened.
  virtual const FileStatus& status() const = 0;

  // Reads up to `size` bytes at the current position and moves past them. Answers 0 only at the
  // end of the file.
  virtual size_t read(char* buffer, size_t size) = 0;

  // Reads up to `size` bytes at `offset`, fewer only at the end of the file. The position of
  // read() does not move.
  virtual size_t readAt(int64_t offset, char* buffer, size_t size) = 0;
};

// A file open for writing. Not safe for use by several threads at once.
class WritableFile {
 public:
  WritableFile() = default;
  WritableFile(const WritableFile&) = delete;
  WritableFile& operator=(const WritableFile&) = delete;
  // Closes the file and ignores a failure; call close() where the failure matters.
  virtual ~WritableFile() = default;

  virtual void append(std::string_view data) = 0;

  // Sets the read/write/execute bits exactly, whatever the process's umask.
  virtual void setPermissions(uint32_t permissions) = 0;

  // Sets the access and modification times.
  virtual void setTimes(const FileTime& accessTime, const FileTime& modificationTime) = 0;

  // Flushes the content written so far to the storage device.
  virtual void sync() = 0;

  // Closes the file; some file systems report write errors only here. Call once.
  virtual void close() = 0;
};

// An advisory lock that this process holds on a lock file until the object goes away. The
// operating system releases it when the process ends, however it ends.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Releases the lock.
  virtual ~FileLock() = default;
};

class Env {
 public:
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env() = default;

  // Status following symbolic links. A path that does not exist (also below a file) has the kind
  // `notFound`; other failures (access denied, I/O error) throw.
  virtual FileStatus status(const std::string& path) = 0;
  // Status of the path itself: a symbolic link reports the kind `link`.
  virtual FileStatus linkStatus(const std::string& path) = 0;

  // The direct entries of a folder in the order the system lists them, links inside never
  // followed. An entry removed while the folder is listed is left out. The whole listing is read
  // before this returns; a failure part-way throws ("Directory listing failed").
  virtual std::vector<DirectoryEntry> listDirectory(const std::string& path,
                                                    FolderLink folderLink) = 0;

  // Opens a regular file for reading, links followed. A named pipe is refused at once instead of
  // waiting for a writer. Throws "Cannot open file" with the error of the failed open, EISDIR for
  // a folder and EINVAL for any other entry that is not a regular file.
  virtual std::unique_ptr<ReadableFile> openForReading(const std::string& path) = 0;

  // Opens a file for writing; a new file gets the read/write/execute bits `permissions` less the
  // process's umask (WritableFile::setPermissions sets them exactly).
  virtual std::unique_ptr<WritableFile> openForWriting(const std::string& path, WriteMode mode,
                                                       uint32_t permissions = 0666) = 0;

  // Creates the folder and all missing parents; an existing folder is fine.
  virtual void createDirectories(const std::string& path) = 0;

  // Renames `from` to `to` without ever replacing a file at `to`: when `to` exists (also when it
  // appears while the rename runs) nothing changes and the result is `destinationExists`. Where a
  // placeholder is needed, `placeholderComing` hears of it first. A failed rename over a
  // placeholder that cannot remove the placeholder throws RenamePlaceholderLeft; any other failure
  // leaves no placeholder behind.
  virtual RenameResult renameNoReplace(const std::string& from, const std::string& to,
                                       const PlaceholderComing& placeholderComing = {}) = 0;
  // A plain rename that replaces `to` when it exists.
  virtual void rename(const std::string& from, const std::string& to) = 0;

  // Flushes a folder's entries (new, renamed and removed names) to the storage device.
  virtual void syncDirectory(const std::string& path) = 0;

  // Removes a file or a symbolic link (never what it points to).
  virtual void removeFile(const std::string& path) = 0;
  // Removes an empty folder.
  virtual void removeEmptyDirectory(const std::string& path) = 0;
  // Removes a folder with everything inside it; links inside are removed, not followed.
  virtual void removeRecursively(const std::string& path) = 0;

  // The path with every symbolic link and every "." and ".." resolved; the path must exist.
  // Throws "Cannot resolve path" with the operating system's error.
  virtual std::string realPath(const std::string& path) = 0;

  // Takes the exclusive advisory lock of the file at `path` (created when missing) without
  // waiting. Null when another holder has it; throws when the file cannot be opened or locked.
  virtual std::unique_ptr<FileLock> tryLockFile(const std::string& path) = 0;

  // The current time, in UTC.
  virtual DateTime now() = 0;
};

// The environment of the operating system, through POSIX calls. It holds no state, so the one
// instance serves every thread of the process.
Env& defaultEnv();

// Forwards every call to another environment; a test double derives from it and overrides only
// the calls it changes.
class EnvWrapper : public Env {
 public:
  // `target` must outlive the wrapper.
  explicit EnvWrapper(Env& target) : target_(target) {}

  Env& target() const { return target_; }

  FileStatus status(const std::string& path) override { return target_.status(path); }
  FileStatus linkStatus(const std::string& path) override { return target_.linkStatus(path); }
  std::vector<DirectoryEntry> listDirectory(const std::string& path,
                                            FolderLink folderLink) override {
    return target_.listDirectory(path, folderLink);
  }
  std::unique_ptr<ReadableFile> openForReading(const std::string& path) override {
    return target_.openForReading(path);
  }
  std::unique_ptr<WritableFile> openForWriting(const std::string& path, WriteMode mode,
                                               uint32_t permissions) override {
    return target_.openForWriting(path, mode, permissions);
  }
  void createDirectories(const std::string& path) override { target_.createDirectories(path); }
  RenameResult renameNoReplace(const std::string& from, const std::string& to,
                               const PlaceholderComing& placeholderComing = {}) override {
    return target_.renameNoReplace(from, to, placeholderComing);
  }
  void rename(const std::string& from, const std::string& to) override { target_.rename(from, to); }
  void syncDirectory(const std::string& path) override { target_.syncDirectory(path); }
  void removeFile(const std::string& path) override { target_.removeFile(path); }
  void removeEmptyDirectory(const std::string& path) override {
    target_.removeEmptyDirectory(path);
  }
  void removeRecursively(const std::string& path) override { target_.removeRecursively(path); }
  std::string realPath(const std::string& path) override { return target_.realPath(path); }
  std::unique_ptr<FileLock> tryLockFile(const std::string& path) override {
    return target_.tryLockFile(path);
  }
  DateTime now() override { return target_.now(); }

 private:
  Env& target_;
};

// Creates the folder and all missing parents, and flushes the entry of each folder it made in the
// folder above, so that a power cut cannot lose a made folder together with what is put in it.
void createDirectoriesSynced(Env& env, const std::string& path);

// The status of `path` (links followed); a path that is gone, or below something that is no
// folder, has the kind notFound. Any other failure is thrown: a file that is there but cannot be
// examined must not pass for an absent one.
FileStatus statusUnlessVanished(Env& env, const std::string& path);

// The whole content of a regular file.
std::string readFileToString(Env& env, const std::string& path);

// Writes `content` to `path` (created, or emptied when it exists), flushes it to the storage
// device and closes it.
void writeStringToFileSynced(Env& env, const std::string& path, std::string_view content);
// The same for content in parts, written one after another.
void writeStringsToFileSynced(Env& env, const std::string& path,
                              const std::vector<std::string_view>& parts);

}  // namespace velmarq

#endif  // VELMARQ_ENV_ENV_H_
