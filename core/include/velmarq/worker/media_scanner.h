#ifndef VELMARQ_WORKER_MEDIA_SCANNER_H_
#define VELMARQ_WORKER_MEDIA_SCANNER_H_

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "velmarq/base/models.h"
#include "velmarq/env/env.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/worker/worker.h"

namespace velmarq {

// Runs the source scan and the target library checks, each in a worker thread of its own that is
// started for one call and ends with it. Holds the control port of the running source scan and of
// the running target check so that they can be stopped or cancelled from any thread.
//
// Threading: each operation blocks its calling thread until the worker's final message arrives and
// calls `onProgress` on that thread, once per report, in order. stopCurrentScan and
// cancelTargetCheck are thread-safe and return at once. One source scan and one target check may
// run at the same time; a second call of the same kind while one runs is not supported.
class MediaScanner {
 public:
  // Every worker and every index operation works through `env`, which must outlive the scanner
  // and serve several threads at once.
  explicit MediaScanner(Env& env = defaultEnv());
  MediaScanner(const MediaScanner&) = delete;
  MediaScanner& operator=(const MediaScanner&) = delete;

  // Finds, hashes and dates every supported media file below `sources` (in priority order) and
  // groups equal content. Per-folder and per-file problems end up in the result's errors.
  // Throws StateError with the worker's failure text when the scan fails, or "The scan worker
  // stopped unexpectedly." when the worker ends without a result.
  ScanResult scan(std::vector<PhotoSource> sources, const ProgressCallback& onProgress);

  // Asks the running source scan to stop after the file in hand; it then returns the files done
  // so far with wasStopped set. Does nothing while no scan runs or before its worker has sent its
  // control port.
  void stopCurrentScan();

  // Hashes every supported media file of the target library outside its top-level "duplicates"
  // folder, reusing the cached hash of each unchanged file, and writes a complete new index cache
  // to `cachePath`. Answers content hash to the folder, relative to the target, of the first file
  // in path order that has it. When `errors` is given, a "<path>: <message>" for each folder that
  // could not be listed and each file that could not be read (which the answer then lacks) is
  // added to it. Throws TargetCheckCancelled when cancelled (the cache is then not written),
  // StateError for a failed or lost worker.
  std::vector<std::pair<std::string, std::string>> hashExistingTarget(
      std::string targetPath, std::string cachePath, const ProgressCallback& onProgress,
      std::vector<std::string>* errors = nullptr);

  // First moves the files of the target's "_unknown" folder whose capture date can now be read
  // into their date folders, then hashes the target as hashExistingTarget does, and answers its
  // files and groups of equal content with the number of files moved. On cancel, or on a failure
  // after the organising step, the moves are undone before the call throws (TargetCheckCancelled
  // or StateError); a failure inside the organising step leaves the files it moved in place.
  ScanResult scanTargetDuplicates(std::string targetPath, std::string cachePath,
                                  const ProgressCallback& onProgress);

  // Asks the running target check to cancel at its next checkpoint. Does nothing while no check
  // runs or before its worker has sent its control port.
  void cancelTargetCheck();

  // The index cache operations that run on the caller's thread (see target_cache.h).
  std::optional<TargetIndexInfo> targetIndexInfo(const std::string& cachePath);
  std::optional<TargetIndexLookup> lookupTargetIndex(
      const std::string& targetPath, const std::string& cachePath,
      const std::unordered_set<std::string>& sourceHashes);

  // How many threads read and hash files at once in later scans and checks, and take the statuses
  // of a target's files. 0, the default, decides by what the disk delivers: the number of readers
  // rises from a few while the files and bytes read per second rise with it, up to one per core
  // at most eight, and stays low on a disk that reads less with more readers (statuses: one per
  // core, at most eight, on any disk).
  void setReaderThreads(size_t count) { readerThreads_ = count; }

  // Called on the worker thread right after the worker has sent each progress report.
  using WorkerProgressHook = std::function<void(const OperationProgress& progress)>;

 private:
  // Tests set the hook, so that they can hold a worker at a known point.
  friend class MediaScannerTestPeer;

  // Wraps `job` so that its progress reports pass through the hook, when one is set.
  WorkerJob withWorkerHook(WorkerJob job) const;

  Env& env_;
  WorkerProgressHook workerHook_;
  size_t readerThreads_ = 0;
  ControlPortSlot scanControlPort_;
  ControlPortSlot targetControlPort_;
};

// Texts of a lost worker.
inline constexpr const char* kScanWorkerLostMessage = "The scan worker stopped unexpectedly.";
inline constexpr const char* kTargetHashWorkerLostMessage =
    "The target scan worker stopped unexpectedly.";
inline constexpr const char* kTargetDuplicateWorkerLostMessage =
    "The target duplicate scan stopped unexpectedly.";

}  // namespace velmarq

#endif  // VELMARQ_WORKER_MEDIA_SCANNER_H_
