#include "velmarq/move/target_executor.h"

#include <cerrno>
#include <exception>
#include <memory>
#include <optional>

#include "velmarq/base/errors.h"
#include "velmarq/media/content_hash.h"
#include "velmarq/media/media_discovery.h"
#include "velmarq/move/cleanup_rules.h"
#include "velmarq/text/posix_path.h"
#include "velmarq/text/unicode_text.h"

namespace velmarq {

namespace {

// The longest file name, in bytes, that common file systems accept (NAME_MAX on Linux, and the
// limit of APFS, HFS+, ext4, Btrfs and exFAT alike).
constexpr size_t kMaxNameBytes = 255;

constexpr const char* kUnsupportedSource = "Only supported photo and video files can be moved";
constexpr const char* kSourceMissing = "The source file no longer exists";
constexpr const char* kSourceChanged = "The source file has changed since the scan";
constexpr const char* kCopyCorrupt = "Hash verification of the copy failed";
constexpr const char* kDestinationTaken =
    "The destination file was created after the plan was generated";

// The paths of the sources whose emptied subfolders go, in order, each distinct text once.
std::vector<std::string> cleanupRoots(const std::vector<PhotoSource>& sources) {
  std::vector<std::string> roots;
  for (const PhotoSource& source : sources) {
    if (!source.deleteEmptyDirectories) {
      continue;
    }
    bool seen = false;
    for (const std::string& root : roots) {
      seen = seen || root == source.path;
    }
    if (!seen) {
      roots.push_back(source.path);
    }
  }
  return roots;
}

// FAT and exFAT keep no permission bits, and some of their drivers refuse to set them: the bits
// are kept where the file system can keep them.
void setPermissionsWhereKept(WritableFile& file, uint32_t permissions) {
  try {
    file.setPermissions(permissions);
  } catch (const FileSystemException& error) {
    const int code = error.osErrorCode().value_or(0);
    if (code != ENOSYS && code != EPERM && code != EOPNOTSUPP && code != ENOTSUP)
      throw;
  }
}

}  // namespace

std::string temporaryCopyPath(std::string_view destination) {
  const size_t nameStart = destination.rfind('/') + 1;  // 0 when there is no "/"
  const std::string_view name = destination.substr(nameStart);
  if (name.size() + kTemporaryCopySuffix.size() <= kMaxNameBytes) {
    return std::string(destination) + std::string(kTemporaryCopySuffix);
  }
  std::string tag = "~";
  tag += sha256Text(name).substr(0, 16);
  const size_t stemLimit = kMaxNameBytes - tag.size() - kTemporaryCopySuffix.size();
  size_t stemEnd = 0;
  while (stemEnd < name.size()) {
    const size_t next = stemEnd + decodeUtf8At(name, stemEnd).length;
    if (next > stemLimit) {
      break;
    }
    stemEnd = next;
  }
  return std::string(destination.substr(0, nameStart)) + std::string(name.substr(0, stemEnd)) +
         tag + std::string(kTemporaryCopySuffix);
}

TargetExecutor::TargetExecutor(Env& env) : env_(env) {}

void TargetExecutor::execute(const std::vector<MoveAction>& moves,
                             const ProgressCallback& onProgress,
                             const std::vector<PhotoSource>& sources, MoveJournal* journal) {
  const std::vector<std::string> roots = cleanupRoots(sources);
  sourceFolders_.clear();
  std::exception_ptr failure;
  try {
    const int64_t total = static_cast<int64_t>(moves.size());
    for (int64_t i = 0; i < total; ++i) {
      const MoveAction& move = moves[static_cast<size_t>(i)];
      if (onProgress) {
        onProgress(OperationProgress{std::string(kPhaseMovingFiles), i + 1, total, move.source});
      }
      moveVerified(move, journal);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    flushSourceFolders();
  } catch (...) {
    if (!failure)
      failure = std::current_exception();
  }
  const std::vector<FileIdentity> sourceFolders = identitiesOf(sources);
  for (const std::string& root : roots) {
    removeEmptySubdirectories(root, sourceFolders);
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

void TargetExecutor::moveVerified(const MoveAction& move, MoveJournal* journal) {
  if (!isSupportedMediaPath(move.source)) {
    throw FileSystemException(kUnsupportedSource, move.source);
  }
  const FileStatus sourceStatus = env_.status(move.source);
  if (!sourceStatus.isFile()) {
    throw FileSystemException(kSourceMissing, move.source);
  }
  if (hasher_.hashPath(env_, move.source) != move.sha256) {
    throw FileSystemException(kSourceChanged, move.source);
  }
  const std::string folder = posix_path::dirname(move.destination);
  const std::vector<std::string> createdFolders = missingFolders(folder);
  env_.createDirectories(folder);

  const std::string temporaryPath = temporaryCopyPath(move.destination);
  if (journal != nullptr)
    journal->moveStarting(move, temporaryPath);
  removeLeftoverTemporaryCopy(temporaryPath);
  placeVerifiedCopy(move, temporaryPath, journal);
  try {
    // The new name, and the names of folders made for it, must be on the storage device before
    // the source goes; otherwise a power cut could leave neither file.
    env_.syncDirectory(folder);
    for (const std::string& created : createdFolders) {
      env_.syncDirectory(posix_path::dirname(created));
    }
    if (journal != nullptr)
      journal->moveInPlace(move, env_.status(move.destination));
    checkSourceUnchanged(move, sourceStatus);
    env_.removeFile(move.source);
    sourceFolders_.insert(posix_path::dirname(move.source));
  } catch (...) {
    removeTemporaryCopyQuietly(temporaryPath);
    throw;
  }
  removeTemporaryCopyQuietly(temporaryPath);
}

// Copies the content of `from` into the new file `to` with the read/write/execute permissions and
// the access and modification times of `from`, and flushes the copy to the storage device: the
// rename that follows must never put a name on content that a power cut could still lose. A
// failure may leave a partial file at `to`; the caller removes it.
void TargetExecutor::copyToNewFile(const std::string& from, const std::string& to) {
  try {
    const std::unique_ptr<ReadableFile> input = env_.openForReading(from);
    const FileStatus& status = input->status();
    const std::unique_ptr<WritableFile> output =
        env_.openForWriting(to, WriteMode::createNew, status.permissions);
    // The creation mode passes through the process's umask, which may clear bits (a
    // group-writable photo would lose its group write bit under the usual 022).
    setPermissionsWhereKept(*output, status.permissions);
    char* buffer = hasher_.buffer();
    while (const size_t count = input->read(buffer, hasher_.bufferSize()))
      output->append(std::string_view(buffer, count));
    output->setTimes(status.accessTime, status.modificationTime);
    output->sync();
    output->close();
  } catch (const FileSystemException& error) {
    const std::string message = "Cannot copy file to '" + to + "'";
    if (const std::optional<int> code = error.osErrorCode())
      throw FileSystemException(message, from, *code);
    throw FileSystemException(message, from);
  }
}

// Copies the source to `temporaryPath`, checks the copy against the scan's hash and renames it
// to the destination, provided the destination is still free. A failure before the rename
// removes the copy; for one of the rename, see renameCopyIntoPlace.
void TargetExecutor::placeVerifiedCopy(const MoveAction& move, const std::string& temporaryPath,
                                       MoveJournal* journal) {
  try {
    copyToNewFile(move.source, temporaryPath);
    if (hasher_.hashPath(env_, temporaryPath) != move.sha256) {
      throw FileSystemException(kCopyCorrupt, temporaryPath);
    }
    if (env_.linkStatus(move.destination).exists()) {
      throw FileSystemException(kDestinationTaken, move.destination);
    }
  } catch (...) {
    removeTemporaryCopyQuietly(temporaryPath);
    throw;
  }
  renameCopyIntoPlace(move, temporaryPath, journal);
}

// REQUIRES: nothing was at the destination at the check just before. That check gives the clear
// message in the common case; the rename itself refuses to replace a file that appeared after it.
// A placeholder that the rename makes is recorded in `journal` before it is made, so that the next
// settling can remove it should the process stop before the rename over it. On failure the
// temporary copy goes, and a placeholder that the environment reports left behind is removed once
// more.
void TargetExecutor::renameCopyIntoPlace(const MoveAction& move, const std::string& temporaryPath,
                                         MoveJournal* journal) {
  const PlaceholderComing recordPlaceholder = [journal](const std::string& placeholder) {
    if (journal != nullptr)
      journal->placeholderComing(placeholder);
  };
  RenameResult result;
  try {
    result = env_.renameNoReplace(temporaryPath, move.destination, recordPlaceholder);
  } catch (const RenamePlaceholderLeft& error) {
    removeLeftPlaceholderQuietly(error.placeholderPath());
    removeTemporaryCopyQuietly(temporaryPath);
    throw;
  } catch (...) {
    removeTemporaryCopyQuietly(temporaryPath);
    throw;
  }
  if (result == RenameResult::destinationExists) {
    removeTemporaryCopyQuietly(temporaryPath);
    throw FileSystemException(kDestinationTaken, move.destination);
  }
}

// The environment made this placeholder and reports it still there; it is empty unless another
// program wrote into it since, and then it stays. Runs while a failure is on its way and throws
// nothing of its own: a placeholder that stays is recorded in the journal for the next settling.
void TargetExecutor::removeLeftPlaceholderQuietly(const std::string& placeholder) {
  try {
    const FileStatus status = env_.linkStatus(placeholder);
    if (status.isFile() && status.sizeBytes == 0)
      env_.removeFile(placeholder);
  } catch (const FileSystemException&) {
  }
}

// The copy holds the content the source had when it was hashed. Another program may have edited
// or replaced the source since (the copy's hash check only covers changes made before the copy
// was read): such a source holds content found nowhere else and must stay.
void TargetExecutor::checkSourceUnchanged(const MoveAction& move, const FileStatus& before) {
  const FileStatus now = env_.status(move.source);
  if (!now.exists()) {
    throw FileSystemException(kSourceMissing, move.source);
  }
  if (!now.isFile() || now.sizeBytes != before.sizeBytes ||
      now.modified.microsecondsSinceEpoch() != before.modified.microsecondsSinceEpoch() ||
      now.device != before.device || now.inode != before.inode) {
    throw FileSystemException(kSourceChanged, move.source);
  }
}

// `folder` and those of its ancestors that do not exist yet, deepest first.
std::vector<std::string> TargetExecutor::missingFolders(const std::string& folder) {
  std::vector<std::string> missing;
  std::string current = folder;
  while (!env_.status(current).exists()) {
    missing.push_back(current);
    const std::string parent = posix_path::dirname(current);
    if (parent == current) {
      break;
    }
    current = parent;
  }
  return missing;
}

// A copy left behind by an interrupted earlier run. It never holds the only copy of a content:
// a source is deleted only after its copy has been renamed into place.
void TargetExecutor::removeLeftoverTemporaryCopy(const std::string& temporaryPath) {
  const FileStatus status = env_.linkStatus(temporaryPath);
  if (status.exists() && !status.isDirectory()) {
    env_.removeFile(temporaryPath);
  }
}

// The removals of the sources reach the storage device once per folder, not once per file: a
// power cut before that only brings back a file whose copy is in place.
void TargetExecutor::flushSourceFolders() {
  for (const std::string& folder : sourceFolders_)
    env_.syncDirectory(folder);
}

// Runs while a failure may be on its way; its own failure must not hide that one.
void TargetExecutor::removeTemporaryCopyQuietly(const std::string& temporaryPath) {
  try {
    removeLeftoverTemporaryCopy(temporaryPath);
  } catch (const FileSystemException&) {
  }
}

// The folders of all sources, cleaned or not. A source may lie inside another one; the clean-up
// of the outer source must not remove the inner source's folder, nor empty it against its
// owner's choice. Compared by identity, since the inner source may be spelled another way.
std::vector<TargetExecutor::FileIdentity> TargetExecutor::identitiesOf(
    const std::vector<PhotoSource>& sources) {
  std::vector<FileIdentity> identities;
  for (const PhotoSource& source : sources) {
    try {
      const FileStatus status = env_.status(source.path);
      if (status.isDirectory()) {
        identities.push_back(FileIdentity{status.device, status.inode});
      }
    } catch (const FileSystemException&) {
      // A folder that cannot be examined cannot be reached by a clean-up either.
    }
  }
  return identities;
}

void TargetExecutor::removeEmptySubdirectories(const std::string& root,
                                               const std::vector<FileIdentity>& sourceFolders) {
  // Not guarded: when the root's existence cannot be told, the execution reports why.
  if (!env_.status(root).isDirectory()) {
    return;
  }
  std::vector<DirectoryEntry> entries;
  try {
    entries = env_.listDirectory(root, FolderLink::follow);
  } catch (const FileSystemException&) {
    return;
  }
  for (const DirectoryEntry& entry : entries) {
    if (entry.kind == FileKind::directory) {
      removeDirectoryIfEmpty(entry.path, sourceFolders);
    }
  }
}

void TargetExecutor::removeDirectoryIfEmpty(const std::string& dir,
                                            const std::vector<FileIdentity>& sourceFolders) {
  if (isProtectedSystemDirectory(dir)) {
    return;
  }
  try {
    const FileStatus status = env_.linkStatus(dir);
    for (const FileIdentity& folder : sourceFolders) {
      if (folder.device == status.device && folder.inode == status.inode) {
        return;
      }
    }
    for (const DirectoryEntry& entry : env_.listDirectory(dir, FolderLink::refuse)) {
      if (entry.kind == FileKind::directory && !isDisposableSystemMetadata(entry.path)) {
        removeDirectoryIfEmpty(entry.path, sourceFolders);
      }
    }
    const std::vector<DirectoryEntry> entries = env_.listDirectory(dir, FolderLink::refuse);
    for (const DirectoryEntry& entry : entries) {
      if (!isRemovableMetadata(entry)) {
        return;
      }
    }
    for (const DirectoryEntry& entry : entries) {
      removeMetadataEntry(entry);
    }
    env_.removeEmptyDirectory(dir);
  } catch (const FileSystemException&) {
    // A folder that cannot be examined or emptied stays.
  }
}

// A disposable entry that the clean-up may delete. An "@eaDir" folder (a NAS's thumbnails) goes
// with its content; any other folder with a disposable name, such as "._photos", only when it is
// empty, since it may hold files of value.
bool TargetExecutor::isRemovableMetadata(const DirectoryEntry& entry) {
  if (!isDisposableSystemMetadata(entry.path)) {
    return false;
  }
  if (entry.kind != FileKind::directory || posix_path::basename(entry.path) == "@eaDir") {
    return true;
  }
  return env_.listDirectory(entry.path, FolderLink::refuse).empty();
}

void TargetExecutor::removeMetadataEntry(const DirectoryEntry& entry) {
  if (entry.kind != FileKind::directory) {
    env_.removeFile(entry.path);
  } else if (posix_path::basename(entry.path) == "@eaDir") {
    env_.removeRecursively(entry.path);
  } else {
    env_.removeEmptyDirectory(entry.path);
  }
}

}  // namespace velmarq
