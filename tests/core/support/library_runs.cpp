/*
 * Runs a full import and a library check through MediaScanner, TargetPlanner and executePlan, in a
 * fixed order. Each function first takes the target lock and holds it in a unique_ptr until it
 * returns, so every step runs under the lock. importIntoLibrary scans the sources, then looks up
 * the cached index for the scanned hashes. When no index is usable, it hashes the whole target
 * instead. It then plans the moves into dated folders and executes them.
 */
#include "support/library_runs.h"

#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "velmarq/library/target_cache.h"
#include "velmarq/move/target_run.h"
#include "velmarq/plan/target_planner.h"
#include "velmarq/worker/media_scanner.h"

namespace velmarq::test {

namespace {

// Collects each scanned file's sha256 so the index lookup is asked only about these contents;
// equal hashes collapse into one entry.
std::unordered_set<std::string> hashesOf(const ScanResult& scan) {
  std::unordered_set<std::string> hashes;
  for (const MediaFile& file : scan.files)
    hashes.insert(file.sha256);
  return hashes;
}

}  // namespace

void importIntoLibrary(Env& env, const std::string& sources, const std::string& target,
                       const std::string& cachePath) {
  const std::unique_ptr<FileLock> lock = lockTargetLibrary(env, target, cachePath);
  const std::vector<PhotoSource> photoSources = {PhotoSource{sources, true}};
  MediaScanner scanner(env);
  scanner.setReaderThreads(1);
  const ScanResult scan = scanner.scan(photoSources, nullptr);
  std::vector<std::pair<std::string, std::string>> held;
  // An empty optional means the index could not serve the lookup; the held pairs then come from
  // hashExistingTarget.
  if (std::optional<TargetIndexLookup> lookup =
          scanner.lookupTargetIndex(target, cachePath, hashesOf(scan))) {
    held = lookup->matches;
  } else {
    held = scanner.hashExistingTarget(target, cachePath, nullptr);
  }
  const std::vector<MoveAction> moves = TargetPlanner(env).createPlan(
      TargetDateFolderFormat::yearMonthDay, held, scan.files, photoSources, target);
  executePlan(env, moves, nullptr, photoSources, target, cachePath);
}

void checkLibrary(Env& env, const std::string& target, const std::string& cachePath) {
  const std::unique_ptr<FileLock> lock = lockTargetLibrary(env, target, cachePath);
  MediaScanner scanner(env);
  scanner.setReaderThreads(1);
  scanner.scanTargetDuplicates(target, cachePath, nullptr);
}

}  // namespace velmarq::test
