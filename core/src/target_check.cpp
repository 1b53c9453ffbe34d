#include "velmarq/target_check.h"

#include <algorithm>
#include <unordered_set>

#include "velmarq/content_hash.h"
#include "velmarq/duplicate_grouping.h"
#include "velmarq/errors.h"
#include "velmarq/library_names.h"
#include "velmarq/media_discovery.h"
#include "velmarq/posix_path.h"
#include "velmarq/target_cache.h"
#include "velmarq/target_organizer.h"
#include "velmarq/unicode_text.h"

namespace velmarq {

namespace {

struct TargetCandidate {
  std::string path;
  std::string relativePath;  // below the target root, without a leading "/"
  int64_t sizeBytes = -1;
  int64_t modifiedMilliseconds = 0;
};

// The part of a walked path below `root`: the walk builds every path as the root, a "/" unless
// the root already ends with one, and the rest.
std::string relativeToRoot(const std::string& path, const std::string& root) {
  const size_t prefix = root.size() + (!root.empty() && root.back() == '/' ? 0 : 1);
  return path.substr(std::min(prefix, path.size()));
}

std::string firstSegment(const std::string& relativePath) {
  return relativePath.substr(0, relativePath.find('/'));
}

// The folder of a relative path, "" for a file directly in the root.
std::string relativeFolder(const std::string& relativePath) {
  const std::string folder = posix_path::dirname(relativePath);
  return folder == "." ? std::string() : folder;
}

// A file that vanished or cannot be examined counts as a missing entry: it stays a candidate and
// drops out when it cannot be hashed.
TargetCandidate candidateFor(Env& env, const std::string& path, std::string relativePath) {
  TargetCandidate candidate{path, std::move(relativePath)};
  try {
    const FileStatus status = env.status(path);
    if (status.exists()) {
      candidate.sizeBytes = status.sizeBytes;
      candidate.modifiedMilliseconds = status.modified.millisecondsSinceEpoch();
    }
  } catch (const FileSystemException&) {
  }
  return candidate;
}

void reportDiscovery(WorkerContext& context, int64_t count, std::optional<std::string> path) {
  context.sendProgress(OperationProgress{std::string(kPhaseDiscoveringTargetFiles), count,
                                         std::nullopt, std::move(path)});
}

// The cached hash when the entry still describes the file, otherwise the file's hash.
std::string hashOf(Env& env, const TargetCandidate& candidate,
                   const std::optional<TargetCache>& cache) {
  if (cache) {
    const CachedTargetFile* entry = cache->files.find(candidate.path);
    if (entry != nullptr && entry->sizeBytes == candidate.sizeBytes &&
        entry->modifiedMilliseconds == candidate.modifiedMilliseconds) {
      return entry->sha256;
    }
  }
  return sha256Path(env, candidate.path);
}

TargetHashWork cancelledWork() {
  TargetHashWork work;
  work.cancelled = true;
  return work;
}

TargetDuplicateResult cancelledDuplicateResult() {
  TargetDuplicateResult result;
  result.cancelled = true;
  return result;
}

}  // namespace

TargetHashWork hashExistingTargetFiles(Env& env, const std::string& targetPath,
                                       const std::string& cachePath, WorkerContext& context) {
  context.setActivity("looking for the target folder " + targetPath);
  if (!env.status(targetPath).isDirectory())
    return TargetHashWork{};

  context.setActivity("reading the index cache " + cachePath);
  const std::optional<TargetCache> cache = readTargetCache(env, cachePath);
  reportDiscovery(context, 0, std::nullopt);

  context.setActivity("discovering the files of " + targetPath);
  std::vector<TargetCandidate> candidates;
  bool cancelled = false;
  forEachSupportedMediaFile(env, targetPath, [&](const std::string& path) {
    std::string relativePath = relativeToRoot(path, targetPath);
    if (firstSegment(relativePath) == kDuplicatesFolder)
      return true;
    candidates.push_back(candidateFor(env, path, std::move(relativePath)));
    const int64_t count = static_cast<int64_t>(candidates.size());
    if (count == 1 || count % 25 == 0)
      reportDiscovery(context, count, path);
    cancelled = context.controlWordReceived();
    return !cancelled;
  });
  if (cancelled)
    return cancelledWork();

  std::sort(candidates.begin(), candidates.end(),
            [](const TargetCandidate& a, const TargetCandidate& b) {
              return lessByUtf16CodeUnits(a.path, b.path);
            });

  TargetHashWork work;
  std::unordered_set<std::string> hashesWithFolder;
  TargetCache newCache;
  const int64_t total = static_cast<int64_t>(candidates.size());
  for (int64_t i = 0; i < total; ++i) {
    const TargetCandidate& candidate = candidates[i];
    context.sendProgress(
        OperationProgress{std::string(kPhaseCheckingTargetLibrary), i + 1, total, candidate.path});
    try {
      context.setActivity("hashing " + candidate.path);
      std::string hash = hashOf(env, candidate, cache);
      if (hashesWithFolder.insert(hash).second) {
        work.hashes.emplace_back(hash, relativeFolder(candidate.relativePath));
      }
      newCache.files.set(candidate.path, CachedTargetFile{candidate.sizeBytes,
                                                          candidate.modifiedMilliseconds, hash});
      work.files.push_back(MediaFile{candidate.path, targetPath, candidate.sizeBytes,
                                     std::move(hash), std::nullopt});
    } catch (const FileSystemException&) {
      // A file that vanished or cannot be read is left out of the index and the result.
    }
    if (context.controlWordReceived())
      return cancelledWork();
  }

  context.setActivity("writing the index cache " + cachePath);
  newCache.lastUpdated = env.now();
  try {
    writeTargetCache(env, cachePath, newCache);
  } catch (const FileSystemException&) {
    // The index only saves work; the next check hashes again.
  }
  return work;
}

TargetHashResult targetHashJob(Env& env, const std::string& targetPath,
                               const std::string& cachePath, WorkerContext& context) {
  TargetHashWork work = hashExistingTargetFiles(env, targetPath, cachePath, context);
  return TargetHashResult{std::move(work.hashes), work.cancelled};
}

TargetDuplicateResult targetDuplicateJob(Env& env, const std::string& targetPath,
                                         const std::string& cachePath, WorkerContext& context) {
  // An error inside the organising step leaves this list empty: what it moved stays in place.
  std::vector<TargetMove> moves;
  const auto rollBack = [&] {
    context.setActivity("moving organised files back");
    rollbackTargetMoves(env, moves, targetPath);
  };
  try {
    TargetOrganizationResult organized = organizeUnknownTargetFiles(env, targetPath, context);
    moves = std::move(organized.moves);
    if (organized.cancelled) {
      rollBack();
      return cancelledDuplicateResult();
    }

    TargetHashWork work = hashExistingTargetFiles(env, targetPath, cachePath, context);
    if (work.cancelled) {
      rollBack();
      return cancelledDuplicateResult();
    }

    context.setActivity("grouping equal content");
    ScanResult result;
    result.duplicateGroups = groupDuplicates(work.files);
    result.files = std::move(work.files);
    result.organizedTargetFiles = static_cast<int64_t>(moves.size());
    return TargetDuplicateResult{std::move(result), false};
  } catch (...) {
    try {
      // Without a new activity: the failure keeps the context in which it arose.
      rollbackTargetMoves(env, moves, targetPath);
    } catch (...) {
      // The original failure is the one to report.
    }
    throw;
  }
}

}  // namespace velmarq
