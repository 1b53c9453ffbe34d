#ifndef VELMARQ_FILE_SYSTEM_H_
#define VELMARQ_FILE_SYSTEM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "velmarq/date_time.h"

namespace velmarq {

// What a path names, as the file status reports it.
enum class FileKind { notFound, file, directory, link, other };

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

  bool exists() const { return kind != FileKind::notFound; }
  bool isFile() const { return kind == FileKind::file; }
  bool isDirectory() const { return kind == FileKind::directory; }
};

// One entry of a folder listing: its path (the folder's path, a "/" unless the folder's path
// already ends with one, and the entry's name) and its kind without following links.
struct DirectoryEntry {
  std::string path;
  FileKind kind = FileKind::other;
};

// The outcome of a rename that must not replace an existing file.
enum class RenameResult { renamed, destinationExists };

// Every file-system operation of the executor, the index cache and the organiser goes through
// this interface, so that tests can make any single step fail.
//
// Failures are thrown as FileSystemException carrying the platform's message, the path and the
// operating system's error number.
class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // Status following symbolic links. A path that does not exist (also below a file) has the kind
  // `notFound`; other failures (access denied, I/O error) throw.
  virtual FileStatus status(const std::string& path) = 0;
  // Status of the path itself: a symbolic link reports the kind `link`.
  virtual FileStatus linkStatus(const std::string& path) = 0;

  // The direct entries of a folder in the order the system lists them, links not followed.
  virtual std::vector<DirectoryEntry> listDirectory(const std::string& path) = 0;

  // Creates the folder and all missing parents; an existing folder is fine.
  virtual void createDirectories(const std::string& path) = 0;

  // Copies the content of `from` (links followed) into a new file `to`, which must not exist yet,
  // with the read/write/execute permissions and the access and modification times of `from`. The
  // copy is flushed to the storage device before this returns. A failure may leave a partial file
  // at `to`; the caller removes it.
  virtual void copyFile(const std::string& from, const std::string& to) = 0;

  // Writes `content` to `path` (created, or truncated when it exists) and flushes it to the
  // storage device.
  virtual void writeFile(const std::string& path, const std::string& content) = 0;
  // The whole content of a file.
  virtual std::string readFile(const std::string& path) = 0;

  // Renames `from` to `to` without ever replacing a file at `to`: when `to` exists (also when it
  // appears while the rename runs) nothing changes and the result is `destinationExists`.
  virtual RenameResult renameNoReplace(const std::string& from, const std::string& to) = 0;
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
};

// The file system of the operating system, through POSIX calls. Holds no state, so one instance
// may serve several threads.
class PosixFileSystem : public FileSystem {
 public:
  FileStatus status(const std::string& path) override;
  FileStatus linkStatus(const std::string& path) override;
  std::vector<DirectoryEntry> listDirectory(const std::string& path) override;
  void createDirectories(const std::string& path) override;
  void copyFile(const std::string& from, const std::string& to) override;
  void writeFile(const std::string& path, const std::string& content) override;
  std::string readFile(const std::string& path) override;
  RenameResult renameNoReplace(const std::string& from, const std::string& to) override;
  void rename(const std::string& from, const std::string& to) override;
  void syncDirectory(const std::string& path) override;
  void removeFile(const std::string& path) override;
  void removeEmptyDirectory(const std::string& path) override;
  void removeRecursively(const std::string& path) override;

  // The no-replace rename for file systems that refuse the atomic form (renameat2 with
  // RENAME_NOREPLACE): a hard link `to` (which fails when `to` exists), then `from` unlinked.
  // When unlinking `from` fails, the new link is taken back and the failure thrown, so either
  // the rename happened or nothing changed. Public so that it can be tested on file systems that
  // do support the atomic form.
  static RenameResult renameByLink(const std::string& from, const std::string& to);

  // The last resort, for file systems without hard links either: an empty file created
  // exclusively reserves the name `to`, then a plain rename replaces that placeholder. No other
  // file can be replaced, since the exclusive create fails when the name is taken. A crash
  // between the two steps leaves the empty placeholder (and `from` untouched).
  static RenameResult renameOverPlaceholder(const std::string& from, const std::string& to);
};

}  // namespace velmarq

#endif  // VELMARQ_FILE_SYSTEM_H_
