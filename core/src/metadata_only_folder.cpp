#include "velmarq/metadata_only_folder.h"

#include <cerrno>
#include <vector>

#include "velmarq/cleanup_rules.h"
#include "velmarq/errors.h"

namespace velmarq {

namespace {

[[noreturn]] void throwNoLongerEmpty(const std::string& root) {
  throw FileSystemException(kFolderNoLongerEmptyMessage, root);
}

// True when every entry below `folder`, at every depth, has a disposable name. Links are
// entries of their own and are not entered.
bool holdsOnlySystemMetadata(FileSystem& fileSystem, const std::string& folder) {
  for (const DirectoryEntry& entry : fileSystem.listDirectory(folder)) {
    if (!isDisposableSystemMetadata(entry.path))
      return false;
    if (entry.kind == FileKind::directory && !holdsOnlySystemMetadata(fileSystem, entry.path))
      return false;
  }
  return true;
}

// Removes a folder that must be empty by now; a folder that is not is reported against `root`.
void removeEmptiedFolder(FileSystem& fileSystem, const std::string& folder,
                         const std::string& root) {
  try {
    fileSystem.removeEmptyDirectory(folder);
  } catch (const FileSystemException& error) {
    const std::optional<int> code = error.osErrorCode();
    if (code && (*code == ENOTEMPTY || *code == EEXIST))
      throwNoLongerEmpty(root);
    throw;
  }
}

// Removes the entries of `folder`, bottom up, stopping at the first one that is not disposable.
void removeContents(FileSystem& fileSystem, const std::string& folder, const std::string& root) {
  for (const DirectoryEntry& entry : fileSystem.listDirectory(folder)) {
    if (!isDisposableSystemMetadata(entry.path))
      throwNoLongerEmpty(root);
    if (entry.kind == FileKind::directory) {
      removeContents(fileSystem, entry.path, root);
      removeEmptiedFolder(fileSystem, entry.path, root);
    } else {
      // Files, links (never what they point to) and any other kind of entry.
      fileSystem.removeFile(entry.path);
    }
  }
}

}  // namespace

bool isEffectivelyEmpty(FileSystem& fileSystem, const std::string& path) {
  if (!fileSystem.status(path).isDirectory())
    return false;
  for (const DirectoryEntry& entry : fileSystem.listDirectory(path)) {
    if (!isDisposableSystemMetadata(entry.path))
      return false;
  }
  return true;
}

void removeMetadataOnlyFolder(FileSystem& fileSystem, const std::string& path) {
  if (!fileSystem.status(path).isDirectory())
    throwNoLongerEmpty(path);
  if (fileSystem.linkStatus(path).kind == FileKind::link) {
    // A link to a folder: the link goes, the folder it points to stays as it is.
    if (!holdsOnlySystemMetadata(fileSystem, path))
      throwNoLongerEmpty(path);
    fileSystem.removeFile(path);
    return;
  }
  if (!holdsOnlySystemMetadata(fileSystem, path))
    throwNoLongerEmpty(path);
  removeContents(fileSystem, path, path);
  removeEmptiedFolder(fileSystem, path, path);
}

}  // namespace velmarq
