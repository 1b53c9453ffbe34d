#ifndef VELMARQ_MOVE_CLEANUP_RULES_H_
#define VELMARQ_MOVE_CLEANUP_RULES_H_

#include <string_view>

namespace velmarq {

// True when the last segment of `path` is ".DS_Store", "Thumbs.db", "desktop.ini" or "@eaDir", or
// begins with "._": entries that operating systems and NAS boxes leave behind, which do not make
// a folder worth keeping. Exact, case-sensitive; the kind of entry does not matter. Touches no
// file.
bool isDisposableSystemMetadata(std::string_view path);

// True when the last segment of `path` is "#recycle" or "#snapshot" (case-sensitive): NAS folders
// that a clean-up never examines or removes. Touches no file.
bool isProtectedSystemDirectory(std::string_view path);

}  // namespace velmarq

#endif  // VELMARQ_MOVE_CLEANUP_RULES_H_
