#ifndef VELMARQ_LIBRARY_TARGET_ORGANIZER_H_
#define VELMARQ_LIBRARY_TARGET_ORGANIZER_H_

#include <string>
#include <vector>

#include "velmarq/env/env.h"
#include "velmarq/text/date_time.h"
#include "velmarq/worker/worker.h"

namespace velmarq {

// Sorting the undated files of a target library into their date folders, before a duplicate scan
// of the target; and undoing it when the scan is cancelled or fails. Runs inside the
// duplicate-scan worker. Files are only ever renamed inside the target library: never copied,
// never deleted, and a rename never replaces an existing file.

// One organising move.
struct TargetMove {
  std::string source;       // the file's path inside "_unknown" before the move
  std::string destination;  // where it went

  bool operator==(const TargetMove&) const = default;
};

// Told of each rename of the organising and of its undoing before the rename starts, and keeps
// that record on the storage device: a rename that a kill or a power cut interrupts can leave an
// empty placeholder at the new name (file systems without a no-replace rename or hard links) or
// the file under both names (without a no-replace rename), which the next operation on the
// library clears by these records. A call that throws stops the rename before its step.
class RenameJournal {
 public:
  virtual ~RenameJournal() = default;
  virtual void renameStarting(const std::string& from, const std::string& to) = 0;
  // The rename announced last found `to` free and makes its empty placeholder there next, to
  // rename over it.
  virtual void placeholderComing(const std::string& to) = 0;
  // The rename announced last did not happen: a file was already at `to`.
  virtual void renameRefused(const std::string& from, const std::string& to) = 0;
};

struct TargetOrganizationResult {
  std::vector<TargetMove> moves;  // in the order performed
  bool cancelled = false;
  // "<folder>: <message>" for each folder below "_unknown" that could not be listed (other than
  // isSilentListingFailure), and "<path>: <message>" for each file that could not be read where
  // no capture date was found, in the order met.
  std::vector<std::string> errors;
};

// "YYYY/YYYY-MM/YYYY-MM-DD" of the calendar date of `captureDate` in its own zone (UTC for a
// movie-header date, local otherwise), whatever date-folder format the user plans with.
std::string targetDateFolder(const DateTime& captureDate);

// Where an undated file goes once `dateFolder` is known: targetPath/dateFolder/name when that is
// free; when the name is taken by equal content, the first free name of
// targetPath/duplicates/dateFolder/name; when taken by other content, the first free name of
// targetPath/dateFolder/<stem>__<first 12 digits of the file's hash><extension>. Hashes the file
// and the occupant only when the name is taken. Throws the FileSystemException of a failed hash.
std::string unknownTargetDestination(Env& env, const std::string& file,
                                     const std::string& targetPath, const std::string& dateFolder);

// `wanted` when nothing exists there; otherwise the first of <stem>_2<extension>,
// <stem>_3<extension>, ... in the same folder at which nothing exists.
std::string availableSequentialFile(Env& env, const std::string& wanted);

// Moves every supported media file below targetPath/_unknown whose capture date can be read into
// its date folder (unknownTargetDestination), in path order, reporting "Organising unknown target
// files" before each file. Asks `context` for the cancel word before each file and then answers
// the moves made so far as cancelled. Without an "_unknown" folder: no moves, nothing sent.
// Errors are thrown; the moves made until then stay in place. Each move is recorded in `journal`,
// when given, before its rename (and a refused rename after it); after the rename the folders it
// left and entered are flushed. Folders that cannot be listed and files that cannot be read are
// named in the result's errors; such a file stays where it is.
TargetOrganizationResult organizeUnknownTargetFiles(Env& env, const std::string& targetPath,
                                                    WorkerContext& context,
                                                    RenameJournal* journal = nullptr);

// The same, filling in `result` as it goes: when an error is thrown, `result` holds the moves
// made until then (a file whose rename went through counts, whatever failed after it).
void organizeUnknownTargetFiles(Env& env, const std::string& targetPath, WorkerContext& context,
                                TargetOrganizationResult& result, RenameJournal* journal = nullptr);

// Undoes `moves`, last first. A move whose destination is gone, or whose source place is taken
// again, is skipped; a file-system error ends only that move's undoing. After each move back the
// emptied folders above the destination are removed (removeEmptyParents). Answers the moves
// whose files stayed at their destination (source place taken, or a file-system error), last
// first. Each rename back is recorded and flushed as in organizeUnknownTargetFiles; when a rename
// back cannot be recorded, the undoing stops there and that move and every one before it stay.
std::vector<TargetMove> rollbackTargetMoves(Env& env, const std::vector<TargetMove>& moves,
                                            const std::string& targetPath,
                                            RenameJournal* journal = nullptr);

// Removes `directory` and then each parent while it is an empty folder strictly inside `root`.
// Any entry counts, hidden files and ".DS_Store" included. `root` itself is never removed.
// Throws the FileSystemException of a failed listing or removal.
void removeEmptyParents(Env& env, const std::string& directory, const std::string& root);

}  // namespace velmarq

#endif  // VELMARQ_LIBRARY_TARGET_ORGANIZER_H_
