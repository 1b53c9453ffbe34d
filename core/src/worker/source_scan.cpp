#include "velmarq/worker/source_scan.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "velmarq/base/errors.h"
#include "velmarq/env/memory_file.h"
#include "velmarq/media/capture_date.h"
#include "velmarq/media/content_hash.h"
#include "velmarq/media/media_discovery.h"
#include "velmarq/text/posix_path.h"
#include "velmarq/worker/duplicate_grouping.h"
#include "worker/ordered_file_work.h"
#include "worker/reader_threads.h"

namespace velmarq {

namespace {

struct Candidate {
  std::string path;
  const PhotoSource* source;
};

// The status of `path` when it names an existing folder, links followed. Absence and a path that
// names a file answer none; any other failure of the test is thrown.
std::optional<FileStatus> existingFolderStatus(Env& env, const std::string& path) {
  try {
    FileStatus status = env.status(path);
    if (!status.isDirectory())
      return std::nullopt;
    return status;
  } catch (const FileSystemException& error) {
    if (const std::optional<int> code = error.osErrorCode())
      throw FileSystemException("Exists failed", path, *code);
    throw FileSystemException("Exists failed", path);
  }
}

void reportDiscovery(WorkerContext& context, int64_t count, std::optional<std::string> path) {
  context.sendProgress(OperationProgress{std::string(kPhaseDiscoveringSourceFiles), count,
                                         std::nullopt, std::move(path)});
}

// The folder's path with every symbolic link and "." or ".." resolved. The walk never follows a
// link below its root, so a walked file's real path is this and the part of its path below the
// root. Falls back to the path as given when it cannot be resolved.
std::string realFolderPath(Env& env, const std::string& path) {
  try {
    return env.realPath(path);
  } catch (const FileSystemException&) {
    return path;
  }
}

// A source already walked: where its files lie in the list of candidates, and what the real path
// of each of them is made of.
struct WalkedSource {
  std::string realRoot;
  size_t rootLength;  // of the source's path as walked, with the "/" that follows it
  size_t firstCandidate;
  size_t endCandidate;
  bool inRealPaths;  // whether the real paths of its files are in the set of real paths met
};

// The real path of a file the walk of `source` found.
std::string realPathOf(const WalkedSource& source, const std::string& path) {
  return posix_path::join(source.realRoot, std::string_view(path).substr(source.rootLength));
}

// Real paths under two roots can be equal only when one root starts with the other: every real
// path of a walked file starts with its root.
bool mayShareFiles(const std::string& realRoot, const std::string& otherRealRoot) {
  return realRoot.starts_with(otherRealRoot) || otherRealRoot.starts_with(realRoot);
}

// The files below the sources, each file once: a source inside another one, or one folder under
// two spellings, reaches the same files twice, and they belong to the first source in priority
// order that reaches them. Files are told apart by their real paths, so two hard links to one
// file stay two files; the real paths are gathered only for sources that may share files with
// another, which for a library of separate folders costs nothing. Adds the devices of the
// existing source folders to `devices`.
std::vector<Candidate> discoverCandidates(Env& env, const std::vector<PhotoSource>& sources,
                                          WorkerContext& context, std::vector<std::string>& errors,
                                          std::vector<uint64_t>& devices) {
  std::vector<Candidate> candidates;
  std::vector<WalkedSource> walked;
  std::unordered_set<std::string> realPaths;
  for (const PhotoSource& source : sources) {
    context.setActivity("checking the source folder " + source.path);
    const std::optional<FileStatus> folder = existingFolderStatus(env, source.path);
    if (!folder) {
      errors.push_back("Folder does not exist: " + source.path);
      continue;
    }
    devices.push_back(folder->device);
    context.setActivity("discovering files in " + source.path);
    // The walk builds each path as the root, a "/" unless the root ends with one, and the rest.
    WalkedSource current{realFolderPath(env, source.path),
                         source.path.size() + (source.path.ends_with('/') ? 0 : 1),
                         candidates.size(), candidates.size(), false};
    for (WalkedSource& earlier : walked) {
      if (!mayShareFiles(earlier.realRoot, current.realRoot))
        continue;
      current.inRealPaths = true;
      if (!earlier.inRealPaths) {
        for (size_t i = earlier.firstCandidate; i < earlier.endCandidate; ++i)
          realPaths.insert(realPathOf(earlier, candidates[i].path));
        earlier.inRealPaths = true;
      }
    }
    forEachSupportedMediaFile(
        env, source.path,
        [&](std::string path) {
          if (current.inRealPaths && !realPaths.insert(realPathOf(current, path)).second)
            return true;
          candidates.push_back(Candidate{std::move(path), &source});
          const int64_t count = static_cast<int64_t>(candidates.size());
          if (count == 1 || count % 25 == 0)
            reportDiscovery(context, count, candidates.back().path);
          return true;
        },
        [&](const std::string& folder, const FileSystemException& error, bool) {
          nameListingFailure(folder, error, errors);
        });
    current.endCandidate = candidates.size();
    walked.push_back(std::move(current));
  }
  return candidates;
}

// Runs on a reader thread. A file that vanished since discovery fails here, with the message of
// the failed open. The size is the one of the file that was opened and hashed, and the capture
// date is read from the same open file.
MediaFile scanFile(Env& env, const Candidate& candidate, ReaderTools& tools) {
  const std::string& path = candidate.path;
  const std::unique_ptr<ReadableFile> file = env.openForReading(path);
  std::string hash = tools.hasher.hashFile(*file);
  // A small file is all in the hasher's buffer now: its date is read from the bytes just hashed.
  const std::optional<std::string_view> content = tools.hasher.lastContent();
  std::optional<DateTime> captureDate;
  if (content && static_cast<int64_t>(content->size()) == file->status().sizeBytes) {
    MemoryFile held(*content, file->status());
    captureDate = readCaptureDate(env, path, held, tools.localTimes);
  } else {
    captureDate = readCaptureDate(env, path, *file, tools.localTimes);
  }
  return MediaFile{path, candidate.source->path, file->status().sizeBytes, std::move(hash),
                   captureDate};
}

}  // namespace

ScanResult scanSynchronously(Env& env, const std::vector<PhotoSource>& sources,
                             WorkerContext& context, size_t readerThreads) {
  ScanResult result;
  reportDiscovery(context, 0, std::nullopt);
  std::vector<uint64_t> devices;
  const std::vector<Candidate> candidates =
      discoverCandidates(env, sources, context, result.errors, devices);

  const int64_t total = static_cast<int64_t>(candidates.size());
  // One report is filled in again for each file, so that its texts keep their room.
  OperationProgress report{std::string(kPhaseHashingSourceFiles), 0, total, std::string()};
  const auto task = [&env, &candidates](size_t index, ReaderTools& tools) {
    return scanFile(env, candidates[index], tools);
  };
  std::optional<OrderedFileWork<MediaFile>> work;
  if (readerThreads > 0)
    work.emplace(candidates.size(), readerThreads, task);
  else
    work.emplace(candidates.size(), readersFor(devices), task);
  for (int64_t i = 0; i < total; ++i) {
    const std::string& path = candidates[i].path;
    report.processed = i + 1;
    report.currentPath->assign(path);
    context.sendProgress(report);
    try {
      context.setActivity("hashing " + path);
      result.files.push_back(work->takeNext());
    } catch (const FileSystemException& error) {
      result.errors.push_back(path + ": " + error.message());
    }
    if (context.controlWordReceived()) {
      context.sendProgress(OperationProgress{
          std::string(kPhaseScanStopped), static_cast<int64_t>(result.files.size()), total, path});
      result.wasStopped = true;
      break;
    }
  }

  context.setActivity("grouping equal content");
  result.duplicateGroups = groupDuplicates(result.files);
  result.organizedTargetFiles = 0;
  return result;
}

}  // namespace velmarq
