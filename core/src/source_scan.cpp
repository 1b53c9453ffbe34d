#include "velmarq/source_scan.h"

#include <string>
#include <unordered_set>
#include <utility>

#include "velmarq/capture_date.h"
#include "velmarq/content_hash.h"
#include "velmarq/duplicate_grouping.h"
#include "velmarq/errors.h"
#include "velmarq/media_discovery.h"
#include "velmarq/posix_path.h"

namespace velmarq {

namespace {

struct Candidate {
  std::string path;
  const PhotoSource* source;
};

// Whether `path` names an existing folder, links followed. Absence and a path
// that names a file answer false; any other failure of the test is thrown.
bool isExistingFolder(Env& env, const std::string& path) {
  try {
    return env.status(path).isDirectory();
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

// The files below the sources, each file once: a source inside another one, or one folder under
// two spellings, reaches the same files twice, and they belong to the first source in priority
// order that reaches them. Files are told apart by their real paths, so two hard links to one
// file stay two files.
std::vector<Candidate> discoverCandidates(Env& env, const std::vector<PhotoSource>& sources,
                                          WorkerContext& context,
                                          std::vector<std::string>& errors) {
  std::vector<Candidate> candidates;
  std::unordered_set<std::string> realPaths;
  for (const PhotoSource& source : sources) {
    context.setActivity("checking the source folder " + source.path);
    if (!isExistingFolder(env, source.path)) {
      errors.push_back("Folder does not exist: " + source.path);
      continue;
    }
    context.setActivity("discovering files in " + source.path);
    const std::string realRoot = realFolderPath(env, source.path);
    // The walk builds each path as the root, a "/" unless the root ends with one, and the rest.
    const size_t rootLength = source.path.size() + (source.path.ends_with('/') ? 0 : 1);
    forEachSupportedMediaFile(
        env, source.path,
        [&](const std::string& path) {
          if (!realPaths.insert(posix_path::join(realRoot, path.substr(rootLength))).second)
            return true;
          candidates.push_back(Candidate{path, &source});
          const int64_t count = static_cast<int64_t>(candidates.size());
          if (count == 1 || count % 25 == 0)
            reportDiscovery(context, count, path);
          return true;
        },
        [&](const std::string& folder, const FileSystemException& error, bool) {
          // Folders this user may not read are passed over in silence; any other failure
          // means that photos were missed, and the user must learn of it.
          if (!isSilentListingFailure(error))
            errors.push_back(folder + ": " + error.message());
        });
  }
  return candidates;
}

MediaFile scanFile(Env& env, const Candidate& candidate, WorkerContext& context) {
  const std::string& path = candidate.path;
  context.setActivity("hashing " + path);
  // A file that vanished since discovery fails here, with the message of the failed open. The
  // size is the one of the file that was opened and hashed.
  int64_t sizeBytes = 0;
  std::string hash = sha256Path(env, path, &sizeBytes);
  context.setActivity("reading the capture date of " + path);
  std::optional<DateTime> captureDate = readCaptureDate(env, path);
  return MediaFile{path, candidate.source->path, sizeBytes, std::move(hash), captureDate};
}

}  // namespace

ScanResult scanSynchronously(Env& env, const std::vector<PhotoSource>& sources,
                             WorkerContext& context) {
  ScanResult result;
  reportDiscovery(context, 0, std::nullopt);
  const std::vector<Candidate> candidates =
      discoverCandidates(env, sources, context, result.errors);

  const int64_t total = static_cast<int64_t>(candidates.size());
  for (int64_t i = 0; i < total; ++i) {
    const std::string& path = candidates[i].path;
    context.sendProgress(
        OperationProgress{std::string(kPhaseHashingSourceFiles), i + 1, total, path});
    try {
      result.files.push_back(scanFile(env, candidates[i], context));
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
