#include "velmarq/move/target_run.h"

#include <exception>

#include "velmarq/base/errors.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/library/target_journal.h"
#include "velmarq/move/target_executor.h"
#include "velmarq/text/posix_path.h"

namespace velmarq {

std::string targetLockPath(const std::string& cachePath) {
  return cachePath + ".lock";
}

std::unique_ptr<FileLock> lockTargetLibrary(Env& env, const std::string& targetPath,
                                            const std::string& cachePath) {
  env.createDirectories(posix_path::dirname(cachePath));
  std::unique_ptr<FileLock> lock = env.tryLockFile(targetLockPath(cachePath));
  if (!lock) {
    throw StateError("Another run is working on the target library " + targetPath +
                     ". Try again when it has finished.");
  }
  return lock;
}

void executePlan(Env& env, const std::vector<MoveAction>& moves, const ProgressCallback& onProgress,
                 const std::vector<PhotoSource>& sources, const std::string& targetPath,
                 const std::string& cachePath) {
  applyTargetJournal(env, targetPath, cachePath);
  std::exception_ptr executionFailure;
  try {
    TargetMoveJournal journal(env, cachePath);
    TargetExecutor executor(env);
    executor.execute(moves, onProgress, sources, &journal);
  } catch (...) {
    executionFailure = std::current_exception();
  }
  // The moves done before a failure stay done, so the index is brought up to date whatever the
  // outcome; after a failed move the user must learn what stopped the execution, so a failure
  // of the update only surfaces when every move succeeded.
  try {
    updateTargetIndexAfterMoves(env, targetPath, moves, cachePath);
  } catch (...) {
    if (!executionFailure)
      throw;
  }
  if (executionFailure)
    std::rethrow_exception(executionFailure);
}

}  // namespace velmarq
