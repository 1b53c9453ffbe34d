/*
 * Builds target-library file names by splitting a name into stem and extension and inserting a
 * hash or number mark just before the extension.
 */
#include "velmarq/plan/library_names.h"

#include "velmarq/media/media_discovery.h"

namespace velmarq {

NameParts splitName(std::string_view name) {
  const std::string extension = pathExtension(name);
  return NameParts{std::string(name.substr(0, name.size() - extension.size())), extension};
}

// Keeps the first kHashMarkLength characters of the hash after a double underscore.
std::string hashMarkedName(std::string_view name, std::string_view sha256) {
  const NameParts parts = splitName(name);
  return parts.stem + "__" + std::string(sha256.substr(0, kHashMarkLength)) + parts.extension;
}

// numberedName("a.jpg", 2) gives "a_2.jpg".
std::string numberedName(std::string_view name, int64_t n) {
  const NameParts parts = splitName(name);
  return parts.stem + "_" + std::to_string(n) + parts.extension;
}

}  // namespace velmarq
