#ifndef VELMARQ_MOVE_TARGET_EXECUTOR_H_
#define VELMARQ_MOVE_TARGET_EXECUTOR_H_

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "velmarq/base/models.h"
#include "velmarq/env/env.h"
#include "velmarq/media/content_hash.h"

namespace velmarq {

// What a move's temporary copy is called: the destination path followed by this suffix. It lies
// beside the destination, so the final step of a move is a rename within one folder.
inline constexpr std::string_view kTemporaryCopySuffix = ".velmarq-tmp";

// The path of the temporary copy of a move to `destination`: the destination followed by
// kTemporaryCopySuffix whenever that name fits the 255-byte name limit of common file systems.
// A longer name is cut at a character boundary and followed by "~", the first 16 hexadecimal
// digits of the SHA-256 of the whole destination name and the suffix, so that the name still
// fits, still ends with the suffix and is the same on every run (a copy left behind by an
// interrupted run is found again).
std::string temporaryCopyPath(std::string_view destination);

// Hears of each move at the points where a killed process would otherwise leave the target's
// index behind and its temporary files unknown (see target_journal.h). A call that throws fails
// the move before its step.
class MoveJournal {
 public:
  virtual ~MoveJournal() = default;
  // Before anything of the move is written: its temporary copy will be `temporaryPath`.
  virtual void moveStarting(const MoveAction& move, const std::string& temporaryPath) = 0;
  // The rename of the move's copy found the destination `path` free and makes its empty
  // placeholder there next, to rename over it (a file system without a rename that never
  // replaces).
  virtual void placeholderComing(const std::string& path) = 0;
  // Once the verified copy is durable under the destination's name, before the source goes;
  // `placed` is the destination's status then.
  virtual void moveInPlace(const MoveAction& move, const FileStatus& placed) = 0;
};

// Carries out a confirmed plan, one verified move at a time, then removes the source subfolders
// that the moves left empty.
//
// A move never loses or overwrites a file: the source must still have the scan's content hash;
// it is copied beside its destination, the copy is flushed to the storage device and checked
// against the scan's hash, and put in place by a rename that cannot replace a file; the folder
// is flushed too, and only then is the source deleted, provided it is still the file that was
// hashed (same identity, size and modification time): a source that another program edited or
// replaced meanwhile stays, and the move fails with "The source file has changed since the
// scan" with its verified copy in place. Whatever step fails (a full disk, a crash or a power cut
// included), the content is complete at the source or at the destination. A move that fails
// removes its temporary copy. Where the file system has no rename that never replaces, a failed
// rename may leave its empty placeholder at the destination when that cannot be removed either;
// the executor tries once more, and otherwise the journal's record of the placeholder lets the
// next settling remove it (see target_journal.h). An empty file that the environment does not
// report as its own placeholder is never removed. Once the moves end, the folder of each removed
// source is flushed, so that a power cut cannot bring a moved file back.
//
// Blocking; runs on the caller's thread and reports progress there. Holds nothing between calls.
class TargetExecutor {
 public:
  // Works through `env`, which must outlive the executor.
  explicit TargetExecutor(Env& env = defaultEnv());

  TargetExecutor(const TargetExecutor&) = delete;
  TargetExecutor& operator=(const TargetExecutor&) = delete;

  // Moves the files of `moves` in order, reporting "Moving files" to `onProgress` before each
  // move (processed counts the move that starts). The first move that fails stops the
  // execution; completed moves stay. Afterwards, on success and on failure alike, the emptied
  // subfolders of every source with `deleteEmptyDirectories` are removed (each distinct path
  // once; the source folder itself stays, and so does the folder of every other source, with
  // its content, when it lies inside). Throws the first move's failure after the clean-up,
  // or the error of a clean-up root whose existence cannot be tested.
  //
  // A move's own failures are FileSystemExceptions with the messages "Only supported photo and
  // video files can be moved", "The source file no longer exists", "The source file has changed
  // since the scan" (path: the source), "Hash verification of the copy failed" (path: the
  // temporary copy) and "The destination file was created after the plan was generated" (path:
  // the destination); failed file operations pass on the platform's error.
  //
  // A `journal`, when given, hears of every move (MoveJournal).
  void execute(const std::vector<MoveAction>& moves, const ProgressCallback& onProgress,
               const std::vector<PhotoSource>& sources, MoveJournal* journal = nullptr);

 private:
  void moveVerified(const MoveAction& move, MoveJournal* journal);
  void copyToNewFile(const std::string& from, const std::string& to);
  void placeVerifiedCopy(const MoveAction& move, const std::string& temporaryPath,
                         MoveJournal* journal);
  void renameCopyIntoPlace(const MoveAction& move, const std::string& temporaryPath,
                           MoveJournal* journal);
  void removeLeftPlaceholderQuietly(const std::string& placeholder);
  void checkSourceUnchanged(const MoveAction& move, const FileStatus& before);
  std::vector<std::string> missingFolders(const std::string& folder);
  void removeLeftoverTemporaryCopy(const std::string& temporaryPath);
  void removeTemporaryCopyQuietly(const std::string& temporaryPath);
  void flushSourceFolders();

  struct FileIdentity {
    uint64_t device;
    uint64_t inode;
  };
  std::vector<FileIdentity> identitiesOf(const std::vector<PhotoSource>& sources);
  void removeEmptySubdirectories(const std::string& root,
                                 const std::vector<FileIdentity>& sourceFolders);
  void removeDirectoryIfEmpty(const std::string& dir,
                              const std::vector<FileIdentity>& sourceFolders);
  bool isRemovableMetadata(const DirectoryEntry& entry);
  void removeMetadataEntry(const DirectoryEntry& entry);

  Env& env_;
  // Hashes the sources and the copies, and lends its buffer to the copy.
  ContentHasher hasher_;
  // The folders of the sources removed during the current execution, each once.
  std::unordered_set<std::string> sourceFolders_;
};

}  // namespace velmarq

#endif  // VELMARQ_MOVE_TARGET_EXECUTOR_H_
