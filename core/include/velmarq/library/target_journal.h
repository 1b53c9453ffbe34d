#ifndef VELMARQ_LIBRARY_TARGET_JOURNAL_H_
#define VELMARQ_LIBRARY_TARGET_JOURNAL_H_

#include <memory>
#include <optional>
#include <string>

#include "velmarq/base/errors.h"
#include "velmarq/base/models.h"
#include "velmarq/env/env.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/library/target_organizer.h"
#include "velmarq/move/target_executor.h"

namespace velmarq {

// The journal of a target library: a small append-only file beside the target's index cache that
// records each step of a run that changes the library (the moves of an execution, the renames of
// a target check's organising and of its undoing) before the step is taken. Each record reaches
// the storage device before the step it announces, so whatever a killed or failed run did to the
// target is known to the next operation on that target, which clears the run's leftovers, brings
// the index up to date and removes the journal (applyTargetJournal). The index cache file itself
// keeps its format and is not rewritten per move.
//
// One record per line: "~", the first 16 hexadecimal digits of the SHA-256 of the record's body,
// a blank and the body; fields separated by one blank, paths with every byte outside the
// printable ASCII range, the blank and "%" written as "%" and two hexadecimal digits:
//
//   begin <sha256> <sizeBytes> <isDuplicate 0|1> <source> <destination> <temporary copy>
//   placeholder <path>
//   moved <destination> <sizeBytes> <modifiedMilliseconds>
//   rename <from> <to>
//   refused <from> <to>
//
// "placeholder" follows a "begin" or "rename" once the rename found the new name free, right
// before it makes its empty placeholder there to rename over it: only an empty file so recorded,
// and not refused, is ever removed as a placeholder.
// "moved" records the size and modification time the move left at the destination; the move is
// indexed only while the file still has them. "rename" records a rename of a target check's
// organising (or of its undoing) before it starts; "refused" follows it when the rename did not
// happen because a file was already at <to>.
//
// A record is whole or ignored: a line whose check does not match, or without its final line
// break, is passed over and the next line read. A writer that may follow a record cut short (a
// write that failed part-way, or a journal it did not write itself) first ends that line with
// " %", which no record holds. Lines without "~" are records of an earlier form of the journal
// (no placeholder records, "moved <destination>" alone): they are read as before, an empty file
// with kRenamePlaceholderPermissions counting as their placeholder.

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
  void placeholderComing(const std::string& path) override;
  void moveInPlace(const MoveAction& move, const FileStatus& placed) override;
  void renameStarting(const std::string& from, const std::string& to) override;
  void renameRefused(const std::string& from, const std::string& to) override;

 private:
  void open();
  void append(const std::string& body);

  Env& env_;
  std::string path_;
  std::unique_ptr<WritableFile> file_;
  // The file may end in a record cut short: the next record starts on a line of its own.
  bool mayFollowCutRecord_ = false;
};

// What the settling of a journal did, and what it left for later.
struct JournalSettlement {
  bool hadJournal = false;
  // The index given was changed.
  bool cacheChanged = false;
  // The records that could not be settled yet, as journal text ("" when none): a file they name
  // could not be examined or removed. They stay in the journal for a later run.
  std::string keptRecords;
  // In a user's words, which folder keeps them and what to do; none when nothing was kept.
  std::optional<std::string> keptBecause;
};

// Settles the journal's records against the file system: removes each temporary copy named there
// and each empty file recorded as this run's placeholder where the rename over it did not happen
// (a file that holds content is never removed, nor an empty file that no record names as a
// placeholder), and finishes a recorded rename that stopped with the file under both names. When
// `cache` is given, brings it up to date: every move whose copy got in place is recorded (a move
// recorded as moved while its destination still has the recorded size and time; one without
// that record when its destination holds the move's content, unless its copy is still beside
// it), and the entry of every file that a recorded rename took to its new name moves with it
// (and goes, when the file ends below "duplicates"). A record that cannot be settled because a
// file it names cannot be examined is kept (later renames too, for their order) and the rest
// settled. Writes neither the index nor the journal.
JournalSettlement settleTargetJournal(Env& env, const std::string& targetPath,
                                      const std::string& cachePath, TargetCache* cache);

// Ends the journal once what `settlement` brought into the index is written: removes it, or
// replaces it by the records kept (written beside it, flushed, then renamed over it). Does
// nothing without a journal.
void finishTargetJournal(Env& env, const std::string& cachePath,
                         const JournalSettlement& settlement);

// What applyTargetJournal left for later.
struct JournalOutcome {
  // The index does not hold what the journal recorded: the cache file is there but could not be
  // read, or could not be written. The journal then stays whole.
  bool indexBehind = false;
  // In a user's words, what keeps records in the journal and what to do; none once the journal
  // is gone.
  std::optional<std::string> problem;
};

// Settles the journal (settleTargetJournal) against the index cache at `cachePath`, writes the
// cache when it changed, and ends the journal (finishTargetJournal). Without a journal nothing
// happens. Without a cache file, or with a malformed one, only the leftovers are removed: the next
// run hashes the whole target. A cache file that cannot be read or written leaves the journal
// whole (indexBehind); the leftovers go all the same. Throws only when the journal itself cannot
// be read or ended.
JournalOutcome applyTargetJournal(Env& env, const std::string& targetPath,
                                  const std::string& cachePath);

// "the index file <path> cannot be read (<reason>); make it readable again, then refresh the
// target index": what a run says of a cache file that is there but failed with `error`.
std::string unreadableIndexText(const std::string& cachePath, const FileSystemException& error);

// The same for a cache file that could not be written.
std::string unwritableIndexText(const std::string& cachePath, const FileSystemException& error);

// "the folder <folder of error's path> or a file in it cannot be read (<reason>); make it readable
// again, then refresh the target index"
std::string unreadableFolderText(const FileSystemException& error);

}  // namespace velmarq

#endif  // VELMARQ_LIBRARY_TARGET_JOURNAL_H_
