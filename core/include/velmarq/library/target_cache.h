#ifndef VELMARQ_LIBRARY_TARGET_CACHE_H_
#define VELMARQ_LIBRARY_TARGET_CACHE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "velmarq/base/models.h"
#include "velmarq/env/env.h"
#include "velmarq/library/cached_target_files.h"
#include "velmarq/text/date_time.h"

namespace velmarq {

// The index cache of a target library: for every indexed media file its content hash, with the
// size and modification time it had when it was hashed. One JSON file per target library:
//
//   {"version":2,"lastUpdated":"2024-05-14T10:20:30.123Z","files":{"/T/a.jpg":
//   {"sizeBytes":12,"modifiedMilliseconds":1715681430123,"sha256":"..."}}}
//
// written compactly, members in this order, non-ASCII characters unescaped. A path that is not
// valid UTF-8 is kept as a key in which each byte outside a valid UTF-8 sequence is the character
// U+0000 followed by the byte's two lower-case hexadecimal digits ("/T/caf\u0000e9.jpg" for the
// Latin-1 name caf\xe9.jpg); paths never hold U+0000, so valid UTF-8 paths are written unchanged
// and never read as escaped ones. The cache only saves work: reading never fails (a missing or
// malformed file reads as no cache).
//
// Every file access and the clock go through the `env` given. None of these operations lock the
// file; callers run one index operation at a time.

// The content of one cache file.
struct TargetCache {
  CachedTargetFiles files;
  DateTime lastUpdated;  // UTC

  bool operator==(const TargetCache&) const = default;
};

// The result of lookupTargetIndex.
struct TargetIndexLookup {
  // For each content hash asked for that the target still holds: the folder of the first such
  // file in cache order, relative to the target root ("" for the root, names joined with "/").
  // In the order the hashes were first matched.
  std::vector<std::pair<std::string, std::string>> matches;
  TargetIndexInfo info;  // of the cache after the lookup

  bool operator==(const TargetIndexLookup&) const = default;
};

// The cache file of a target library: `cacheDirectory` joined with the SHA-256 (lower-case
// hexadecimal) of the target's absolute, normalised path, followed by ".json". Symbolic links
// are not resolved and letter case is kept, so "/Volumes/Photos/" and "/Volumes/Photos" share a
// file while "/Volumes/photos" does not. Touches no file.
std::string targetCacheFilePath(std::string_view cacheDirectory, std::string_view targetPath);

// Reads a cache file. Never fails: a missing, unreadable or malformed file (not JSON, no object,
// "version" other than the number 1 or 2, "files" not an object) gives none; malformed entries
// (a "sizeBytes" or "modifiedMilliseconds" that is not an integer, a "sha256" that is not text,
// a key holding U+0000 other than as an escape the writer makes) are dropped one by one. Without a
// readable "lastUpdated" the file's modification time serves.
std::optional<TargetCache> readTargetCache(Env& env, const std::string& cachePath);

// readTargetCache for a caller that must tell "no index" from "an index that could not be read":
// none without a cache file, or for a malformed one (either way the next run hashes the whole
// target); throws the FileSystemException of a cache file that is there but cannot be read, whose
// entries may still be trusted by a later run.
std::optional<TargetCache> readTargetCacheUnlessUnreadable(Env& env, const std::string& cachePath);

// Writes a cache file as version 2: the text goes to `cachePath` + ".tmp", is flushed to the
// storage device, and replaces the cache file by a rename, so a reader sees either the old or
// the new file, also after a crash. Creates missing folders. Throws the FileSystemException of
// the first step that fails; the old file then stays as it was.
void writeTargetCache(Env& env, const std::string& cachePath, const TargetCache& cache);

// The cache's time and entry count, or none without a readable cache. Writes nothing.
std::optional<TargetIndexInfo> targetIndexInfo(Env& env, const std::string& cachePath);

// Finds which of `sourceHashes` the target already holds, after applying the journal of an
// earlier run (applyTargetJournal; none when the index does not hold what the journal recorded,
// the journal then kept for a later run). Only entries whose hash was asked for are checked: each
// must still be a regular file (links followed) with the cached size and modification time in
// whole milliseconds, or it is removed from the cache; one that is there but cannot be examined
// keeps its entry and counts; entries outside `targetPath` stay but never match. When an entry was
// removed the cache is rewritten with a new time. None without a readable cache (nothing is written
// then). Throws only when the rewrite fails.
std::optional<TargetIndexLookup> lookupTargetIndex(
    Env& env, const std::string& targetPath, const std::string& cachePath,
    const std::unordered_set<std::string>& sourceHashes);

// The index update of one move, on `cache` in memory: the source's entry is removed; a
// non-duplicate move whose destination is now a regular file of the move's size inside
// `targetPath` gets an entry with the destination's size and modification time and the move's
// hash. A destination that is gone adds nothing; the FileSystemException of one that is there but
// cannot be examined is thrown.
void recordMoveInTargetCache(Env& env, const std::string& targetPath, const MoveAction& move,
                             TargetCache& cache);

// Brings the cache up to date after an execution, whatever its outcome: the journal is settled
// (settleTargetJournal, in the same rewrite of the cache), then every move's source entry is
// removed; every non-duplicate move whose destination is now a regular file of the move's size
// inside `targetPath` gets an entry with the destination's size and modification time and the
// move's hash. The cache is then rewritten with a new time, also when nothing changed, and the
// journal ended (finishTargetJournal). Without a cache file (or with a malformed one) only the
// journal's leftovers are cleared: the next run hashes the whole target. Throws
// TargetIndexNotUpdated, with a text that names the file or folder at fault and what to do, when
// the cache file is there but cannot be read or written (the journal, which holds the moves, then
// stays whole for the next run), and when records of the journal could not be settled (they stay
// in the journal, the rest is settled).
void updateTargetIndexAfterMoves(Env& env, const std::string& targetPath,
                                 const std::vector<MoveAction>& moves,
                                 const std::string& cachePath);

}  // namespace velmarq

#endif  // VELMARQ_LIBRARY_TARGET_CACHE_H_
