#include "velmarq/library/target_cache.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "library/target_cache_text.h"
#include "velmarq/base/errors.h"
#include "velmarq/library/target_journal.h"
#include "velmarq/media/content_hash.h"
#include "velmarq/text/posix_path.h"

namespace velmarq {

namespace {

// The most threads that encode the text of one index.
constexpr size_t kMaxEncodingThreads = 8;

// ---- Paths ----------------------------------------------------------------------------------

std::string currentDirectory() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::string("/") : current.string();
}

// `path` made absolute against the current folder and normalised. Links are not resolved.
std::string normalizedAbsolute(std::string_view path) {
  if (posix_path::isAbsolute(path)) {
    return posix_path::normalize(path);
  }
  return posix_path::normalize(posix_path::join(currentDirectory(), path));
}

// The folder of `path` relative to `root` ("" for the root itself), or none when `path` lies
// outside `root`. Both are absolute and normalised.
std::optional<std::string> folderInside(const std::string& root, const std::string& path) {
  const std::string relative = posix_path::relative(path, root).value_or("..");
  if (relative == ".." || relative.starts_with("../")) {
    return std::nullopt;
  }
  const std::string folder = posix_path::dirname(relative);
  return folder == "." ? std::string() : folder;
}

std::optional<TargetCache> readTargetCacheOrThrow(Env& env, const std::string& cachePath) {
  std::optional<DecodedTargetCache> decoded = decodeTargetCache(readFileToString(env, cachePath));
  if (!decoded) {
    return std::nullopt;
  }
  std::optional<DateTime> lastUpdated;
  if (decoded->lastUpdated) {
    lastUpdated = DateTime::parse(*decoded->lastUpdated);
  }
  if (!lastUpdated) {
    lastUpdated = env.status(cachePath).modified;
  }
  TargetCache cache;
  cache.files = std::move(decoded->files);
  cache.lastUpdated = lastUpdated->toUtc();
  return cache;
}

}  // namespace

// ---- Operations -------------------------------------------------------------------------------

std::string targetCacheFilePath(std::string_view cacheDirectory, std::string_view targetPath) {
  return posix_path::join(cacheDirectory, sha256Text(normalizedAbsolute(targetPath)) + ".json");
}

