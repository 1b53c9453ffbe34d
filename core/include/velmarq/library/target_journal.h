#ifndef VELMARQ_LIBRARY_TARGET_JOURNAL_H_
#define VELMARQ_LIBRARY_TARGET_JOURNAL_H_

#include <memory>
#include <string>

#include "velmarq/base/models.h"
#include "velmarq/env/env.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/library/target_organizer.h"
#include "velmarq/move/target_executor.h"

namespace velmarq {

// The journal of an execution: a small append-only file beside the target's index cache that
// records, for each move, that it starts (with the name of its temporary copy) and that its copy
// is in place. Each record reaches the storage device before the step it announces, so whatever
// a killed or failed run did to the target is known to the next operation on that target, which
// clears the run's leftovers, adds its moves to the index and removes the journal
// (applyTargetJournal). The index cache file itself keeps its format and is not rewritten per
// move.
//
// One record per line, fields separated by one blank, paths with every byte outside the printable
// ASCII range, the blank and "%" written as "%" and two hexadecimal digits:
//
//   begin <sha256> <sizeBytes> <isDuplicate 0|1> <source> <destination> <temporary copy>
//   moved <destination>
//   rename <from> <to>
//
// The last records a rename of a target check's organising (or of its undoing) before it starts.
//
// A line without its final line break (a write cut short) or of any other form is ignored.

// The journal of the target whose index cache is `cachePath`: that path followed by ".journal".
std::string targetJournalPath(const std::string& cachePath);

// Writes the journal while one execution, or one organising or its undoing, runs; the file is
// created with the first record and stays open until the object goes away. Not safe for use by
// several threads at once.
class TargetMoveJournal : public MoveJournal, public RenameJournal {
 public:
  // `env` must outlive the journal.
  TargetMoveJournal(Env& env, const std::string& cachePath);

  void moveStarting(const MoveAction& move, const std::string& temporaryPath) override;
  void moveInPlace(const MoveAction& move) override;
  void renameStarting(const std::string& from, const std::string& to) override;

 private:
  void append(const std::string& record);

  Env& env_;
  std::string path_;
  std::unique_ptr<WritableFile> file_;
};

// Finishes what the runs recorded in the journal left behind on the target at `targetPath`:
// removes each temporary copy named there and each empty placeholder of an unfinished rename: an
// empty regular file at the destination of a move that never got in place, when the move's
// complete copy was still beside it or it has kRenamePlaceholderPermissions, or at the new name of
// a recorded rename whose file is still at its old name (a file that holds content is never
// removed); finishes a
// recorded rename that stopped with the file under both names; brings the index cache at
// `cachePath` up to date with every move whose copy got in place (as updateTargetIndexAfterMoves
// does; a move that got in place without its record is recognised by its destination's content
// hash), and removes the journal. Without a journal nothing happens; without a readable cache
// only the leftovers are removed. Throws the FileSystemException of a failed step; the journal
// then stays for the next attempt.
void applyTargetJournal(Env& env, const std::string& targetPath, const std::string& cachePath);

// applyTargetJournal for a caller that writes the cache itself: removes the leftovers and records
// the moves that got in place in `cache` (when given), but neither writes the cache nor removes
// the journal, which the caller removes once its cache is written. Answers whether there was a
// journal.
bool settleTargetJournal(Env& env, const std::string& targetPath, const std::string& cachePath,
                         TargetCache* cache);

}  // namespace velmarq

#endif  // VELMARQ_LIBRARY_TARGET_JOURNAL_H_
