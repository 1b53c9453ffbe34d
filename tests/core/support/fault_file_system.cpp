/*
 * Wraps each PosixFileSystem operation so that a test can record it, run hooks just before it and
 * make it fail. Every override goes through enter. enter appends the (first) path to calls_ and
 * log_ and runs that operation's actions in registration order. It then returns the first
 * registered fault whose pathPart occurs in the path. check turns that fault into a
 * FileSystemException through raise; with no fault, the real call runs. copyFile handles faults
 * itself: it leaves a half-written target before throwing, and with corruptCopies_ set it
 * overwrites the finished copy's first byte.
 */
#include "support/fault_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "velmarq/errors.h"

namespace velmarq::test {

namespace {

// Supplies the text for log_ entries and for the injected exception's message.
const char* nameOf(FaultFileSystem::Operation operation) {
  using Operation = FaultFileSystem::Operation;
  switch (operation) {
    case Operation::status:
      return "status";
    case Operation::linkStatus:
      return "linkStatus";
    case Operation::listDirectory:
      return "listDirectory";
    case Operation::createDirectories:
      return "createDirectories";
    case Operation::copyFile:
      return "copyFile";
    case Operation::writeFile:
      return "writeFile";
    case Operation::readFile:
      return "readFile";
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
  }
  // Reached only for a value that matches no enumerator, since every case above returns.
  return "?";
}

// Writes the first half of `from` to the new file `to`, as a copy does before the disk fills.
void writeHalfCopy(const std::string& from, const std::string& to) {
  // Reads through a separate PosixFileSystem rather than this wrapper, so this read is neither
  // logged nor subject to readFile faults or actions.
  PosixFileSystem real;
  const std::string content = real.readFile(from);
  // O_EXCL makes open fail if `to` already exists; then nothing is written and the existing file
  // is left as it was.
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    // Integer division: a 7-byte source gives 3 bytes, and an empty source leaves an empty new
    // file.
    const ssize_t written = ::write(fd, content.data(), content.size() / 2);
    (void)written;
    ::close(fd);
  }
}

}  // namespace

// Faults accumulate per operation and are never removed; enter takes the first registered one that
// matches, so an earlier fault covering more paths hides later ones with other error numbers.
void FaultFileSystem::failOn(Operation operation, std::string pathPart, int errorNumber) {
  faults_[operation].push_back(Fault{std::move(pathPart), errorNumber});
}

// Actions accumulate in registration order and all of them run on every later call of the
// operation.
void FaultFileSystem::beforeEach(Operation operation,
                                 std::function<void(const std::string&)> action) {
  actions_[operation].push_back(std::move(action));
}

const FaultFileSystem::Fault* FaultFileSystem::enter(Operation operation, const std::string& path) {
  calls_[operation].push_back(path);
  log_.push_back(std::string(nameOf(operation)) + " " + path);
  // Actions run before faults are matched, so a hook also fires on a call that then fails.
  for (const auto& action : actions_[operation]) {
    action(path);
  }
  for (const Fault& fault : faults_[operation]) {
    // Matching is by substring: pathPart "photos" matches both /a/photos/x.jpg and
    // /a/photos-old/y.jpg.
    if (path.find(fault.pathPart) != std::string::npos) {
      // The pointer refers into faults_[operation], so it stays usable only while no fault is
      // added to that operation.
      return &fault;
    }
  }
  return nullptr;
}

// Being [[noreturn]], it lets callers skip any return after it; the path and the fault's error
// number go into the exception as separate arguments.
void FaultFileSystem::raise(Operation operation, const std::string& path, const Fault& fault) {
  throw FileSystemException(std::string("Injected ") + nameOf(operation) + " failure", path,
                            fault.errorNumber);
}

void FaultFileSystem::check(Operation operation, const std::string& path) {
  if (const Fault* fault = enter(operation, path)) {
    raise(operation, path, *fault);
  }
}

FileStatus FaultFileSystem::status(const std::string& path) {
  // Each override checks its path before delegating, so an injected fault throws before the real
  // operation touches the disk.
  check(Operation::status, path);
  return PosixFileSystem::status(path);
}

FileStatus FaultFileSystem::linkStatus(const std::string& path) {
  check(Operation::linkStatus, path);
  return PosixFileSystem::linkStatus(path);
}

std::vector<DirectoryEntry> FaultFileSystem::listDirectory(const std::string& path) {
  check(Operation::listDirectory, path);
  return PosixFileSystem::listDirectory(path);
}

void FaultFileSystem::createDirectories(const std::string& path) {
  check(Operation::createDirectories, path);
  PosixFileSystem::createDirectories(path);
}

void FaultFileSystem::copyFile(const std::string& from, const std::string& to) {
  // Calls enter rather than check so that it can write the partial target between finding the
  // fault and throwing; matching uses `from`.
  if (const Fault* fault = enter(Operation::copyFile, from)) {
    writeHalfCopy(from, to);
    raise(Operation::copyFile, from, *fault);
  }
  PosixFileSystem::copyFile(from, to);
  // The file is opened without truncation, so the write replaces byte 0 and keeps the length; an
  // empty copy grows to one byte.
  if (corruptCopies_) {
    const int fd = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      const ssize_t written = ::write(fd, "\xA5", 1);
      (void)written;
      ::close(fd);
    }
  }
}

void FaultFileSystem::writeFile(const std::string& path, const std::string& content) {
  check(Operation::writeFile, path);
  PosixFileSystem::writeFile(path, content);
}

std::string FaultFileSystem::readFile(const std::string& path) {
  check(Operation::readFile, path);
  return PosixFileSystem::readFile(path);
}

RenameResult FaultFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  // Only `from` is recorded and matched, so a fault cannot single out a rename by its destination.
  check(Operation::renameNoReplace, from);
  return PosixFileSystem::renameNoReplace(from, to);
}

void FaultFileSystem::rename(const std::string& from, const std::string& to) {
  check(Operation::rename, from);
  PosixFileSystem::rename(from, to);
}

void FaultFileSystem::syncDirectory(const std::string& path) {
  check(Operation::syncDirectory, path);
  PosixFileSystem::syncDirectory(path);
}

void FaultFileSystem::removeFile(const std::string& path) {
  check(Operation::removeFile, path);
  PosixFileSystem::removeFile(path);
}

void FaultFileSystem::removeEmptyDirectory(const std::string& path) {
  check(Operation::removeEmptyDirectory, path);
  PosixFileSystem::removeEmptyDirectory(path);
}

void FaultFileSystem::removeRecursively(const std::string& path) {
  check(Operation::removeRecursively, path);
  PosixFileSystem::removeRecursively(path);
}

}  // namespace velmarq::test
