/*
 * Wraps another environment so tests can inject failures, observe calls and stop the process
 * mid-work. Every wrapped call, and every call on a file it opens, first goes through enter. Under
 * one mutex, enter counts and logs the call, may end the process or cut the power, picks the first
 * matching fault and copies the actions to run. It then runs those actions after the lock is
 * released. While a power cut is pending, notices of creation, file sync, folder sync and rename
 * go to a DurableState. Two rename strategies imitate file systems without a no-replace rename,
 * issuing their steps as separate counted calls.
 */
#include "support/fault_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include "velmarq/base/errors.h"
#include "velmarq/text/posix_path.h"

namespace velmarq::test {

namespace {

using Operation = FaultEnv::Operation;

// Gives the names used in the log and in injected error messages; "?" only for a value outside the
// enum.
const char* nameOf(Operation operation) {
  switch (operation) {
    case Operation::status:
      return "status";
    case Operation::linkStatus:
      return "linkStatus";
    case Operation::listDirectory:
      return "listDirectory";
    case Operation::openForReading:
      return "openForReading";
    case Operation::read:
      return "read";
    case Operation::openForWriting:
      return "openForWriting";
    case Operation::append:
      return "append";
    case Operation::setPermissions:
      return "setPermissions";
    case Operation::setTimes:
      return "setTimes";
    case Operation::syncFile:
      return "syncFile";
    case Operation::closeFile:
      return "closeFile";
    case Operation::createDirectories:
      return "createDirectories";
    case Operation::renameNoReplace:
      return "renameNoReplace";
    case Operation::rename:
      return "rename";
    case Operation::syncDirectory:
      return "syncDirectory";
    case Operation::removeFile:
      return "removeFile";
    case Operation::removeEmptyDirectory:
      return "removeEmptyDirectory";
    case Operation::removeRecursively:
      return "removeRecursively";
    case Operation::realPath:
      return "realPath";
    case Operation::tryLockFile:
      return "tryLockFile";
    case Operation::now:
      return "now";
  }
  return "?";
}

// Only the listed read-only operations answer false. Every other operation, including tryLockFile
// and createDirectories, counts as a change when countOnlyChanges is on.
bool mayChangeFiles(Operation operation) {
  switch (operation) {
    case Operation::status:
    case Operation::linkStatus:
    case Operation::listDirectory:
    case Operation::openForReading:
    case Operation::read:
    case Operation::realPath:
    case Operation::now:
      return false;
    default:
      return true;
  }
}

// The message names the operation, and the error number travels with the exception.
[[noreturn]] void raise(Operation operation, const std::string& path, int errorNumber) {
  throw FileSystemException(std::string("Injected ") + nameOf(operation) + " failure", path,
                            errorNumber);
}

class FaultReadableFile : public ReadableFile {
 public:
  // The status is taken once at open, already adjusted by withKeptPermissions, and served from
  // that copy afterwards.
  FaultReadableFile(FaultEnv& env, std::unique_ptr<ReadableFile> file, std::string path,
                    FileStatus status)
      : env_(env), file_(std::move(file)), path_(std::move(path)), status_(std::move(status)) {}

  const FileStatus& status() const override { return status_; }
  // read and readAt both count as Operation::read, so one fault or action covers both.
  size_t read(char* buffer, size_t size) override {
    env_.check(Operation::read, path_);
    return file_->read(buffer, size);
  }
  size_t readAt(int64_t offset, char* buffer, size_t size) override {
    env_.check(Operation::read, path_);
    return file_->readAt(offset, buffer, size);
  }

 private:
  FaultEnv& env_;
  std::unique_ptr<ReadableFile> file_;
  std::string path_;
  FileStatus status_;
};

class FaultWritableFile : public WritableFile {
 public:
  FaultWritableFile(FaultEnv& env, std::unique_ptr<WritableFile> file, std::string path,
                    bool corrupt)
      : env_(env), file_(std::move(file)), path_(std::move(path)), corrupt_(corrupt) {}

  // On a fault, half the data is still written before the throw: of 10 bytes, the first 5 land.
  void append(std::string_view data) override {
    if (const std::optional<int> error = env_.enter(Operation::append, path_)) {
      file_->append(data.substr(0, data.size() / 2));
      raise(Operation::append, path_, *error);
    }
    // XOR with a nonzero mask always changes the first byte. The flag is cleared so only the first
    // non-empty append is altered; empty appends leave it pending.
    if (corrupt_ && !data.empty()) {
      std::string changed(data);
      changed[0] = static_cast<char>(changed[0] ^ 0xA5);
      corrupt_ = false;
      file_->append(changed);
      return;
    }
    file_->append(data);
  }
  void setPermissions(uint32_t permissions) override {
    // The call is counted and faultable first; only then does fatLike refuse it with ENOSYS.
    env_.check(Operation::setPermissions, path_);
    if (!env_.keepsPermissions())
      raise(Operation::setPermissions, path_, ENOSYS);
    file_->setPermissions(permissions);
  }
  void setTimes(const FileTime& accessTime, const FileTime& modificationTime) override {
    env_.check(Operation::setTimes, path_);
    file_->setTimes(accessTime, modificationTime);
  }
  void sync() override {
    env_.check(Operation::syncFile, path_);
    file_->sync();
    // Recorded only after the real sync returns, so a faulted or failing sync leaves the last
    // flushed content in place.
    env_.fileFlushed(path_);
  }
  void close() override {
    env_.check(Operation::closeFile, path_);
    file_->close();
  }