std::optional<TargetCache> readTargetCache(Env& env, const std::string& cachePath) {
  try {
    return readTargetCacheOrThrow(env, cachePath);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<TargetCache> readTargetCacheUnlessUnreadable(Env& env, const std::string& cachePath) {
  try {
    return readTargetCacheOrThrow(env, cachePath);
  } catch (const FileSystemException& error) {
    if (error.osErrorCode() == ENOENT)
      return std::nullopt;
    throw;
  } catch (const std::exception&) {
    // A text that is no index at all: as if there were none.
    return std::nullopt;
  }
}

void writeTargetCache(Env& env, const std::string& cachePath, const TargetCache& cache) {
  const std::string directory = posix_path::dirname(cachePath);
  createDirectoriesSynced(env, directory);
  const std::string temporaryPath = cachePath + ".tmp";
  const std::vector<std::string> text = encodeTargetCacheInParts(cache, kMaxEncodingThreads);
  writeStringsToFileSynced(env, temporaryPath,
                           std::vector<std::string_view>(text.begin(), text.end()));
  // A rename replaces the old file in one step, so no moment exists without a cache file.
  env.rename(temporaryPath, cachePath);
  env.syncDirectory(directory);
}

std::optional<TargetIndexInfo> targetIndexInfo(Env& env, const std::string& cachePath) {
  const std::optional<TargetCache> cache = readTargetCache(env, cachePath);
  if (!cache) {
    return std::nullopt;
  }
  return TargetIndexInfo{cache->lastUpdated, static_cast<int64_t>(cache->files.size())};
}

std::optional<TargetIndexLookup> lookupTargetIndex(
    Env& env, const std::string& targetPath, const std::string& cachePath,
    const std::unordered_set<std::string>& sourceHashes) {
  // An index that does not hold what the journal recorded is no index for this plan: the target
  // is hashed whole.
  if (applyTargetJournal(env, targetPath, cachePath).indexBehind) {
    return std::nullopt;
  }
  std::optional<TargetCache> cache = readTargetCache(env, cachePath);
  if (!cache) {
    return std::nullopt;
  }
  const std::string root = normalizedAbsolute(targetPath);
  TargetIndexLookup lookup;
  std::unordered_set<std::string> matchedHashes;
  // Entries that no longer describe their file; removed after the walk over the entries.
  std::vector<std::string> stalePaths;
  cache->files.forEach([&](const std::string& path, const CachedTargetFile& cached) {
    if (!sourceHashes.contains(cached.sha256)) {
      return;
    }
    // A file that is there but cannot be examined for now keeps its entry, which still counts:
    // an unreadable folder must not make the library forget the content it holds.
    std::optional<FileStatus> status;
    try {
      status = statusUnlessVanished(env, path);
    } catch (const FileSystemException&) {
    }
    if (status && (!status->isFile() || status->sizeBytes != cached.sizeBytes ||
                   status->modified.millisecondsSinceEpoch() != cached.modifiedMilliseconds)) {
      stalePaths.push_back(path);
      return;
    }
    const std::optional<std::string> folder = folderInside(root, normalizedAbsolute(path));
    if (!folder) {
      return;
    }
    if (matchedHashes.insert(cached.sha256).second) {
      lookup.matches.emplace_back(cached.sha256, *folder);
    }
  });
  for (const std::string& path : stalePaths) {
    cache->files.remove(path);
  }
  if (!stalePaths.empty()) {
    cache->lastUpdated = env.now();
    writeTargetCache(env, cachePath, *cache);
  }
  lookup.info = TargetIndexInfo{cache->lastUpdated, static_cast<int64_t>(cache->files.size())};
  return lookup;
}

void recordMoveInTargetCache(Env& env, const std::string& targetPath, const MoveAction& move,
                             TargetCache& cache) {
  cache.files.remove(move.source);
  if (move.isDuplicate)
    return;
  // A destination that cannot be examined throws: passing over it would drop a move that got in
  // place from the index for good.
  const FileStatus status = statusUnlessVanished(env, move.destination);
  // A destination of another size is not the move's verified copy but a file that took the
  // name (the reason such a move failed); indexing it under the move's hash would count the
  // content as held and send its only copy into "duplicates" at the next plan.
  if (status.isFile() && status.sizeBytes == move.sizeBytes &&
      folderInside(normalizedAbsolute(targetPath), normalizedAbsolute(move.destination))) {
    cache.files.set(
        move.destination,
        CachedTargetFile{status.sizeBytes, status.modified.millisecondsSinceEpoch(), move.sha256});
  }
}

void updateTargetIndexAfterMoves(Env& env, const std::string& targetPath,
                                 const std::vector<MoveAction>& moves,
                                 const std::string& cachePath) {
  // The cache is read and written once for the journal's moves and these together; the journal
  // goes only once the cache that holds its moves is written.
  std::optional<TargetCache> cache;
  try {
    cache = readTargetCacheUnlessUnreadable(env, cachePath);
  } catch (const FileSystemException& error) {
    // The index is there but holds none of these moves: the journal that holds them stays until
    // an index that reads can take them. What the run left behind goes all the same.
    settleTargetJournal(env, targetPath, cachePath, nullptr);
    throw TargetIndexNotUpdated(unreadableIndexText(cachePath, error));
  }
  const JournalSettlement settlement =
      settleTargetJournal(env, targetPath, cachePath, cache ? &*cache : nullptr);
  if (cache) {
    try {
      for (const MoveAction& move : moves)
        recordMoveInTargetCache(env, targetPath, move, *cache);
    } catch (const FileSystemException& error) {
      // The journal, which holds these moves, stays whole for a run that can examine the file.
      throw TargetIndexNotUpdated(unreadableFolderText(error));
    }
    cache->lastUpdated = env.now();
    try {
      writeTargetCache(env, cachePath, *cache);
    } catch (const FileSystemException& error) {
      throw TargetIndexNotUpdated(unwritableIndexText(cachePath, error));
    }
  }
  finishTargetJournal(env, cachePath, settlement);
  if (settlement.keptBecause)
    throw TargetIndexNotUpdated(*settlement.keptBecause);
}

}  // namespace velmarq
