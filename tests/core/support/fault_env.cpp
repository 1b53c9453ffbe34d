#include "support/fault_env.h"

#include <unistd.h>

#include "velmarq/base/errors.h"

namespace velmarq::test {

namespace {

using Operation = FaultEnv::Operation;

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

[[noreturn]] void raise(Operation operation, const std::string& path, int errorNumber) {
  throw FileSystemException(std::string("Injected ") + nameOf(operation) + " failure", path,
                            errorNumber);
}

class FaultReadableFile : public ReadableFile {
 public:
  FaultReadableFile(FaultEnv& env, std::unique_ptr<ReadableFile> file, std::string path)
      : env_(env), file_(std::move(file)), path_(std::move(path)) {}

  const FileStatus& status() const override { return file_->status(); }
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
};

class FaultWritableFile : public WritableFile {
 public:
  FaultWritableFile(FaultEnv& env, std::unique_ptr<WritableFile> file, std::string path,
                    bool corrupt)
      : env_(env), file_(std::move(file)), path_(std::move(path)), corrupt_(corrupt) {}

  void append(std::string_view data) override {
    if (const std::optional<int> error = env_.enter(Operation::append, path_)) {
      file_->append(data.substr(0, data.size() / 2));
      raise(Operation::append, path_, *error);
    }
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
    env_.check(Operation::setPermissions, path_);
    file_->setPermissions(permissions);
  }
  void setTimes(const FileTime& accessTime, const FileTime& modificationTime) override {
    env_.check(Operation::setTimes, path_);
    file_->setTimes(accessTime, modificationTime);
  }
  void sync() override {
    env_.check(Operation::syncFile, path_);
    file_->sync();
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
  faults_[operation].push_back(Fault{std::move(pathPart), errorNumber});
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

std::optional<int> FaultEnv::enter(Operation operation, const std::string& path) {
  std::vector<std::function<void(const std::string&)>> actions;
  std::optional<int> error;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++callCount_;
    if (callCount_ == exitAtCall_)
      ::_exit(kExitStatus);
    calls_[operation].push_back(path);
    log_.push_back(std::string(nameOf(operation)) + " " + path);
    actions = actions_[operation];
    for (const Fault& fault : faults_[operation]) {
      if (path.find(fault.pathPart) != std::string::npos) {
        error = fault.errorNumber;
        break;
      }
    }
  }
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
  return EnvWrapper::status(path);
}

FileStatus FaultEnv::linkStatus(const std::string& path) {
  check(Operation::linkStatus, path);
  return EnvWrapper::linkStatus(path);
}

std::vector<DirectoryEntry> FaultEnv::listDirectory(const std::string& path,
                                                    FolderLink folderLink) {
  check(Operation::listDirectory, path);
  return EnvWrapper::listDirectory(path, folderLink);
}

std::unique_ptr<ReadableFile> FaultEnv::openForReading(const std::string& path) {
  check(Operation::openForReading, path);
  return std::make_unique<FaultReadableFile>(*this, EnvWrapper::openForReading(path), path);
}

std::unique_ptr<WritableFile> FaultEnv::openForWriting(const std::string& path, WriteMode mode,
                                                       uint32_t permissions) {
  check(Operation::openForWriting, path);
  bool corrupt = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    corrupt = corruptNewFiles_ && mode == WriteMode::createNew;
  }
  return std::make_unique<FaultWritableFile>(
      *this, EnvWrapper::openForWriting(path, mode, permissions), path, corrupt);
}

void FaultEnv::createDirectories(const std::string& path) {
  check(Operation::createDirectories, path);
  EnvWrapper::createDirectories(path);
}

RenameResult FaultEnv::renameNoReplace(const std::string& from, const std::string& to) {
  check(Operation::renameNoReplace, from);
  return EnvWrapper::renameNoReplace(from, to);
}

void FaultEnv::rename(const std::string& from, const std::string& to) {
  check(Operation::rename, from);
  EnvWrapper::rename(from, to);
}

void FaultEnv::syncDirectory(const std::string& path) {
  check(Operation::syncDirectory, path);
  EnvWrapper::syncDirectory(path);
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
  return EnvWrapper::tryLockFile(path);
}

DateTime FaultEnv::now() {
  check(Operation::now, "");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (now_)
      return *now_;
  }
  return EnvWrapper::now();
}

}  // namespace velmarq::test
