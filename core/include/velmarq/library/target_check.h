#ifndef VELMARQ_LIBRARY_TARGET_CHECK_H_
#define VELMARQ_LIBRARY_TARGET_CHECK_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "velmarq/base/models.h"
#include "velmarq/env/env.h"
#include "velmarq/worker/worker.h"

namespace velmarq {

// The jobs of the two target workers (MediaScanner::hashExistingTarget and
// MediaScanner::scanTargetDuplicates). Both run inside their worker thread.

// What the hashing of a target library found.
struct TargetHashWork {
  // Content hash to the folder, relative to the target root, of the first file in path order
  // with that content ("" for the root).
  std::vector<std::pair<std::string, std::string>> hashes;
  std::vector<MediaFile> files;  // in path order, without capture dates
  // "<folder>: <message>" for each folder that could not be listed for another reason than
  // isSilentListingFailure, then "<path>: <message>" for each file, in path order, that is there
  // but could not be read.
  std::vector<std::string> errors;
  bool cancelled = false;
};

// Hashes every supported media file below `targetPath` except those below its top-level folder
// "duplicates" (exact letter case), in path order. A file whose size and modification time in
// whole milliseconds equal its entry in the index cache at `cachePath` is not opened: the cached
// hash is taken. On completion the cache is replaced whole by the entries of this check; a
// cancelled check writes nothing.
//
// Reports "Discovering target files" (0, then the first candidate and every 25th) and "Checking
// target library" before each candidate. Asks `context` for the cancel word after each candidate
// in both phases. A file that vanished or cannot be read is left out; one that cannot be read
// (for another reason than ENOENT or ENOTDIR) is also named in the errors. Without
// a folder at `targetPath` the result is empty and nothing is read, written or reported.
//
// Before anything else the journal (of an earlier run, or of this check's organising) is settled:
// its leftovers are cleared and what it recorded is brought into the old index in memory
// (settleTargetJournal). Once the new index is written, the journal is ended (finishTargetJournal:
// records that could not be settled stay, and are named in the errors); a check that is cancelled
// or fails leaves it for the next run. A new index that cannot be written is named in the errors
// ("<cache path>: the index file ... cannot be written ..."), and the journal stays. A
// root that cannot be listed fails the check with its FileSystemException, the cache untouched.
// A folder inside that cannot be listed keeps its files' entries of the old cache, which count
// as found; unless isSilentListingFailure, it is also named in the errors.
//
// The status of every file found, and the hash of each file whose cached hash does not hold, are
// taken by `readerThreads` threads at once (0: statuses on one thread per core, at most 8, and
// hashes on as many as deliver the most, see MediaScanner::setReaderThreads), in
// order ahead of the reports; the reports, the result and the cancel points stay those of one
// file at a time.
TargetHashWork hashExistingTargetFiles(Env& env, const std::string& targetPath,
                                       const std::string& cachePath, WorkerContext& context,
                                       size_t readerThreads = 0);

// The hash worker's job: hashExistingTargetFiles without the list of files; the errors are kept.
TargetHashResult targetHashJob(Env& env, const std::string& targetPath,
                               const std::string& cachePath, WorkerContext& context,
                               size_t readerThreads = 0);

// The duplicate-scan worker's job: organises the undated files of "_unknown"
// (organizeUnknownTargetFiles), then hashes the target and groups equal content; the organiser's
// errors come first among the result's errors. When cancelled, or when anything fails after the
// organising step, the organising moves are rolled back first. When the organising step itself
// fails, the moves it made stay, the index follows them, and the failure's text ends with how many
// files went to their date folders.
TargetDuplicateResult targetDuplicateJob(Env& env, const std::string& targetPath,
                                         const std::string& cachePath, WorkerContext& context,
                                         size_t readerThreads = 0);

}  // namespace velmarq

#endif  // VELMARQ_LIBRARY_TARGET_CHECK_H_
