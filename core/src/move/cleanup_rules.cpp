/*
 * Both rules judge only the last path component, by exact, case-sensitive name; the "._" prefix
 * matches names such as "._IMG.JPG".
 */
#include "velmarq/move/cleanup_rules.h"

#include <string>

#include "velmarq/text/posix_path.h"

namespace velmarq {

bool isDisposableSystemMetadata(std::string_view path) {
  const std::string name = posix_path::basename(path);
  return name == ".DS_Store" || name == "Thumbs.db" || name == "desktop.ini" || name == "@eaDir" ||
         name.starts_with("._");
}

bool isProtectedSystemDirectory(std::string_view path) {
  const std::string name = posix_path::basename(path);
  return name == "#recycle" || name == "#snapshot";
}

}  // namespace velmarq
