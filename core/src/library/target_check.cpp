#include "velmarq/library/target_check.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "base/parallel_sort.h"
#include "velmarq/base/errors.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/library/target_journal.h"
#include "velmarq/library/target_organizer.h"
#include "velmarq/media/content_hash.h"
#include "velmarq/media/media_discovery.h"
#include "velmarq/plan/library_names.h"
#include "velmarq/text/posix_path.h"
#include "velmarq/text/text_index.h"
#include "velmarq/text/unicode_text.h"
#include "velmarq/worker/duplicate_grouping.h"
#include "worker/ordered_file_work.h"
#include "worker/reader_threads.h"

namespace velmarq {

namespace {

struct TargetCandidate {
  std::string path;
  size_t relativeStart = 0;  // where the part below the target root begins in `path`
  int64_t sizeBytes = -1;
  int64_t modifiedMilliseconds = 0;

  // The part of the path below the target root, without a leading "/".
  std::string_view relativePath() const { return std::string_view(path).substr(relativeStart); }
};

bool lessByPath(const TargetCandidate& a, const TargetCandidate& b) {
  return lessByUtf16CodeUnits(a.path, b.path);
}

void sortByPath(std::vector<TargetCandidate>::iterator first,
                std::vector<TargetCandidate>::iterator end) {
  parallelSort(first, end, lessByPath, kMaxReaderThreads);
}

// Where the part of a walked path below `root` begins: the walk builds every path as the root, a
// "/" unless the root already ends with one, and the rest.
size_t relativeStartIn(const std::string& path, const std::string& root) {
  const size_t prefix = root.size() + (!root.empty() && root.back() == '/' ? 0 : 1);
  return std::min(prefix, path.size());
}

bool isBelowDuplicatesFolder(std::string_view relativePath) {
  return relativePath.substr(0, relativePath.find('/')) == kDuplicatesFolder;
}

// The folder of a relative path, "" for a file directly in the root.
std::string relativeFolder(std::string_view relativePath) {
  const std::string folder = posix_path::dirname(relativePath);
  return folder == "." ? std::string() : folder;
}

void reportDiscovery(WorkerContext& context, int64_t count, std::optional<std::string> path) {
  context.sendProgress(OperationProgress{std::string(kPhaseDiscoveringTargetFiles), count,
                                         std::nullopt, std::move(path)});
}

// Files whose status a reader thread takes at a time: a status costs about a microsecond, far less
// than waking the walk's thread, which waits for the statuses in order, for each claim.
constexpr size_t kStatusBatch = 256;
// Files found by the walk that are handed over for examination together: few enough that progress
// and a cancel are not held up by a long walk, enough to keep the threads busy.
constexpr size_t kExaminedTogether = 4096;

struct SizeAndTime {
  int64_t sizeBytes = -1;
  int64_t modifiedMilliseconds = 0;
};

// Runs on a reader thread. A file that vanished or cannot be examined counts as a missing entry:
// it stays a candidate and drops out when it cannot be hashed.
SizeAndTime sizeAndTimeOf(Env& env, const std::string& path) {
  try {
    const FileStatus status = env.status(path);
    if (status.exists())
      return SizeAndTime{status.sizeBytes, status.modified.millisecondsSinceEpoch()};
  } catch (const FileSystemException&) {
  }
  return SizeAndTime{};
}

// Fills in the size and time of the candidates the walk finds, on reader threads that serve the
// whole walk. The walk hands its files over in groups and goes on walking while the statuses of a
// group are taken; at the next group, the group before is taken in, in the order of the walk: the
// discovery of each 25th candidate is reported, and the cancel looked for after each file.
class CandidateExamination {
 public:
  CandidateExamination(Env& env, std::vector<TargetCandidate>& candidates, size_t threads,
                       WorkerContext& context)
      : env_(env), candidates_(candidates), threads_(threads), context_(context) {}

  size_t handedOver() const { return handedOver_; }

  // Takes in the group handed over before, then hands over the candidates added since. Answers
  // false when a cancel arrived.
  bool handOverNew() {
    if (!takeInHandedOver())
      return false;
    handOver();
    return true;
  }

  // Examines every candidate not yet taken in, once the walk has ended. Answers false when a
  // cancel arrived.
  bool finish() {
    if (!takeInHandedOver())
      return false;
    handOver();
    return takeInHandedOver();
  }

