#ifndef VELMARQ_TESTS_SUPPORT_FAULT_ENV_H_
#define VELMARQ_TESTS_SUPPORT_FAULT_ENV_H_

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velmarq/env/env.h"

namespace velmarq::test {

// The real environment with faults on demand: any call can be made to fail (for paths that
// contain a given text), an action can run just before a call (for example to create a file in
// the middle of a move), every call is counted and logged, the process can be stopped at the
// n-th call, and the clock can be pinned. Calls on the files it opens count as calls of their
// own. Safe for use by several threads.
//
//   FaultEnv env;
//   env.failOn(FaultEnv::Operation::renameNoReplace);
class FaultEnv : public EnvWrapper {
 public:
  enum class Operation {
    status,
    linkStatus,
    listDirectory,
    openForReading,
    read,  // read and readAt of an open file
    openForWriting,
    append,
    setPermissions,
    setTimes,
    syncFile,
    closeFile,
    createDirectories,
    renameNoReplace,
    rename,
    syncDirectory,
    removeFile,
    removeEmptyDirectory,
    removeRecursively,
    realPath,
    tryLockFile,
    now,
  };

  // The exit status of a process stopped by exitAtCall.
  static constexpr int kExitStatus = 77;

  // Wraps `target`, by default the operating system's environment.
  explicit FaultEnv(Env& target = defaultEnv()) : EnvWrapper(target) {}

  // Every later call of `operation` whose (first) path contains `pathPart` throws a
  // FileSystemException with `errorNumber`. A failing append first writes half of its data, as a
  // write that runs out of space does.
  void failOn(Operation operation, std::string pathPart = "", int errorNumber = EIO);
  // Runs `action` with the (first) path before every later call of `operation`.
  void beforeEach(Operation operation, std::function<void(const std::string&)> action);
  // Makes every file opened later with WriteMode::createNew differ from what is written to it
  // in its first byte.
  void corruptNewFiles();
  // Ends the process with _exit(kExitStatus) right before the n-th call (counted from 1 over
  // all operations, this one's included) is carried out.
  void exitAtCall(int64_t n);
  // From now on now() answers `time`.
  void setNow(DateTime time);

  // The (first) paths of the calls of `operation` so far, in order.
  std::vector<std::string> calls(Operation operation) const;
  // Every call so far, in order, as the operation's name, a blank and the (first) path.
  std::vector<std::string> log() const;
  // The number of calls so far.
  int64_t callCount() const;

  FileStatus status(const std::string& path) override;
  FileStatus linkStatus(const std::string& path) override;
  std::vector<DirectoryEntry> listDirectory(const std::string& path,
                                            FolderLink folderLink) override;
  std::unique_ptr<ReadableFile> openForReading(const std::string& path) override;
  std::unique_ptr<WritableFile> openForWriting(const std::string& path, WriteMode mode,
                                               uint32_t permissions) override;
  void createDirectories(const std::string& path) override;
  RenameResult renameNoReplace(const std::string& from, const std::string& to) override;
  void rename(const std::string& from, const std::string& to) override;
  void syncDirectory(const std::string& path) override;
  void removeFile(const std::string& path) override;
  void removeEmptyDirectory(const std::string& path) override;
  void removeRecursively(const std::string& path) override;
  std::string realPath(const std::string& path) override;
  std::unique_ptr<FileLock> tryLockFile(const std::string& path) override;
  DateTime now() override;

  // Records a call, runs the actions, stops the process when asked to, and answers the error
  // number of the fault that applies, if any. Used by the files this environment opens.
  std::optional<int> enter(Operation operation, const std::string& path);
  // enter(), throwing the fault that applies.
  void check(Operation operation, const std::string& path);

 private:
  struct Fault {
    std::string pathPart;
    int errorNumber;
  };

  mutable std::mutex mutex_;
  std::map<Operation, std::vector<Fault>> faults_;
  std::map<Operation, std::vector<std::function<void(const std::string&)>>> actions_;
  std::map<Operation, std::vector<std::string>> calls_;
  std::vector<std::string> log_;
  int64_t callCount_ = 0;
  int64_t exitAtCall_ = 0;  // 0: never
  bool corruptNewFiles_ = false;
  std::optional<DateTime> now_;
};

}  // namespace velmarq::test

#endif  // VELMARQ_TESTS_SUPPORT_FAULT_ENV_H_
