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
//   refused <from> <to>
//
// "rename" records a rename of a target check's organising (or of its undoing) before it starts;
// "refused" follows it when the rename did not happen because a file was already at <to>.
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
  void renameRefused(const std::string& from, const std::string& to) override;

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
// a recorded rename whose file is still at its old name, unless the rename was refused (a file
// that holds content is never removed); finishes a recorded rename that stopped with the file
// under both names. Then brings the index cache at `cachePath` up to date: every move whose copy
// got in place is recorded (as updateTargetIndexAfterMoves does; a move that got in place without
// its record is recognised by its destination's content hash, unless its copy is still beside
// it), and the entry of every file that a recorded rename took to its new name moves with it (and
// goes, when the new name lies below "duplicates"). Last, the journal is removed. Without a
// journal nothing happens. Without a cache file, or with a malformed one, only the leftovers are
// removed and the journal goes: the next run hashes the whole target. A cache file that is there
// but cannot be read keeps the journal for a later run, after the leftovers went, and its
// FileSystemException is thrown. Throws the FileSystemException of a failed step; the journal
// then stays for the next attempt.
void applyTargetJournal(Env& env, const std::string& targetPath, const std::string& cachePath);

// What applyTargetJournalUnlessIndexUnreadable did.
enum class JournalOutcome {
  noJournal,
  applied,
  // The cache file is there but could not be read: the leftovers went, the journal stays.
  keptForUnreadableIndex,
};

// applyTargetJournal for a caller that can go on without the index (it hashes the whole target):
// a cache file that cannot be read is answered, not thrown. Other failures are thrown.
JournalOutcome applyTargetJournalUnlessIndexUnreadable(Env& env, const std::string& targetPath,
                                                       const std::string& cachePath);

// applyTargetJournal for a caller that writes the cache itself: removes the leftovers and records
// the moves that got in place, and follows the renames, in `cache` (when given), but neither
// writes the cache nor removes the journal, which the caller removes once its cache is written.
// Answers whether there was a journal.
bool settleTargetJournal(Env& env, const std::string& targetPath, const std::string& cachePath,
                         TargetCache* cache);

}  // namespace velmarq

#endif  // VELMARQ_LIBRARY_TARGET_JOURNAL_H_
