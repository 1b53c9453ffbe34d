#include "velmarq/move/target_run.h"

#include <algorithm>
#include <cstdint>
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

  void placeholderComing(const std::string& path) override { journal_.placeholderComing(path); }

  // The copy is in place even when its record cannot be written.
  void moveInPlace(const MoveAction& move, const FileStatus& placed) override {
    movesInPlace_.push_back(move);
    journal_.moveInPlace(move, placed);
  }

 private:
  MoveJournal& journal_;
  std::vector<MoveAction>& movesInPlace_;
};

struct FolderIdentity {
  uint64_t device;
  uint64_t inode;

  bool operator==(const FolderIdentity&) const = default;
};

// The identities of `folder` and of every folder above it, links resolved; none when `folder`
// does not exist or cannot be examined (nothing can be moved out of such a folder).
std::vector<FolderIdentity> folderAndAncestors(Env& env, const std::string& folder) {
  std::vector<FolderIdentity> identities;
  try {
    std::string current = env.realPath(folder);
    for (;;) {
      const FileStatus status = env.status(current);
      identities.push_back(FolderIdentity{status.device, status.inode});
      const std::string parent = posix_path::dirname(current);
      if (parent == current)
        break;
      current = parent;
    }
  } catch (const FileSystemException&) {
    return {};
  }
  return identities;
}

bool contains(const std::vector<FolderIdentity>& identities, const FolderIdentity& identity) {
  return std::find(identities.begin(), identities.end(), identity) != identities.end();
}

// The screen refuses a source that overlaps the target as written, but a link or a bind mount
// gives one folder another spelling. A move out of such a source would take a file out of the
// library itself (into "duplicates", since the index knows its content), and the clean-up would
// remove the library's emptied folders. Folders are compared by identity, so every spelling of
// one folder is caught.
void checkNoSourceOverlapsTarget(Env& env, const std::vector<PhotoSource>& sources,
                                 const std::string& targetPath) {
  const std::vector<FolderIdentity> target = folderAndAncestors(env, targetPath);
  if (target.empty())
    return;
  for (const PhotoSource& source : sources) {
    const std::vector<FolderIdentity> folders = folderAndAncestors(env, source.path);
    if (!folders.empty() &&
        (contains(target, folders.front()) || contains(folders, target.front())))
      throw StateError("A source folder must not overlap the target folder: " + source.path);
  }
}

}  // namespace

std::string targetLockPath(const std::string& cachePath) {
  return cachePath + ".lock";
}

std::unique_ptr<FileLock> lockTargetLibrary(Env& env, const std::string& targetPath,
                                            const std::string& cachePath) {
  // The journal and the index go into this folder: its entry must survive a power cut with them.
  createDirectoriesSynced(env, posix_path::dirname(cachePath));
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
  checkNoSourceOverlapsTarget(env, sources, targetPath);
  // What an earlier run left is cleared first. A journal that cannot be settled whole (an index
  // that cannot be read or written, a folder that cannot be examined) does not stop the moves: the
  // journal keeps what it could not settle, and the update after the moves says what is at fault.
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
  } catch (const TargetIndexNotUpdated&) {
    if (!executionFailure)
      throw;
  } catch (const std::exception& error) {
    if (!executionFailure)
      throw TargetIndexNotUpdated(error.what());
  }
  if (executionFailure)
    std::rethrow_exception(executionFailure);
}

}  // namespace velmarq
