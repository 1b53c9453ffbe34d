#ifndef VELMARQ_TESTS_SUPPORT_FAULT_FILE_SYSTEM_H_
#define VELMARQ_TESTS_SUPPORT_FAULT_FILE_SYSTEM_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "velmarq/file_system.h"

namespace velmarq::test {

// The real file system with faults on demand: any operation can be made to fail (for paths that
// contain a given text), and an action can run just before an operation, for example to create
// a file in the middle of a move.
//
//   FaultFileSystem fileSystem;
//   fileSystem.failOn(FaultFileSystem::Operation::renameNoReplace);
class FaultFileSystem : public PosixFileSystem {
 public:
  enum class Operation {
    status,
    linkStatus,
    listDirectory,
    createDirectories,
    copyFile,
    writeFile,
    readFile,
    renameNoReplace,
    rename,
    syncDirectory,
    removeFile,
    removeEmptyDirectory,
    removeRecursively,
  };

  // Every later call of `operation` whose (first) path contains `pathPart` throws a
  // FileSystemException with `errorNumber`. A failing copy first writes half of the content to
  // the new file, as a copy that runs out of space does.
  void failOn(Operation operation, std::string pathPart = "", int errorNumber = EIO);
  // Runs `action` with the (first) path before every later call of `operation`.
  void beforeEach(Operation operation, std::function<void(const std::string&)> action);
  // Makes every later copy differ from its source in its first byte.
  void corruptCopies() { corruptCopies_ = true; }

  // The (first) paths of the calls of `operation` so far, in order.
  const std::vector<std::string>& calls(Operation operation) { return calls_[operation]; }
  // Every call so far, in order, as the operation's name, a blank and the (first) path.
  const std::vector<std::string>& log() const { return log_; }

  FileStatus status(const std::string& path) override;
  FileStatus linkStatus(const std::string& path) override;
  std::vector<DirectoryEntry> listDirectory(const std::string& path) override;
  void createDirectories(const std::string& path) override;
  void copyFile(const std::string& from, const std::string& to) override;
  void writeFile(const std::string& path, const std::string& content) override;
  std::string readFile(const std::string& path) override;
  RenameResult renameNoReplace(const std::string& from, const std::string& to) override;
  void rename(const std::string& from, const std::string& to) override;
  void syncDirectory(const std::string& path) override;
  void removeFile(const std::string& path) override;
  void removeEmptyDirectory(const std::string& path) override;
  void removeRecursively(const std::string& path) override;

 private:
  struct Fault {
    std::string pathPart;
    int errorNumber;
  };

  // Records the call, runs the actions and returns the fault that applies, if any.
  const Fault* enter(Operation operation, const std::string& path);
  // Throws the fault that applies to this call, if any.
  void check(Operation operation, const std::string& path);
  [[noreturn]] static void raise(Operation operation, const std::string& path, const Fault& fault);

  std::map<Operation, std::vector<Fault>> faults_;
  std::map<Operation, std::vector<std::function<void(const std::string&)>>> actions_;
  std::map<Operation, std::vector<std::string>> calls_;
  std::vector<std::string> log_;
  bool corruptCopies_ = false;
};

}  // namespace velmarq::test

#endif  // VELMARQ_TESTS_SUPPORT_FAULT_FILE_SYSTEM_H_
