#ifndef VELMARQ_TESTS_SUPPORT_FAULT_ENV_H_
#define VELMARQ_TESTS_SUPPORT_FAULT_ENV_H_

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/durable_state.h"
#include "velmarq/base/errors.h"
#include "velmarq/env/env.h"

namespace velmarq::test {

// The real environment with faults on demand: any call can be made to fail (for paths that
// contain a given text), an action can run just before a call (for example to create a file in
// the middle of a move), every call is counted and logged, the process can be stopped at the
// n-th call, and the clock can be pinned. Calls on the files it opens count as calls of their
// own. It can also behave like a file system without no-replace renames (and without hard links or
// permission bits, as FAT and exFAT), and cut the power at the n-th call. Safe for use by several
// threads.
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

  // How renameNoReplace and the permission bits behave.
  enum class FileSystem {
    native,  // as in the wrapped environment
    // No no-replace rename, but hard links: a link to the new name (the call renameNoReplace),
    // then the old name removed (a call removeFile), as on some network shares.
    linksOnly,
    // Neither, as FAT and exFAT: the new name looked at (a call linkStatus), an empty placeholder
    // made exclusively there (a call openForWriting), then a plain rename over it (a call rename);
    // when the rename fails, the placeholder is removed again (a call removeFile, whose own failure
    // leaves it there and throws RenamePlaceholderLeft). No permission bits are kept: every file
    // reads back with 0777, and setPermissions is refused with ENOSYS.
    fatLike,
  };

  // The exit status of a process stopped by exitAtCall or cutPowerAtCall.
  static constexpr int kExitStatus = 77;

  // Wraps `target`, by default the operating system's environment.
  explicit FaultEnv(Env& target = defaultEnv()) : EnvWrapper(target) {}

  // Every later call of `operation` whose (first) path contains `pathPart` throws a
  // FileSystemException with `errorNumber`. A failing append first writes half of its data, as a
  // write that runs out of space does.
  void failOn(Operation operation, std::string pathPart = "", int errorNumber = EIO);
  // As failOn, for the calls whose (first) path is exactly `path` (not a longer path that holds
  // it, such as the name of a temporary copy beside its destination).
  void failOnPath(Operation operation, std::string path, int errorNumber = EIO);
  // As failOnPath, for the next such call only (a write that runs out of space once, say).
  void failOnce(Operation operation, std::string path, int errorNumber = EIO);
  // Runs `action` with the (first) path before every later call of `operation`.
  void beforeEach(Operation operation, std::function<void(const std::string&)> action);
  // Makes every file opened later with WriteMode::createNew differ from what is written to it
  // in its first byte.
  void corruptNewFiles();
  // Ends the process with _exit(kExitStatus) right before the n-th call (counted from 1 over
  // all operations, this one's included) is carried out.
  void exitAtCall(int64_t n);
  // Makes the environment behave like `fileSystem` from now on.
  void behaveLike(FileSystem fileSystem);
  // Cuts the power right before the n-th call (counted as for exitAtCall): the tree below `root`
  // is rewritten as a power cut would leave it, by what the calls through this environment
  // flushed since now (DurableState; what stands below `root` now counts as flushed), and the
  // process ends with _exit(kExitStatus). With PowerCutSurvival::removalsOnly, a cut due right
  // after a rename falls one call later: no order of calls can keep a file that a rename across
  // folders moves on a file system without a journal until the flush that follows the rename, so
  // that window is the rename's own.
  void cutPowerAtCall(int64_t n, const std::string& root, PowerCutSurvival survival);
  // Cuts the power now, without ending the process, when cutPowerAtCall was asked for.
  void cutPowerNow();
  // From now on exitAtCall and cutPowerAtCall count only the calls that may change what is on
  // the storage device (writes, flushes, renames, removals, folders and locks made): stopping a
  // process right before a call that only reads leaves what stopping it before the next call that
  // changes something leaves.
  void countOnlyChanges();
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
  RenameResult renameNoReplace(const std::string& from, const std::string& to,
                               const PlaceholderComing& placeholderComing = {}) override;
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
  // Used by the files this environment opens: the file at `path` was flushed.
  void fileFlushed(const std::string& path);
  // Whether permission bits are kept (false for FileSystem::fatLike).
  bool keepsPermissions() const;

 private:
  struct Fault {
    std::string pathPart;
    int errorNumber;
    bool wholePath;  // the path must be pathPart itself
    bool once;       // applies to one call, then goes

    bool appliesTo(const std::string& path) const;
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
  FileSystem fileSystem_ = FileSystem::native;
  std::unique_ptr<DurableState> durable_;  // while a power cut is pending
  int64_t powerCutAtCall_ = 0;             // 0: never
  PowerCutSurvival survival_ = PowerCutSurvival::nothingUnflushed;
  bool lastCallRenamed_ = false;  // the last counted call was a rename, and it is done
  bool countOnlyChanges_ = false;
  int64_t countedCalls_ = 0;  // the calls exitAtCall and cutPowerAtCall count

  FileSystem fileSystem() const;
  FileStatus withKeptPermissions(FileStatus status) const;
  // Tells the pending power cut of what was made or flushed.
  void created(const std::vector<std::string>& paths);
  void folderFlushed(const std::string& path);
  void renamed();
  RenameResult renameByLink(const std::string& from, const std::string& to);
  RenameResult renameOverPlaceholder(const std::string& from, const std::string& to,
                                     const PlaceholderComing& placeholderComing);
  // Removes the placeholder at `to` after `failure`, then throws `failure`, or
  // RenamePlaceholderLeft when the placeholder stays.
  [[noreturn]] void removePlaceholderAndThrow(const std::string& to,
                                              const FileSystemException& failure);
};

}  // namespace velmarq::test

#endif  // VELMARQ_TESTS_SUPPORT_FAULT_ENV_H_
