#include "velmarq/library/target_organizer.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "velmarq/base/errors.h"
#include "velmarq/media/capture_date.h"
#include "velmarq/media/content_hash.h"
#include "velmarq/media/media_discovery.h"
#include "velmarq/plan/event_folders.h"
#include "velmarq/plan/library_names.h"
#include "velmarq/text/posix_path.h"
#include "velmarq/text/unicode_text.h"

namespace velmarq {

namespace {

// A rename that lost a race for its destination picks a new one; this bounds the retries.
constexpr int kMaxRenameAttempts = 100;

// Anything at all exists at `path`: a file, a folder or a link (also a dangling one).
bool isTaken(Env& env, const std::string& path) {
  return env.linkStatus(path).exists();
}

// Renames `from` to `to` without replacing a file there, once the rename is recorded in
// `journal`, which also hears of a placeholder the rename makes and of a refusal.
RenameResult renameAnnounced(Env& env, const std::string& from, const std::string& to,
                             RenameJournal* journal) {
  const RenameResult result =
      env.renameNoReplace(from, to, [journal](const std::string& placeholder) {
        if (journal != nullptr)
          journal->placeholderComing(placeholder);
      });
  if (result == RenameResult::destinationExists && journal != nullptr)
    journal->renameRefused(from, to);
  return result;
}

// Renames `from` to `to` without replacing a file there, in a folder made for it when missing,
// after recording the rename in `journal`.
RenameResult renameRecorded(Env& env, const std::string& from, const std::string& to,
                            RenameJournal* journal) {
  createDirectoriesSynced(env, posix_path::dirname(to));
  if (journal != nullptr)
    journal->renameStarting(from, to);
  return renameAnnounced(env, from, to, journal);
}

// Flushes both folders of a rename: on a file system without a journal a power cut could
// otherwise keep the removal of the old name and lose the new one.
void flushRenamed(Env& env, const std::string& from, const std::string& to) {
  const std::string folder = posix_path::dirname(to);
  env.syncDirectory(folder);
  const std::string oldFolder = posix_path::dirname(from);
  if (oldFolder != folder)
    env.syncDirectory(oldFolder);
}

// Renames `file` into its date folder, choosing the destination again when another program took
// the chosen name in the meantime. Answers where the file went; the folders are not flushed yet.
std::string renameIntoDateFolder(Env& env, const std::string& file, const std::string& targetPath,
                                 const std::string& dateFolder, RenameJournal* journal) {
  for (int attempt = 0; attempt < kMaxRenameAttempts; ++attempt) {
    const std::string destination = unknownTargetDestination(env, file, targetPath, dateFolder);
    if (renameRecorded(env, file, destination, journal) == RenameResult::renamed)
      return destination;
  }
  throw FileSystemException("No free destination name found", file);
}

// A file opened for reading that remembers the first read that failed. The capture-date rules
// pass over read failures as they do over files without a date; the organiser must tell the two
// apart.
class ReadFailureRecorder : public ReadableFile {
 public:
  explicit ReadFailureRecorder(ReadableFile& file) : file_(file) {}

  const FileStatus& status() const override { return file_.status(); }
  size_t read(char* buffer, size_t size) override {
    return recording([&] { return file_.read(buffer, size); });
  }
  size_t readAt(int64_t offset, char* buffer, size_t size) override {
    return recording([&] { return file_.readAt(offset, buffer, size); });
  }

  const std::optional<FileSystemException>& failure() const { return failure_; }

 private:
  template <typename Read>
  size_t recording(Read read) {
    try {
      return read();
    } catch (const FileSystemException& error) {
      if (!failure_)
        failure_ = error;
      throw;
    }
  }

