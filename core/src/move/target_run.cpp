#include "velmarq/move/target_run.h"

#include <exception>
#include <string>
#include <vector>

#include "velmarq/base/errors.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/library/target_journal.h"
#include "velmarq/move/target_executor.h"
#include "velmarq/text/posix_path.h"

namespace velmarq {

namespace {

// Passes every record on to the target's journal and collects the moves whose verified copy got
// in place. Only those are indexed after the execution: the destination of a move that failed or
// never started may hold another program's file of the same size, which must not be indexed
// under the move's content (the next plan would send the only copy of that content into
// "duplicates").
class InPlaceMoveCollector : public MoveJournal {
 public:
  InPlaceMoveCollector(MoveJournal& journal, std::vector<MoveAction>& movesInPlace)
      : journal_(journal), movesInPlace_(movesInPlace) {}

  void moveStarting(const MoveAction& move, const std::string& temporaryPath) override {
    journal_.moveStarting(move, temporaryPath);
  }

  // The copy is in place even when its record cannot be written.
  void moveInPlace(const MoveAction& move) override {
    movesInPlace_.push_back(move);
    journal_.moveInPlace(move);
  }

 private:
  MoveJournal& journal_;
  std::vector<MoveAction>& movesInPlace_;
};

}  // namespace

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
  std::vector<MoveAction> movesInPlace;
  try {
    TargetMoveJournal journal(env, cachePath);
    InPlaceMoveCollector collector(journal, movesInPlace);
    TargetExecutor executor(env);
    executor.execute(moves, onProgress, sources, &collector);
  } catch (...) {
    executionFailure = std::current_exception();
  }
  // The moves done before a failure stay done, so the index is brought up to date whatever the
  // outcome; after a failed move the user must learn what stopped the execution, so a failure
  // of the update only surfaces when every move succeeded.
  try {
    updateTargetIndexAfterMoves(env, targetPath, movesInPlace, cachePath);
  } catch (...) {
    if (!executionFailure)
      throw;
  }
  if (executionFailure)
    std::rethrow_exception(executionFailure);
}

}  // namespace velmarq