 private:
  FaultEnv& env_;
  std::unique_ptr<WritableFile> file_;
  std::string path_;
  bool corrupt_;
};

}  // namespace

void FaultEnv::failOn(Operation operation, std::string pathPart, int errorNumber) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Neither whole-path nor once, so it matches any path containing pathPart, for every later call.
  faults_[operation].push_back(Fault{std::move(pathPart), errorNumber, false, false});
}

void FaultEnv::failOnce(Operation operation, std::string path, int errorNumber) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_[operation].push_back(Fault{std::move(path), errorNumber, true, true});
}

void FaultEnv::failOnPath(Operation operation, std::string path, int errorNumber) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_[operation].push_back(Fault{std::move(path), errorNumber, true, false});
}

// An empty pathPart is found in every path, so failOn's default matches all calls, including now's
// empty path.
bool FaultEnv::Fault::appliesTo(const std::string& path) const {
  return wholePath ? path == pathPart : path.find(pathPart) != std::string::npos;
}

void FaultEnv::beforeEach(Operation operation, std::function<void(const std::string&)> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  actions_[operation].push_back(std::move(action));
}

void FaultEnv::corruptNewFiles() {
  std::lock_guard<std::mutex> lock(mutex_);
  corruptNewFiles_ = true;
}

void FaultEnv::exitAtCall(int64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  exitAtCall_ = n;
}

void FaultEnv::setNow(DateTime time) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ = time;
}

std::vector<std::string> FaultEnv::calls(Operation operation) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = calls_.find(operation);
  return found == calls_.end() ? std::vector<std::string>{} : found->second;
}

std::vector<std::string> FaultEnv::log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

int64_t FaultEnv::callCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return callCount_;
}

// Returns the error number without throwing, so append can write its half before raising.
std::optional<int> FaultEnv::enter(Operation operation, const std::string& path) {
  std::vector<std::function<void(const std::string&)>> actions;
  std::optional<int> error;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++callCount_;
    if (!countOnlyChanges_ || mayChangeFiles(operation)) {
      ++countedCalls_;
      // countedCalls_ is incremented before the comparison, so the default exitAtCall_ of 0 never
      // matches.
      if (countedCalls_ == exitAtCall_)
        ::_exit(kExitStatus);
      // The rewrite runs under the mutex, so no other call can record or send notices while it
      // happens.
      if (countedCalls_ == powerCutAtCall_ && durable_) {
        // With removalsOnly, a cut due on the call right after a completed rename moves to the
        // next counted call. It keeps moving while each preceding counted call was a completed
        // rename.
        if (survival_ == PowerCutSurvival::removalsOnly && lastCallRenamed_) {
          ++powerCutAtCall_;
        } else {
          durable_->cutPower(survival_);
          ::_exit(kExitStatus);
        }
      }
      // Reset on every counted call; renamed() sets it again only once this call's rename
      // succeeds. The flag therefore tells whether the previous counted call was a finished
      // rename.
      lastCallRenamed_ = false;
    }
    calls_[operation].push_back(path);
    log_.push_back(std::string(nameOf(operation)) + " " + path);
    // Copied so the actions can run after the lock is released.
    actions = actions_[operation];
    std::vector<Fault>& faults = faults_[operation];
    // The first matching fault in the order added wins. A once fault is erased, and the loop ends
    // at once.
    for (auto fault = faults.begin(); fault != faults.end(); ++fault) {
      if (fault->appliesTo(path)) {
        error = fault->errorNumber;
        if (fault->once)
          faults.erase(fault);
        break;
      }
    }
  }
  // Run outside the lock because std::mutex is not recursive, so an action may call back into this
  // environment. The call is already logged and its fault already chosen before the action's own
  // calls.
  for (const auto& action : actions)
    action(path);
  return error;
}

void FaultEnv::check(Operation operation, const std::string& path) {
  if (const std::optional<int> error = enter(operation, path))
    raise(operation, path, *error);
}

