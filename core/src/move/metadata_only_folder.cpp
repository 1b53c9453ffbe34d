#include "velmarq/move/metadata_only_folder.h"

#include <cerrno>
#include <vector>

#include "velmarq/base/errors.h"
#include "velmarq/move/cleanup_rules.h"

namespace velmarq {

namespace {

[[noreturn]] void throwNoLongerEmpty(const std::string& root) {
  throw FileSystemException(kFolderNoLongerEmptyMessage, root);
}

// True when every entry below `folder`, at every depth, has a disposable name. Links are
// entries of their own and are not entered.
bool holdsOnlySystemMetadata(Env& env, const std::string& folder,
                             FolderLink folderLink = FolderLink::refuse) {
  for (const DirectoryEntry& entry : env.listDirectory(folder, folderLink)) {
    if (!isDisposableSystemMetadata(entry.path))
      return false;
    if (entry.kind == FileKind::directory && !holdsOnlySystemMetadata(env, entry.path))
      return false;
  }
  return true;
}

// Removes a folder that must be empty by now; a folder that is not is reported against `root`.
void removeEmptiedFolder(Env& env, const std::string& folder, const std::string& root) {
  try {
    env.removeEmptyDirectory(folder);
  } catch (const FileSystemException& error) {
    const std::optional<int> code = error.osErrorCode();
    if (code && (*code == ENOTEMPTY || *code == EEXIST))
      throwNoLongerEmpty(root);
    throw;
  }
}

// Removes the entries of `folder`, bottom up, stopping at the first one that is not disposable.
void removeContents(Env& env, const std::string& folder, const std::string& root) {
  for (const DirectoryEntry& entry : env.listDirectory(folder, FolderLink::refuse)) {
    if (!isDisposableSystemMetadata(entry.path))
      throwNoLongerEmpty(root);
    if (entry.kind == FileKind::directory) {
      removeContents(env, entry.path, root);
      removeEmptiedFolder(env, entry.path, root);
    } else {
      // Files, links (never what they point to) and any other kind of entry.
      env.removeFile(entry.path);
    }
  }
}

}  // namespace

bool isEffectivelyEmpty(Env& env, const std::string& path) {
  if (!env.status(path).isDirectory())
    return false;
  for (const DirectoryEntry& entry : env.listDirectory(path, FolderLink::follow)) {
    if (!isDisposableSystemMetadata(entry.path))
      return false;
  }
  return true;
}

void removeMetadataOnlyFolder(Env& env, const std::string& path) {
  if (!env.status(path).isDirectory())
    throwNoLongerEmpty(path);
  if (env.linkStatus(path).kind == FileKind::link) {
    // A link to a folder: the link goes, the folder it points to stays as it is.
    if (!holdsOnlySystemMetadata(env, path, FolderLink::follow))
      throwNoLongerEmpty(path);
    env.removeFile(path);
    return;
  }
  if (!holdsOnlySystemMetadata(env, path))
    throwNoLongerEmpty(path);
  removeContents(env, path, path);
  removeEmptiedFolder(env, path, path);
}

}  // namespace velmarq
