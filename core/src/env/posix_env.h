#ifndef VELMARQ_SRC_ENV_POSIX_ENV_H_
#define VELMARQ_SRC_ENV_POSIX_ENV_H_

#include <string>

#include "velmarq/env/env.h"

// Internal to the core and its tests: the fall-backs of the no-replace rename, reachable here so
// that tests can run them on file systems that support the atomic form.
namespace velmarq::posix_env {

// The no-replace rename for file systems that refuse the atomic form (renameat2 with
// RENAME_NOREPLACE): a hard link `to` (which fails when `to` exists), then `from` unlinked. When
// unlinking `from` fails, the new link is taken back and the failure thrown, so either the rename
// happened or nothing changed.
RenameResult renameByLink(const std::string& from, const std::string& to,
                          const PlaceholderComing& placeholderComing = {});

// The last resort, for file systems without hard links either: an empty file created
// exclusively reserves the name `to`, then a plain rename replaces that placeholder. No other
// file can be replaced, since the exclusive create fails when the name is taken. A name already
// taken answers destinationExists at once; otherwise `placeholderComing` hears of the placeholder
// before it is made, so that a caller can record it: a crash between the steps leaves the empty
// placeholder (and `from` untouched), and only such a record tells it from another program's
// empty file. A failed rename removes the placeholder again and throws its own error (path
// `from`, the rename's error number); when the removal fails too, the placeholder stays and
// RenamePlaceholderLeft is thrown, its message saying so with the removal's error.
RenameResult renameOverPlaceholder(const std::string& from, const std::string& to,
                                   const PlaceholderComing& placeholderComing = {});

}  // namespace velmarq::posix_env

#endif  // VELMARQ_SRC_ENV_POSIX_ENV_H_
