#include "velmarq/target_organizer.h"

#include <algorithm>

#include "velmarq/capture_date.h"
#include "velmarq/content_hash.h"
#include "velmarq/errors.h"
#include "velmarq/event_folders.h"
#include "velmarq/media_discovery.h"
#include "velmarq/posix_path.h"
#include "velmarq/unicode_text.h"

namespace velmarq {

namespace {

constexpr const char* kUnknownFolder = "_unknown";
constexpr const char* kDuplicatesFolder = "duplicates";

// A rename that lost a race for its destination picks a new one; this bounds the retries.
constexpr int kMaxRenameAttempts = 100;

// Anything at all exists at `path`: a file, a folder or a link (also a dangling one).
bool isTaken(FileSystem& fileSystem, const std::string& path) {
  return fileSystem.linkStatus(path).exists();
}

// The name without its extension, and the extension (from the last "." of the name; a leading
// "." does not start one).
std::pair<std::string, std::string> stemAndExtension(const std::string& name) {
  const std::string extension = pathExtension(name);
  return {name.substr(0, name.size() - extension.size()), extension};
}

// Renames `file` into its date folder, choosing the destination again when another program took
// the chosen name in the meantime.
std::string moveIntoDateFolder(FileSystem& fileSystem, const std::string& file,
                               const std::string& targetPath, const std::string& dateFolder) {
  for (int attempt = 0; attempt < kMaxRenameAttempts; ++attempt) {
    const std::string destination =
        unknownTargetDestination(fileSystem, file, targetPath, dateFolder);
    fileSystem.createDirectories(posix_path::dirname(destination));
    if (fileSystem.renameNoReplace(file, destination) == RenameResult::renamed) {
      return destination;
    }
  }
  throw FileSystemException("No free destination name found", file);
}

}  // namespace

std::string targetDateFolder(const DateTime& captureDate) {
  return captureDateFolder(captureDate, TargetDateFolderFormat::yearMonthDay);
}

std::string availableSequentialFile(FileSystem& fileSystem, const std::string& wanted) {
  if (!isTaken(fileSystem, wanted))
    return wanted;
  const std::string folder = posix_path::dirname(wanted);
  const auto [stem, extension] = stemAndExtension(posix_path::basename(wanted));
  for (int64_t n = 2;; ++n) {
    const std::string candidate =
        posix_path::join(folder, stem + "_" + std::to_string(n) + extension);
    if (!isTaken(fileSystem, candidate))
      return candidate;
  }
}

std::string unknownTargetDestination(FileSystem& fileSystem, const std::string& file,
                                     const std::string& targetPath, const std::string& dateFolder) {
  const std::string name = posix_path::basename(file);
  const std::string candidate = posix_path::join({targetPath, dateFolder, name});
  if (!isTaken(fileSystem, candidate))
    return candidate;

  const std::string hash = sha256Path(file);
  // An occupant that is no file (a folder, a dangling link) never holds equal content.
  const bool sameContent = fileSystem.status(candidate).isFile() && sha256Path(candidate) == hash;
  if (sameContent) {
    return availableSequentialFile(
        fileSystem, posix_path::join({targetPath, kDuplicatesFolder, dateFolder, name}));
  }
  const auto [stem, extension] = stemAndExtension(name);
  return availableSequentialFile(
      fileSystem,
      posix_path::join({targetPath, dateFolder, stem + "__" + hash.substr(0, 12) + extension}));
}

TargetOrganizationResult organizeUnknownTargetFiles(FileSystem& fileSystem,
                                                    const std::string& targetPath,
                                                    WorkerContext& context) {
  const std::string unknownFolder = posix_path::join(targetPath, kUnknownFolder);
  context.setActivity("looking for the folder " + unknownFolder);
  if (!fileSystem.status(unknownFolder).isDirectory())
    return TargetOrganizationResult{};

  context.setActivity("listing the files of " + unknownFolder);
  std::vector<std::string> files = supportedMediaFiles(unknownFolder);
  std::sort(files.begin(), files.end(),
            [](const std::string& a, const std::string& b) { return lessByUtf16CodeUnits(a, b); });

  TargetOrganizationResult result;
  const int64_t total = static_cast<int64_t>(files.size());
  for (int64_t i = 0; i < total; ++i) {
    const std::string& file = files[i];
    if (context.controlWordReceived()) {
      result.cancelled = true;
      return result;
    }
    context.sendProgress(
        OperationProgress{std::string(kPhaseOrganisingUnknownTargetFiles), i + 1, total, file});
    context.setActivity("reading the capture date of " + file);
    const std::optional<DateTime> captureDate = readCaptureDate(file);
    if (!captureDate)
      continue;
    context.setActivity("moving " + file + " into its date folder");
    const std::string destination =
        moveIntoDateFolder(fileSystem, file, targetPath, targetDateFolder(*captureDate));
    result.moves.push_back(TargetMove{file, destination});
  }
  return result;
}

void rollbackTargetMoves(FileSystem& fileSystem, const std::vector<TargetMove>& moves,
                         const std::string& targetPath) {
  for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
    try {
      // Only the file itself goes back; a folder or a dangling link that took its place stays.
      if (!fileSystem.status(move->destination).isFile())
        continue;
      if (isTaken(fileSystem, move->source))
        continue;  // never overwrite
      fileSystem.createDirectories(posix_path::dirname(move->source));
      if (fileSystem.renameNoReplace(move->destination, move->source) != RenameResult::renamed) {
        continue;
      }
      removeEmptyParents(fileSystem, posix_path::dirname(move->destination), targetPath);
    } catch (const FileSystemException&) {
      // This move stays as it is; the others are still undone.
    }
  }
}

void removeEmptyParents(FileSystem& fileSystem, const std::string& directory,
                        const std::string& root) {
  const std::string normalizedRoot = posix_path::normalize(root);
  std::string folder = posix_path::normalize(directory);
  while (folder != normalizedRoot && posix_path::isWithin(normalizedRoot, folder)) {
    if (fileSystem.linkStatus(folder).kind != FileKind::directory)
      return;
    if (!fileSystem.listDirectory(folder).empty())
      return;
    fileSystem.removeEmptyDirectory(folder);
    folder = posix_path::dirname(folder);
  }
}

}  // namespace velmarq
