#ifndef VELMARQ_TESTS_SUPPORT_DURABLE_STATE_H_
#define VELMARQ_TESTS_SUPPORT_DURABLE_STATE_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace velmarq::test {

// What a power cut keeps of the unflushed changes to a folder's entries.
enum class PowerCutSurvival {
  // Nothing: every entry change since the folder's last flush is undone.
  nothingUnflushed,
  // The removals (also of the old name of a rename, and of a name a rename replaced) survive,
  // the additions are lost: what a file system without a journal can leave of a rename across
  // folders.
  removalsOnly,
};

// The part of a folder tree that has reached the storage device, as far as the flushes made so
// far promise: the content of each file as of its last flush, the entries of each folder as of
// its last flush. Everything below the root when the object is made counts as flushed.
//
// Files and folders are told apart by their identity on the device, each one known under a
// number of its own, so that a rename carries the flushed content along and a number the system
// reuses for a new file does not mix two files up.
//
// Not safe for use by several threads at once.
class DurableState {
 public:
  explicit DurableState(std::string root);

  // A file or folder was just made at `path`: it is a new one, with nothing flushed yet.
  void created(const std::string& path);
  // The file at `path` was just flushed.
  void fileFlushed(const std::string& path);
  // The folder at `path` was just flushed.
  void folderFlushed(const std::string& path);

  // Rewrites the tree below the root as a power cut now would leave it: each file with its
  // flushed content (empty when it never was flushed), each folder with the entries it had at
  // its last flush, changed as `survival` says. A file known under several names comes back as
  // one file under those names.
  void cutPower(PowerCutSurvival survival) const;

 private:
  struct FileContent {
    std::string data;
    uint32_t permissions = 0644;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
  };
  using Identity = std::pair<uint64_t, uint64_t>;  // device, number

  bool isBelowRoot(const std::string& path) const;
  // The number of what stands at `path`, a new number when it was not seen before; -1 when
  // nothing stands there.
  int64_t objectAt(const std::string& path);
  int64_t newObjectAt(const std::string& path);
  void recordFolder(const std::string& path, int64_t object);
  void recordTree(const std::string& path);

  std::string root_;
  int64_t rootObject_ = 0;
  int64_t nextObject_ = 1;
  std::map<Identity, int64_t> objects_;
  std::set<int64_t> folders_;
  std::map<int64_t, uint32_t> permissions_;                    // as made
  std::map<int64_t, FileContent> flushedContent_;              // by file
  std::map<int64_t, std::map<std::string, int64_t>> entries_;  // by folder: name, object
};

}  // namespace velmarq::test

#endif  // VELMARQ_TESTS_SUPPORT_DURABLE_STATE_H_