FileStatus FaultEnv::status(const std::string& path) {
  check(Operation::status, path);
  return withKeptPermissions(EnvWrapper::status(path));
}

FileStatus FaultEnv::linkStatus(const std::string& path) {
  check(Operation::linkStatus, path);
  return withKeptPermissions(EnvWrapper::linkStatus(path));
}

std::vector<DirectoryEntry> FaultEnv::listDirectory(const std::string& path,
                                                    FolderLink folderLink) {
  check(Operation::listDirectory, path);
  return EnvWrapper::listDirectory(path, folderLink);
}

std::unique_ptr<ReadableFile> FaultEnv::openForReading(const std::string& path) {
  check(Operation::openForReading, path);
  std::unique_ptr<ReadableFile> file = EnvWrapper::openForReading(path);
  FileStatus status = withKeptPermissions(file->status());
  return std::make_unique<FaultReadableFile>(*this, std::move(file), path, std::move(status));
}

std::unique_ptr<WritableFile> FaultEnv::openForWriting(const std::string& path, WriteMode mode,
                                                       uint32_t permissions) {
  check(Operation::openForWriting, path);
  bool corrupt = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only files opened with createNew are corrupted.
    corrupt = corruptNewFiles_ && mode == WriteMode::createNew;
  }
  // The unwrapped linkStatus is neither counted, logged nor faultable. Only a path that did not
  // exist before is reported as new, so reopening a file keeps its number and flushed content.
  const bool existed = EnvWrapper::linkStatus(path).exists();
  std::unique_ptr<WritableFile> file = EnvWrapper::openForWriting(path, mode, permissions);
  if (!existed)
    created({path});
  return std::make_unique<FaultWritableFile>(*this, std::move(file), path, corrupt);
}

void FaultEnv::createDirectories(const std::string& path) {
  check(Operation::createDirectories, path);
  std::vector<std::string> missing;
  // For /r/a/b with only /r present, the loop gathers /r/a/b, then /r/a, and stops at /r. A
  // dirname equal to its input ends the walk at the top. The folders are then reported outermost
  // first.
  for (std::string folder = path; !EnvWrapper::linkStatus(folder).exists();) {
    missing.push_back(folder);
    const std::string parent = posix_path::dirname(folder);
    if (parent == folder)
      break;
    folder = parent;
  }
  EnvWrapper::createDirectories(path);
  created({missing.rbegin(), missing.rend()});
}

RenameResult FaultEnv::renameNoReplace(const std::string& from, const std::string& to,
                                       const PlaceholderComing& placeholderComing) {
  check(Operation::renameNoReplace, from);
  // Replaced by every case of the switch; a result is marked as a rename only when it is renamed.
  RenameResult result = RenameResult::destinationExists;
  switch (fileSystem()) {
    case FileSystem::native:
      result = EnvWrapper::renameNoReplace(from, to, placeholderComing);
      break;
    case FileSystem::linksOnly:
      result = renameByLink(from, to);
      break;
    case FileSystem::fatLike:
      result = renameOverPlaceholder(from, to, placeholderComing);
      break;
  }
  if (result == RenameResult::renamed)
    renamed();
  return result;
}

void FaultEnv::rename(const std::string& from, const std::string& to) {
  check(Operation::rename, from);
  EnvWrapper::rename(from, to);
  renamed();
}

void FaultEnv::syncDirectory(const std::string& path) {
  check(Operation::syncDirectory, path);
  EnvWrapper::syncDirectory(path);
  // Recorded only after the real sync succeeds, so the folder's current entries become its flushed
  // ones.
  folderFlushed(path);
}

void FaultEnv::removeFile(const std::string& path) {
  check(Operation::removeFile, path);
  EnvWrapper::removeFile(path);
}

void FaultEnv::removeEmptyDirectory(const std::string& path) {
  check(Operation::removeEmptyDirectory, path);
  EnvWrapper::removeEmptyDirectory(path);
}

void FaultEnv::removeRecursively(const std::string& path) {
  check(Operation::removeRecursively, path);
  EnvWrapper::removeRecursively(path);
}

std::string FaultEnv::realPath(const std::string& path) {
  check(Operation::realPath, path);
  return EnvWrapper::realPath(path);
}

std::unique_ptr<FileLock> FaultEnv::tryLockFile(const std::string& path) {
  check(Operation::tryLockFile, path);
  // A lock file that the lock call creates is reported as new, as openForWriting does.
  const bool existed = EnvWrapper::linkStatus(path).exists();
  std::unique_ptr<FileLock> lock = EnvWrapper::tryLockFile(path);
  if (!existed)
    created({path});
  return lock;
}

DateTime FaultEnv::now() {
  // Counted and faultable like any call; a fault with an empty or default path part applies to it.
  check(Operation::now, "");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (now_)
      return *now_;
  }
  return EnvWrapper::now();
}

