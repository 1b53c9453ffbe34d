#include "tavrine/services/local_velmarq_service.h"

#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tavrine/services/background_task.h"
#include "velmarq/move/target_run.h"
#include "velmarq/plan/target_planner.h"

namespace tavrine {

namespace {

using velmarq::MediaScanner;
using velmarq::MoveAction;
using velmarq::ProgressCallback;
using velmarq::ScanResult;
using velmarq::TargetIndexInfo;
using velmarq::TargetIndexLookup;

// Content hash to the folder, relative to the target root, of a target file that holds it.
using ExistingFolders = std::vector<std::pair<std::string, std::string>>;

// A library is never made anew where the user's target folder was: a target folder that was
// moved, renamed or unplugged stops the work before anything is written below it.
void requireTargetFolder(velmarq::Env& env, const std::string& targetPath) {
  if (!env.status(targetPath).isDirectory()) {
    throw std::runtime_error("The target folder no longer exists: " + targetPath +
                             ". Choose the target folder again.");
  }
}

std::unordered_set<std::string> contentHashesOf(const ScanResult& scan) {
  std::unordered_set<std::string> hashes;
  for (const velmarq::MediaFile& file : scan.files)
    hashes.insert(file.sha256);
  return hashes;
}

}  // namespace

// The coroutines below copy the shared scanner and locator and the environment's reference into
// their frames and never touch `this` after their first wait. The lambdas they hand to
// runInBackground capture locals of the frame by reference: runInBackground completes only after
// the lambda has returned, and the frame outlives it.

LocalVelmarqService::LocalVelmarqService(velmarq::Env& env, std::shared_ptr<MediaScanner> scanner,
                                         std::shared_ptr<const TargetCacheLocator> cacheLocator)
    : env_(env), scanner_(std::move(scanner)), cacheLocator_(std::move(cacheLocator)) {}

LocalVelmarqService::~LocalVelmarqService() {
  scanner_->stopCurrentScan();
  scanner_->cancelTargetCheck();
}

QCoro::Task<PreparedPlan> LocalVelmarqService::scanAndPlan(
    std::vector<velmarq::PhotoSource> sources, std::string targetPath,
    velmarq::TargetDateFolderFormat dateFolderFormat, ProgressCallback onProgress) {
  std::shared_ptr<MediaScanner> scanner = scanner_;
  std::shared_ptr<const TargetCacheLocator> cacheLocator = cacheLocator_;
  velmarq::Env& env = env_;
  const std::string cachePath = cacheLocator->pathFor(targetPath);

  // Held until the plan is made: a second run against the same target fails at once.
  const std::unique_ptr<velmarq::FileLock> lock =
      co_await runInBackground<std::unique_ptr<velmarq::FileLock>>([&]() {
        requireTargetFolder(env, targetPath);
        return velmarq::lockTargetLibrary(env, targetPath, cachePath);
      });

  // A stopped scan is no failure: planning goes on with the files hashed before the stop.
  ScanResult scan = co_await runInBackground<ScanResult>(
      [&](const ProgressCallback& report) { return scanner->scan(sources, report); }, onProgress);

  std::optional<TargetIndexLookup> lookup =
      co_await runInBackground<std::optional<TargetIndexLookup>>([&]() {
        return scanner->lookupTargetIndex(targetPath, cachePath, contentHashesOf(scan));
      });

  ExistingFolders existingFolders;
  std::optional<TargetIndexInfo> info;
  if (lookup) {
    existingFolders = std::move(lookup->matches);
    info = lookup->info;
  } else {
    // No readable index: hash the whole target once, which writes a fresh index. What it could
    // not read is unknown to the plan (a source copy of it would be filed as a new file): it
    // joins the scan's errors, so the screen tells of it before anything moves.
    existingFolders = co_await runInBackground<ExistingFolders>(
        [&](const ProgressCallback& report) {
          return scanner->hashExistingTarget(targetPath, cachePath, report, &scan.errors);
        },
        onProgress);
    info = co_await runInBackground<std::optional<TargetIndexInfo>>(
        [&]() { return scanner->targetIndexInfo(cachePath); });
  }

  std::vector<MoveAction> moves = co_await runInBackground<std::vector<MoveAction>>([&]() {
    velmarq::TargetPlanner planner;
    return planner.createPlan(dateFolderFormat, existingFolders, scan.files, sources, targetPath);
  });

  co_return PreparedPlan{std::move(scan), std::move(moves), std::move(targetPath), std::move(info),
                         std::nullopt};
}

QCoro::Task<ScanResult> LocalVelmarqService::scanTarget(std::string targetPath,
                                                        ProgressCallback onProgress) {
  std::shared_ptr<MediaScanner> scanner = scanner_;
  velmarq::Env& env = env_;
  const std::string cachePath = cacheLocator_->pathFor(targetPath);
  co_return co_await runInBackground<ScanResult>(
      [&](const ProgressCallback& report) {
        const std::unique_ptr<velmarq::FileLock> lock =
            velmarq::lockTargetLibrary(env, targetPath, cachePath);
        return scanner->scanTargetDuplicates(targetPath, cachePath, report);
      },
      onProgress);
}

QCoro::Task<void> LocalVelmarqService::execute(PreparedPlan plan,
                                               std::vector<velmarq::PhotoSource> sources,
                                               ProgressCallback onProgress) {
  std::shared_ptr<const TargetCacheLocator> cacheLocator = cacheLocator_;
  velmarq::Env& env = env_;
  const std::string cachePath = cacheLocator->pathFor(plan.targetPath);
  co_await runInBackground<void>(
      [&](const ProgressCallback& report) {
        requireTargetFolder(env, plan.targetPath);
        const std::unique_ptr<velmarq::FileLock> lock =
            velmarq::lockTargetLibrary(env, plan.targetPath, cachePath);
        velmarq::executePlan(env, plan.moves, report, sources, plan.targetPath, cachePath);
      },
      onProgress);
}

void LocalVelmarqService::stopSourceScan() {
  scanner_->stopCurrentScan();
}

void LocalVelmarqService::cancelTargetCheck() {
  scanner_->cancelTargetCheck();
}

QCoro::Task<std::optional<TargetIndexInfo>> LocalVelmarqService::getTargetIndexInfo(
    std::string targetPath) {
  std::shared_ptr<MediaScanner> scanner = scanner_;
  const std::string cachePath = cacheLocator_->pathFor(targetPath);
  co_return co_await runInBackground<std::optional<TargetIndexInfo>>(
      [&]() { return scanner->targetIndexInfo(cachePath); });
}

}  // namespace tavrine
