#ifndef VELMARQ_MOVE_TARGET_RUN_H_
#define VELMARQ_MOVE_TARGET_RUN_H_

#include <memory>
#include <string>
#include <vector>

#include "velmarq/base/models.h"
#include "velmarq/env/env.h"

namespace velmarq {

// What every run against a target library shares: one run per target at a time, and an
// execution that leaves the target's index right whatever becomes of the process.

// The lock file of the target whose index cache is `cachePath`: that path followed by ".lock".
// It lies beside the cache, outside the target library.
std::string targetLockPath(const std::string& cachePath);

// Takes the lock of the target library at `targetPath`, whose index cache is `cachePath`, for one
// run (a scan and plan, an execution or a target check); it is held until the answer goes away,
// or the process ends. Creates the cache folder when missing. Throws StateError "Another run is
// working on the target library <targetPath>. Try again when it has finished." at once when
// another run, in this process or another, holds it; a FileSystemException when the lock file
// cannot be made.
std::unique_ptr<FileLock> lockTargetLibrary(Env& env, const std::string& targetPath,
                                            const std::string& cachePath);

// Executes a confirmed plan against its target and brings the index cache up to date. First
// refuses, with StateError "A source folder must not overlap the target folder: <source path>",
// a source that is the existing target folder or lies inside or around it under any spelling
// (links, bind mounts). Then clears what an interrupted earlier run left (applyTargetJournal; a
// journal that it cannot settle whole does not stop the execution), runs TargetExecutor::execute
// with the target's journal (TargetMoveJournal), then, whatever the
// execution's outcome, updateTargetIndexAfterMoves with the moves whose copy got in place: the
// destination of a move that failed before that point, or was never attempted, may hold another
// program's file. Throws the execution's failure; when the execution succeeded but the index
// update failed, TargetIndexNotUpdated (the moves stay in the target's journal when the index
// could not be read or written, for the next run to apply). REQUIRES: the caller holds the
// target's lock.
void executePlan(Env& env, const std::vector<MoveAction>& moves, const ProgressCallback& onProgress,
                 const std::vector<PhotoSource>& sources, const std::string& targetPath,
                 const std::string& cachePath);

}  // namespace velmarq

#endif  // VELMARQ_MOVE_TARGET_RUN_H_
