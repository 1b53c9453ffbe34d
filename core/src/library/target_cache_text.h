#ifndef VELMARQ_SRC_LIBRARY_TARGET_CACHE_TEXT_H_
#define VELMARQ_SRC_LIBRARY_TARGET_CACHE_TEXT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmarq/library/target_cache.h"

// Internal to the core and its tests: the text of an index cache file (target_cache.h describes
// the format).
namespace velmarq {

// What reading takes from a cache file.
struct DecodedTargetCache {
  CachedTargetFiles files;
  std::optional<std::string> lastUpdated;  // the "lastUpdated" member, when it is text
};

// The text of `cache` as written: compact JSON, members in the documented order.
std::string encodeTargetCache(const TargetCache& cache);

// The same text in parts that follow one another; a large cache's entries are encoded on up to
// `threads` threads, each into a part of its own.
std::vector<std::string> encodeTargetCacheInParts(const TargetCache& cache, size_t threads);

// The content of a cache file's text, or none when the text is no readable cache (not JSON, no
// object, "version" other than the number 1 or 2, "files" not an object). Entries in document
// order; a key that occurs twice keeps its first place and takes its last value; malformed
// entries are dropped one by one.
std::optional<DecodedTargetCache> decodeTargetCache(std::string_view text);

namespace detail {

// decodeTargetCache for a text exactly as encodeTargetCache writes it (any entry count, any
// texts, version 1 or 2) in one pass; none for any other text, also a readable one.
std::optional<DecodedTargetCache> decodeWrittenLayout(std::string_view text);

// decodeTargetCache for any text, through a general JSON parser.
std::optional<DecodedTargetCache> decodeAnyLayout(std::string_view text);

}  // namespace detail

}  // namespace velmarq

#endif  // VELMARQ_SRC_LIBRARY_TARGET_CACHE_TEXT_H_