// ---- File-system kinds and power cuts ----------------------------------------------------------

void FaultEnv::behaveLike(FileSystem fileSystem) {
  std::lock_guard<std::mutex> lock(mutex_);
  fileSystem_ = fileSystem;
}

void FaultEnv::cutPowerAtCall(int64_t n, const std::string& root, PowerCutSurvival survival) {
  // The DurableState walks and records the tree in its constructor, before the lock is taken. A
  // later call replaces any pending cut.
  auto durable = std::make_unique<DurableState>(root);
  std::lock_guard<std::mutex> lock(mutex_);
  durable_ = std::move(durable);
  powerCutAtCall_ = n;
  survival_ = survival;
}

void FaultEnv::cutPowerNow() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Rewrites the tree but keeps durable_, so later calls still send notices and a scheduled cut
  // can still fire.
  if (durable_)
    durable_->cutPower(survival_);
}

void FaultEnv::countOnlyChanges() {
  std::lock_guard<std::mutex> lock(mutex_);
  countOnlyChanges_ = true;
}

FaultEnv::FileSystem FaultEnv::fileSystem() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fileSystem_;
}

bool FaultEnv::keepsPermissions() const {
  return fileSystem() != FileSystem::fatLike;
}

FileStatus FaultEnv::withKeptPermissions(FileStatus status) const {
  // Only regular files read back as 0777; folders keep their bits.
  if (status.isFile() && !keepsPermissions())
    status.permissions = 0777;
  return status;
}

void FaultEnv::created(const std::vector<std::string>& paths) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (durable_) {
    for (const std::string& path : paths)
      durable_->created(path);
  }
}

void FaultEnv::fileFlushed(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (durable_)
    durable_->fileFlushed(path);
}

void FaultEnv::renamed() {
  std::lock_guard<std::mutex> lock(mutex_);
  lastCallRenamed_ = true;
}

void FaultEnv::folderFlushed(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (durable_)
    durable_->folderFlushed(path);
}

// The link is the call renameNoReplace already entered; the removal of the old name is a call of
// its own, so that a process can stop between the two.
RenameResult FaultEnv::renameByLink(const std::string& from, const std::string& to) {
  // ::link is called directly, so this step is the renameNoReplace call already counted. Its
  // EEXIST gives the no-replace behaviour.
  if (::link(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    if (error == EEXIST)
      return RenameResult::destinationExists;
    throw FileSystemException("Cannot rename file to '" + to + "'", from, error);
  }
  try {
    // The removal goes through this environment, so it is counted, logged and faultable; a stop at
    // it leaves both names. If it fails, the new name is removed with the unwrapped call, leaving
    // only the old one, and the error is rethrown.
    removeFile(from);
  } catch (const FileSystemException&) {
    EnvWrapper::removeFile(to);
    throw;
  }
  return RenameResult::renamed;
}

RenameResult FaultEnv::renameOverPlaceholder(const std::string& from, const std::string& to,
                                             const PlaceholderComing& placeholderComing) {
  // Counted as a linkStatus call through this environment.
  if (linkStatus(to).exists())
    return RenameResult::destinationExists;
  // The caller hears of the placeholder before it is made.
  if (placeholderComing)
    placeholderComing(to);
  try {
    // The bits asked for do not matter: the file system keeps none.
    openForWriting(to, WriteMode::createNew, 0644)->close();
  } catch (const FileSystemException& error) {
    // EEXIST means the name was taken between the look and the create; nothing was made, so no
    // cleanup is needed.
    if (error.osErrorCode() == EEXIST)
      return RenameResult::destinationExists;
    throw;
  }
  try {
    // Counted as a rename; it replaces the placeholder and marks the rename, and renameNoReplace
    // marks it again.
    rename(from, to);
  } catch (const FileSystemException& error) {
    removePlaceholderAndThrow(to, error);
  }
  return RenameResult::renamed;
}

// The placeholder of a failed rename goes through the counted and faultable removeFile, so that a
// test can make it stay, as a failing drive may.
void FaultEnv::removePlaceholderAndThrow(const std::string& to,
                                         const FileSystemException& failure) {
  try {
    removeFile(to);
  } catch (const FileSystemException& removal) {
    // When the removal fails and hasVanished(removal) does not hold, the placeholder stays.
    // RenamePlaceholderLeft then carries the rename's message, path and error code (EIO when it
    // had none), plus the placeholder's path.
    if (!hasVanished(removal))
      throw RenamePlaceholderLeft(
          failure.message() + ", and the empty placeholder there cannot be deleted", failure.path(),
          failure.osErrorCode().value_or(EIO), to);
  }
  // Reached when the placeholder was removed or has vanished.
  throw failure;
}

}  // namespace velmarq::test
