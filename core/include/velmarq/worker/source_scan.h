#ifndef VELMARQ_WORKER_SOURCE_SCAN_H_
#define VELMARQ_WORKER_SOURCE_SCAN_H_

#include <cstddef>
#include <vector>

#include "velmarq/base/models.h"
#include "velmarq/env/env.h"
#include "velmarq/worker/worker.h"

namespace velmarq {

// The source scan job; runs inside the scan worker (MediaScanner::scan). Every file access goes
// through `env`.
//
// Discovers every supported media file below the sources, in the order given, reporting
// "Discovering source files" for 0, the first file and every 25th counted across all sources.
// A file reached through several sources (a source inside another, one folder under two
// spellings) is taken once, for the first of them; its real path tells (two hard links to one
// file are two files).
// Then, file by file, reports "Hashing source files" before reading it, takes its size, its
// content hash and its capture date. A source that is no existing folder adds "Folder does not
// exist: <path>" to the errors; a file that cannot be read adds "<path>: <message>", and so does
// a folder whose listing fails for another reason than isSilentListingFailure. After each
// file the job asks `context` for the stop word: then it reports "Scan stopped" and keeps only the
// files done so far. The result groups equal content (groupDuplicates).
//
// Files are read and hashed by `readerThreads` threads at once (0: as many as deliver the most
// files and bytes per second, at most one per core and eight), ahead of the reports by a small
// window; the
// reports, the results and the stop keep the order of discovery all the same: files reported
// before the stop are in the result, later ones are not.
//
// Throws for anything else: a failing existence test of a source folder, or an error other than a
// FileSystemException while a file is handled.
ScanResult scanSynchronously(Env& env, const std::vector<PhotoSource>& sources,
                             WorkerContext& context, size_t readerThreads = 0);

}  // namespace velmarq

#endif  // VELMARQ_WORKER_SOURCE_SCAN_H_