  ReadableFile& file_;
  std::optional<FileSystemException> failure_;
};

// The capture date of `file`. A file that cannot be opened, or whose reads failed where no date
// was found, is named in `errors` ("<path>: <message>"): it may hold a date that a later check
// finds. A file that vanished meanwhile is passed over in silence.
std::optional<DateTime> readCaptureDateNamingFailures(Env& env, const std::string& file,
                                                      std::vector<std::string>& errors) {
  std::unique_ptr<ReadableFile> opened;
  try {
    opened = env.openForReading(file);
  } catch (const FileSystemException& error) {
    if (!hasVanished(error))
      errors.push_back(file + ": " + error.message());
    return std::nullopt;
  }
  ReadFailureRecorder recorder(*opened);
  std::optional<DateTime> captureDate = readCaptureDate(env, file, recorder);
  if (!captureDate && recorder.failure())
    errors.push_back(file + ": " + recorder.failure()->message());
  return captureDate;
}

// The supported media files below `folder` in path order. A folder that cannot be listed for
// another reason than having vanished is named in `errors`.
std::vector<std::string> filesToOrganize(Env& env, const std::string& folder,
                                         std::vector<std::string>& errors) {
  std::vector<std::string> files = supportedMediaFiles(
      env, folder, [&errors](const std::string& unlisted, const FileSystemException& error, bool) {
        nameListingFailure(unlisted, error, errors);
      });
  std::sort(files.begin(), files.end(),
            [](const std::string& a, const std::string& b) { return lessByUtf16CodeUnits(a, b); });
  return files;
}

// The rename back could not be recorded: the undoing stops before it, since a rename the journal
// does not know of would leave the index naming the file where it no longer is.
struct RecordFailed {};

// Undoes one organising move. Answers false when the file stays at its destination: its former
// place is taken, or a file-system error ended the undoing. A destination that is no longer a
// file (gone, or replaced by a folder or a link) has nothing to move back. Throws RecordFailed
// when the rename back could not be recorded.
bool moveBack(Env& env, const TargetMove& move, const std::string& targetPath,
              RenameJournal* journal) {
  try {
    // Only the file itself goes back; a folder or a dangling link that took its place stays.
    if (!env.status(move.destination).isFile())
      return true;
    if (isTaken(env, move.source))
      return false;  // never overwrite
    createDirectoriesSynced(env, posix_path::dirname(move.source));
  } catch (const FileSystemException&) {
    return false;
  }
  if (journal != nullptr) {
    try {
      journal->renameStarting(move.destination, move.source);
    } catch (const FileSystemException&) {
      throw RecordFailed{};
    }
  }
  try {
    if (renameAnnounced(env, move.destination, move.source, journal) != RenameResult::renamed)
      return false;
  } catch (const FileSystemException&) {
    return false;
  }
  try {
    flushRenamed(env, move.destination, move.source);
    removeEmptyParents(env, posix_path::dirname(move.destination), targetPath);
  } catch (const FileSystemException&) {
    // The file is back; a folder that could not be flushed, or an emptied date folder that could
    // not be removed, does not change that.
  }
  return true;
}

}  // namespace

std::string targetDateFolder(const DateTime& captureDate) {
  return captureDateFolder(captureDate, TargetDateFolderFormat::yearMonthDay);
}

std::string availableSequentialFile(Env& env, const std::string& wanted) {
  if (!isTaken(env, wanted))
    return wanted;
  const std::string folder = posix_path::dirname(wanted);
  const std::string name = posix_path::basename(wanted);
  for (int64_t n = 2;; ++n) {
    const std::string candidate = posix_path::join(folder, numberedName(name, n));
    if (!isTaken(env, candidate))
      return candidate;
  }
}

std::string unknownTargetDestination(Env& env, const std::string& file,
                                     const std::string& targetPath, const std::string& dateFolder) {
  const std::string name = posix_path::basename(file);
  const std::string candidate = posix_path::join({targetPath, dateFolder, name});
  if (!isTaken(env, candidate))
    return candidate;

  const std::string hash = sha256Path(env, file);
  // An occupant that is no file (a folder, a dangling link) never holds equal content.
  const bool sameContent = env.status(candidate).isFile() && sha256Path(env, candidate) == hash;
  if (sameContent) {
    return availableSequentialFile(
        env, posix_path::join({targetPath, kDuplicatesFolder, dateFolder, name}));
  }
  return availableSequentialFile(
      env, posix_path::join({targetPath, dateFolder, hashMarkedName(name, hash)}));
}

TargetOrganizationResult organizeUnknownTargetFiles(Env& env, const std::string& targetPath,
                                                    WorkerContext& context,
                                                    RenameJournal* journal) {
  TargetOrganizationResult result;
  organizeUnknownTargetFiles(env, targetPath, context, result, journal);
  return result;
}

void organizeUnknownTargetFiles(Env& env, const std::string& targetPath, WorkerContext& context,
                                TargetOrganizationResult& result, RenameJournal* journal) {
  const std::string unknownFolder = posix_path::join(targetPath, kUnknownFolder);
  context.setActivity("looking for the folder " + unknownFolder);
  if (!env.status(unknownFolder).isDirectory())
    return;

  context.setActivity("listing the files of " + unknownFolder);
  const std::vector<std::string> files = filesToOrganize(env, unknownFolder, result.errors);
  const int64_t total = static_cast<int64_t>(files.size());
  for (int64_t i = 0; i < total; ++i) {
    const std::string& file = files[i];
    if (context.controlWordReceived()) {
      result.cancelled = true;
      return;
    }
    context.sendProgress(
        OperationProgress{std::string(kPhaseOrganisingUnknownTargetFiles), i + 1, total, file});
    context.setActivity("reading the capture date of " + file);
    const std::optional<DateTime> captureDate =
        readCaptureDateNamingFailures(env, file, result.errors);
    if (!captureDate)
      continue;
    context.setActivity("moving " + file + " into its date folder");
    const std::string destination =
        renameIntoDateFolder(env, file, targetPath, targetDateFolder(*captureDate), journal);
    // The file is at its destination from here on, whatever the flush below does.
    result.moves.push_back(TargetMove{file, destination});
    flushRenamed(env, file, destination);
  }
}

std::vector<TargetMove> rollbackTargetMoves(Env& env, const std::vector<TargetMove>& moves,
                                            const std::string& targetPath, RenameJournal* journal) {
  std::vector<TargetMove> stayed;
  for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
    try {
      if (!moveBack(env, *move, targetPath, journal))
        stayed.push_back(*move);
    } catch (const RecordFailed&) {
      stayed.insert(stayed.end(), move, moves.rend());
      break;
    }
  }
  return stayed;
}

void removeEmptyParents(Env& env, const std::string& directory, const std::string& root) {
  const std::string normalizedRoot = posix_path::normalize(root);
  std::string folder = posix_path::normalize(directory);
  while (folder != normalizedRoot && posix_path::isWithin(normalizedRoot, folder)) {
    if (env.linkStatus(folder).kind != FileKind::directory)
      return;
    if (!env.listDirectory(folder, FolderLink::refuse).empty())
      return;
    env.removeEmptyDirectory(folder);
    folder = posix_path::dirname(folder);
  }
}

}  // namespace velmarq