 private:
  bool takeInHandedOver() {
    for (; examined_ < handedOver_; ++examined_) {
      TargetCandidate& candidate = candidates_[examined_];
      const SizeAndTime found = statuses_->takeNext();
      candidate.sizeBytes = found.sizeBytes;
      candidate.modifiedMilliseconds = found.modifiedMilliseconds;
      const int64_t count = static_cast<int64_t>(examined_ + 1);
      if (count == 1 || count % 25 == 0)
        reportDiscovery(context_, count, candidate.path);
      if (context_.controlWordReceived())
        return false;
    }
    return true;
  }

  // The readers read the paths of the candidates handed over while the walk adds the next group:
  // room for that group is made first, so the list does not move under them.
  void handOver() {
    const size_t count = candidates_.size() - handedOver_;
    if (count == 0)
      return;
    const size_t needed = candidates_.size() + kExaminedTogether;
    if (candidates_.capacity() < needed)
      candidates_.reserve(std::max(needed, 2 * candidates_.capacity()));
    handedOver_ = candidates_.size();
    if (statuses_) {
      statuses_->addTasks(count);
      return;
    }
    statuses_ = std::make_unique<OrderedFileWork<SizeAndTime>>(
        count, threads_,
        [this](size_t index, ReaderTools&) { return sizeAndTimeOf(env_, candidates_[index].path); },
        kStatusBatch);
  }

