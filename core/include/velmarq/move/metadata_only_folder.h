#ifndef VELMARQ_MOVE_METADATA_ONLY_FOLDER_H_
#define VELMARQ_MOVE_METADATA_ONLY_FOLDER_H_

#include <string>

#include "velmarq/env/env.h"

namespace velmarq {

// Folders that hold nothing but the system metadata of isDisposableSystemMetadata
// (cleanup_rules.h), such as a source folder whose media have all been moved away.

// The message of the error raised when a folder to be removed holds something else.
inline constexpr char kFolderNoLongerEmptyMessage[] = "The folder is no longer empty";

// True when `path` is an existing folder (a symbolic link to a folder counts) whose direct
// entries all have names of disposable system metadata; a folder without entries counts too.
// Only names are looked at, not the content of metadata folders. False when `path` does not
// exist or is no folder. Throws the listing's FileSystemException.
bool isEffectivelyEmpty(Env& env, const std::string& path);

// Removes the folder `path`, which must hold only disposable system metadata at every depth:
// every entry, and every entry inside a metadata folder, must itself have a disposable name.
// The whole tree is checked first, then removed entry by entry, bottom up, checking each entry
// again. Symbolic links are never followed: a link is removed itself, also when `path` is one.
//
// Throws FileSystemException(kFolderNoLongerEmptyMessage, path) when `path` no longer exists or
// is no folder, at the first entry that is not disposable metadata, and when a folder turns out
// not to be empty at its removal (something was added meanwhile). What was removed before such
// an entry was found is only system metadata. Other failures of the file system pass on.
void removeMetadataOnlyFolder(Env& env, const std::string& path);

}  // namespace velmarq

#endif  // VELMARQ_MOVE_METADATA_ONLY_FOLDER_H_
