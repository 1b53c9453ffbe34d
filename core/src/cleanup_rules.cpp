/*
 * Classifies a path by its last segment alone. System metadata files and "._" companion files
 * count as disposable, and "#recycle" and "#snapshot" folders count as protected.
 */
#include "velmarq/cleanup_rules.h"

namespace velmarq {

namespace {

// The last segment of a POSIX path, trailing "/" characters ignored.
std::string_view lastSegment(std::string_view path) {
  // Trims all but one character, so "/" stays "/". For example, "a/b//" becomes "a/b", whose last
  // segment is "b".
  while (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool isDisposableSystemMetadata(std::string_view path) {
  const std::string_view name = lastSegment(path);
  return name == ".DS_Store" || name == "Thumbs.db" || name == "desktop.ini" || name == "@eaDir" ||
         name.starts_with("._");
}

bool isProtectedSystemDirectory(std::string_view path) {
  const std::string_view name = lastSegment(path);
  return name == "#recycle" || name == "#snapshot";
}

}  // namespace velmarq