  Env& env_;
  std::vector<TargetCandidate>& candidates_;
  const size_t threads_;
  WorkerContext& context_;
  size_t handedOver_ = 0;
  size_t examined_ = 0;
  std::unique_ptr<OrderedFileWork<SizeAndTime>> statuses_;  // made with the first group
};

// The cached hash when the cache's entry under the candidate's path still describes the file
// (same size, same modification time in whole milliseconds); null when the file must be hashed.
std::string* cachedHashOf(const TargetCandidate& candidate, std::optional<TargetCache>& cache) {
  if (!cache)
    return nullptr;
  CachedTargetFile* entry = cache->files.find(candidate.path);
  if (entry != nullptr && entry->sizeBytes == candidate.sizeBytes &&
      entry->modifiedMilliseconds == candidate.modifiedMilliseconds) {
    return &entry->sha256;
  }
  return nullptr;
}

// The files that the index holds below folders that could not be listed stay candidates with
// their indexed size and time, so that their cached hashes carry over: an unreadable folder must
// not make the library forget the content it holds.
void addIndexedFilesOfUnlistedFolders(const TargetCache& cache, const std::string& targetPath,
                                      const std::vector<std::string>& unlistedFolders,
                                      std::vector<TargetCandidate>& candidates) {
  if (unlistedFolders.empty())
    return;
  cache.files.forEach([&](const std::string& path, const CachedTargetFile& cached) {
    for (const std::string& folder : unlistedFolders) {
      if (!posix_path::isWithin(folder, path))
        continue;
      TargetCandidate candidate{path, relativeStartIn(path, targetPath), cached.sizeBytes,
                                cached.modifiedMilliseconds};
      if (!isBelowDuplicatesFolder(candidate.relativePath()))
        candidates.push_back(std::move(candidate));
      return;
    }
  });
}

// "2 organised files could not be moved back into "_unknown" and stay at: /T/a.jpg, /T/b.jpg"
std::string notMovedBackText(const std::vector<TargetMove>& stayed) {
  std::string text = std::to_string(stayed.size()) +
                     (stayed.size() == 1 ? " organised file could not be moved back into \""
                                         : " organised files could not be moved back into \"") +
                     std::string(kUnknownFolder) +
                     (stayed.size() == 1 ? "\" and stays at: " : "\" and stay at: ");
  for (size_t i = 0; i < stayed.size(); ++i) {
    if (i > 0)
      text += ", ";
    text += stayed[i].destination;
  }
  return text;
}

// The organiser's errors, then the hashing's that do not name the same thing again: a file of
// "_unknown" that cannot be read fails both.
std::vector<std::string> joinedErrors(std::vector<std::string> organizing,
                                      std::vector<std::string> hashing) {
  const std::unordered_set<std::string> named(organizing.begin(), organizing.end());
  for (std::string& error : hashing) {
    if (!named.contains(error))
      organizing.push_back(std::move(error));
  }
  return organizing;
}

// Organises "_unknown" into `result`, each rename recorded in the target's journal before it
// starts.
void organizeRecorded(Env& env, const std::string& targetPath, const std::string& cachePath,
                      WorkerContext& context, TargetOrganizationResult& result) {
  TargetMoveJournal journal(env, cachePath);
  organizeUnknownTargetFiles(env, targetPath, context, result, &journal);
}

// " (2 files were moved to their date folders before the check failed)": the library changed
// although the check failed.
std::string movedBeforeFailureText(size_t moved) {
  return moved == 1 ? " (1 file was moved to its date folder before the check failed)"
                    : " (" + std::to_string(moved) +
                          " files were moved to their date folders before the check failed)";
}

// The organising failed: the moves it made stay where they are, and the index follows them when
// the journal that recorded them is applied. The journal stays when that fails, for the next run.
[[noreturn]] void failAfterOrganizing(Env& env, const std::string& targetPath,
                                      const std::string& cachePath, const std::exception& error,
                                      size_t moved) {
  try {
    applyTargetJournal(env, targetPath, cachePath);
  } catch (const std::exception&) {
  }
  if (moved == 0)
    throw;
  throw std::runtime_error(std::string(error.what()) + movedBeforeFailureText(moved));
}

// Undoes the moves, each rename recorded in the target's journal before it starts, then clears
// the journal, whose renames are all done.
std::vector<TargetMove> rollBackRecorded(Env& env, const std::vector<TargetMove>& moves,
                                         const std::string& targetPath,
                                         const std::string& cachePath) {
  std::vector<TargetMove> stayed;
  {
    TargetMoveJournal journal(env, cachePath);
    stayed = rollbackTargetMoves(env, moves, targetPath, &journal);
  }
  // The organising's renames and these are followed in one go, so that the index names every
  // file where it was before the check. With an index that cannot be read or written now, the
  // journal stays and the next run applies it.
  applyTargetJournal(env, targetPath, cachePath);
  return stayed;
}

// Undoes the moves while a failure is on its way; a failure of the roll-back itself must not
// hide that one. Answers the moves whose files stayed where they were moved.
std::vector<TargetMove> rollBackQuietly(Env& env, const std::vector<TargetMove>& moves,
                                        const std::string& targetPath,
                                        const std::string& cachePath) {
  try {
    return rollBackRecorded(env, moves, targetPath, cachePath);
  } catch (...) {
    return {};
  }
}

TargetHashWork cancelledWork() {
  TargetHashWork work;
  work.cancelled = true;
  return work;
}

TargetDuplicateResult cancelledDuplicateResult() {
  TargetDuplicateResult result;
  result.cancelled = true;
  return result;
}

// Clears what the journal of an earlier run, or of this check's organising, left on the target
// before the walk could meet it, and brings what it recorded into the index that the check takes
// its hashes from, in memory only: the new index takes it over once written, and a check that
// stops before then leaves the journal for the next run. Without a journal, the index is read on
// a thread of its own while the folders are walked. Answers the index; `journal` is set when
// there was one.
std::future<std::optional<TargetCache>> settleJournalIntoIndex(
    Env& env, const std::string& targetPath, const std::string& cachePath,
    std::optional<JournalSettlement>& journal) {
  if (!env.linkStatus(targetJournalPath(cachePath)).exists()) {
    return std::async(std::launch::async,
                      [&env, &cachePath] { return readTargetCache(env, cachePath); });
  }
  std::optional<TargetCache> cache;
  try {
    cache = readTargetCacheUnlessUnreadable(env, cachePath);
  } catch (const FileSystemException&) {
    // The index that cannot be read is replaced by this check's, built from the whole library.
  }
  journal = settleTargetJournal(env, targetPath, cachePath, cache ? &*cache : nullptr);
  std::promise<std::optional<TargetCache>> settled;
  settled.set_value(std::move(cache));
  return settled.get_future();
}

// hashExistingTargetFiles; without `listFiles` the result's list of files stays empty.
TargetHashWork checkTarget(Env& env, const std::string& targetPath, const std::string& cachePath,
                           WorkerContext& context, size_t readerThreads, bool listFiles) {
  context.setActivity("looking for the target folder " + targetPath);
  const FileStatus targetStatus = env.status(targetPath);
  if (!targetStatus.isDirectory())
    return TargetHashWork{};
  TargetHashWork work;

  context.setActivity("clearing what an interrupted run left in " + targetPath);
  std::optional<JournalSettlement> journal;
  std::future<std::optional<TargetCache>> cacheRead =
      settleJournalIntoIndex(env, targetPath, cachePath, journal);
  if (journal && journal->keptBecause)
    work.errors.push_back(*journal->keptBecause);
  reportDiscovery(context, 0, std::nullopt);

  context.setActivity("discovering the files of " + targetPath);
  const size_t examiners = readerThreads > 0 ? readerThreads : statusThreads();
  std::vector<TargetCandidate> candidates;
  std::vector<std::string> unlistedFolders;
  // The files the walk finds are examined in groups while the walk goes on; the cancel is looked
  // for once each file is examined.
  CandidateExamination examination(env, candidates, examiners, context);
  bool cancelled = false;
  const auto handOverFound = [&] {
    cancelled = !examination.handOverNew();
    return !cancelled;
  };
  forEachSupportedMediaFile(
      env, targetPath,
      [&](std::string path) {
        const size_t relativeStart = relativeStartIn(path, targetPath);
        if (isBelowDuplicatesFolder(std::string_view(path).substr(relativeStart)))
          return true;
        candidates.push_back(TargetCandidate{std::move(path), relativeStart});
        return candidates.size() - examination.handedOver() < kExaminedTogether || handOverFound();
      },
      [&](const std::string& folder, const FileSystemException& error, bool isRoot) {
        // Without the root's listing the check knows nothing of the library: it fails, and the
        // index stays as it was.
        if (isRoot)
          throw error;
        if (!hasVanished(error))
          unlistedFolders.push_back(folder);
        nameListingFailure(folder, error, work.errors);
      });
  if (cancelled || !examination.finish())
    return cancelledWork();
  // The files found are put in path order while the index may still be read.
  sortByPath(candidates.begin(), candidates.end());
  context.setActivity("reading the index cache " + cachePath);
  std::optional<TargetCache> cache = cacheRead.get();
  if (cache) {
    const size_t walked = candidates.size();
    addIndexedFilesOfUnlistedFolders(*cache, targetPath, unlistedFolders, candidates);
    sortByPath(candidates.begin() + walked, candidates.end());
    std::inplace_merge(candidates.begin(), candidates.begin() + walked, candidates.end(),
                       lessByPath);
  }

  // The files whose cached hash no longer holds are hashed by the reader threads, in the order
  // of the candidates, while the loop below reports and takes one candidate at a time.
  std::vector<std::string*> cachedHashes;
  cachedHashes.reserve(candidates.size());
  std::vector<size_t> toHash;
  for (size_t i = 0; i < candidates.size(); ++i) {
    cachedHashes.push_back(cachedHashOf(candidates[i], cache));
    if (cachedHashes.back() == nullptr)
      toHash.push_back(i);
  }
  const auto hash = [&env, &candidates, &toHash](size_t index, ReaderTools& tools) {
    return tools.hasher.hashPath(env, candidates[toHash[index]].path);
  };
  std::optional<OrderedFileWork<std::string>> hashing;
  if (readerThreads > 0)
    hashing.emplace(toHash.size(), readerThreads, hash);
  else
    hashing.emplace(toHash.size(), readersFor({targetStatus.device}), hash);

  // The new index, in path order. Its room is reserved up front, so its texts stay where they
  // are while the loop runs and the set of hashes met can refer to them.
  std::vector<CachedTargetFiles::Entry> newEntries;
  newEntries.reserve(candidates.size());
  TextIndex hashesWithFolder(candidates.size());
  work.hashes.reserve(candidates.size());
  if (listFiles)
    work.files.reserve(candidates.size());
  const int64_t total = static_cast<int64_t>(candidates.size());
  // One report is filled in again for each file, so that its texts keep their room.
  OperationProgress report{std::string(kPhaseCheckingTargetLibrary), 0, total, std::string()};
  for (int64_t i = 0; i < total; ++i) {
    TargetCandidate& candidate = candidates[i];
    report.processed = i + 1;
    report.currentPath->assign(candidate.path);
    context.sendProgress(report);
    try {
      std::string hash;
      if (cachedHashes[i] != nullptr) {
        // Each path has one entry, and only this candidate has this path.
        hash = std::move(*cachedHashes[i]);
      } else {
        context.setActivity("hashing " + candidate.path);
        hash = hashing->takeNext();
      }
      const bool firstOfContent = !hashesWithFolder.contains(hash);
      if (firstOfContent)
        work.hashes.emplace_back(hash, relativeFolder(candidate.relativePath()));
      if (listFiles) {
        work.files.push_back(
            MediaFile{candidate.path, targetPath, candidate.sizeBytes, hash, std::nullopt});
      }
      // The path is taken over: no reader works on a candidate the loop has passed.
      newEntries.emplace_back(
          std::move(candidate.path),
          CachedTargetFile{candidate.sizeBytes, candidate.modifiedMilliseconds, std::move(hash)});
      if (firstOfContent)
        hashesWithFolder.tryEmplace(newEntries.back().second.sha256, 0);
    } catch (const FileSystemException& error) {
      // A file that vanished or cannot be read is left out of the index and the result. One
      // that is still there holds content the library does not know of: the user must learn of
      // it, as a copy of it would not be recognised as a duplicate.
      if (!hasVanished(error))
        work.errors.push_back(candidate.path + ": " + error.message());
    }
    if (context.controlWordReceived())
      return cancelledWork();
  }

  context.setActivity("writing the index cache " + cachePath);
  TargetCache newCache;
  newCache.files = CachedTargetFiles::fromEntries(std::move(newEntries));
  newCache.lastUpdated = env.now();
  try {
    writeTargetCache(env, cachePath, newCache);
  } catch (const FileSystemException& error) {
    // The check's result stands; the journal stays for a run that can write the index.
    work.errors.push_back(cachePath + ": " + unwritableIndexText(cachePath, error));
    return work;
  }
  // The new index holds what the journal recorded: only what could not be settled stays.
  if (journal)
    finishTargetJournal(env, cachePath, *journal);
  return work;
}

}  // namespace

TargetHashWork hashExistingTargetFiles(Env& env, const std::string& targetPath,
                                       const std::string& cachePath, WorkerContext& context,
                                       size_t readerThreads) {
  return checkTarget(env, targetPath, cachePath, context, readerThreads, /*listFiles=*/true);
}

TargetHashResult targetHashJob(Env& env, const std::string& targetPath,
                               const std::string& cachePath, WorkerContext& context,
                               size_t readerThreads) {
  TargetHashWork work =
      checkTarget(env, targetPath, cachePath, context, readerThreads, /*listFiles=*/false);
  return TargetHashResult{std::move(work.hashes), std::move(work.errors), work.cancelled};
}

TargetDuplicateResult targetDuplicateJob(Env& env, const std::string& targetPath,
                                         const std::string& cachePath, WorkerContext& context,
                                         size_t readerThreads) {
  // What an interrupted run left (an empty placeholder among them) must not take a name first.
  applyTargetJournal(env, targetPath, cachePath);
  TargetOrganizationResult organized;
  try {
    organizeRecorded(env, targetPath, cachePath, context, organized);
  } catch (const std::exception& error) {
    failAfterOrganizing(env, targetPath, cachePath, error, organized.moves.size());
  }
  const std::vector<TargetMove>& moves = organized.moves;
  try {
    if (!organized.cancelled) {
      TargetHashWork work =
          hashExistingTargetFiles(env, targetPath, cachePath, context, readerThreads);
      if (!work.cancelled) {
        context.setActivity("grouping equal content");
        ScanResult result;
        result.duplicateGroups = groupDuplicates(work.files);
        result.files = std::move(work.files);
        result.errors = joinedErrors(std::move(organized.errors), std::move(work.errors));
        result.organizedTargetFiles = static_cast<int64_t>(moves.size());
        return TargetDuplicateResult{std::move(result), false};
      }
    }
  } catch (const std::exception& error) {
    // Without a new activity: the failure keeps the context in which it arose.
    const std::vector<TargetMove> stayed = rollBackQuietly(env, moves, targetPath, cachePath);
    if (!stayed.empty())
      throw std::runtime_error(std::string(error.what()) + " (and " + notMovedBackText(stayed) +
                               ")");
    throw;
  } catch (...) {
    rollBackQuietly(env, moves, targetPath, cachePath);
    throw;
  }

  context.setActivity("moving organised files back");
  const std::vector<TargetMove> stayed = rollBackRecorded(env, moves, targetPath, cachePath);
  // A cancel that leaves files in their date folders is no plain cancel: the user must learn
  // which files did not go back.
  if (!stayed.empty())
    throw std::runtime_error("Target library check cancelled, but " + notMovedBackText(stayed));
  return cancelledDuplicateResult();
}

}  // namespace velmarq
