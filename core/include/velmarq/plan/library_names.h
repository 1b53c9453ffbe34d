#ifndef VELMARQ_PLAN_LIBRARY_NAMES_H_
#define VELMARQ_PLAN_LIBRARY_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmarq {

// The names of the target library's own layout, shared by the planner, the organiser of undated
// files and the target check. Text rules only; nothing here touches a file.

// The top-level folder that receives every further copy of a content.
inline constexpr std::string_view kDuplicatesFolder = "duplicates";

// The folder of files without a capture date.
inline constexpr std::string_view kUnknownFolder = "_unknown";

// How many leading characters of a content hash mark a file whose name was taken.
inline constexpr size_t kHashMarkLength = 12;

// A file name split at its extension (pathExtension: from the last "."; a leading "." does not
// start one).
struct NameParts {
  std::string stem;
  std::string extension;
};
NameParts splitName(std::string_view name);

// The name a file gets when its own name is taken by other content: the stem, "__", the first
// kHashMarkLength characters of `sha256` and the extension ("IMG_1__0123456789ab.jpg").
// REQUIRES: sha256 has at least kHashMarkLength characters.
std::string hashMarkedName(std::string_view name, std::string_view sha256);

// The n-th name of the collision sequence of `name` (n >= 2): the stem, "_", n and the extension
// ("IMG_1_2.jpg").
std::string numberedName(std::string_view name, int64_t n);

}  // namespace velmarq

#endif  // VELMARQ_PLAN_LIBRARY_NAMES_H_
