/*
 * Models what a power cut would leave of a folder tree. Each file and folder gets a number, keyed
 * by its device and inode. The constructor records the whole tree as flushed, and the created,
 * fileFlushed and folderFlushed notices update that record as the tree changes. Folder entries are
 * kept as name-to-number maps. File content, permission bits and modification time are copies
 * taken at flush time. cutPower walks the recorded entries from the root, with removalsOnly drops
 * the ones whose live name no longer leads to the same number, then empties the root and rebuilds
 * it from the record.
 */
#include "support/durable_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace velmarq::test {

namespace {

namespace fs = std::filesystem;

// The tree is rewritten in a process that is about to end; a failure there ends it at once with
// a status of its own, which the test reports.
constexpr int kRewriteFailedStatus = 98;

// Prints which step failed on which path, then ends the process at once with kRewriteFailedStatus.
[[noreturn]] void rewriteFailed(const std::string& what, const std::string& path) {
  std::fprintf(stderr, "power cut: %s failed for %s\n", what.c_str(), path.c_str());
  ::_exit(kRewriteFailedStatus);
}

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// One entry of the tree that a power cut leaves.
struct KeptEntry {
  std::string path;
  int64_t object = 0;
  // True when the number is in folders_; such entries are made with mkdir rather than written.
  bool folder = false;
};

}  // namespace

// The root's number is taken first so cutPower can start its walk from it; recordTree then counts
// everything below as flushed.
DurableState::DurableState(std::string root) : root_(std::move(root)) {
  rootObject_ = objectAt(root_);
  recordTree(root_);
}

// With root "/t/a", both "/t/a" and "/t/a/b" pass, while "/t/ab" fails on the '/' check.
bool DurableState::isBelowRoot(const std::string& path) const {
  return path == root_ ||
         (path.size() > root_.size() && path.starts_with(root_) && path[root_.size()] == '/');
}

int64_t DurableState::objectAt(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0)
    return -1;
  // A known device and inode pair keeps its number, so a renamed file carries its flushed content
  // to the new name.
  const auto known = objects_.find(Identity{info.st_dev, info.st_ino});
  return known != objects_.end() ? known->second : newObjectAt(path);
}

// Always hands out a fresh number and rebinds the identity to it, so a reused inode never inherits
// an older file's record. The permission bits taken here are what cutPower uses for a file that
// was never flushed.
int64_t DurableState::newObjectAt(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0)
    return -1;
  const int64_t object = nextObject_++;
  objects_[Identity{info.st_dev, info.st_ino}] = object;
  permissions_[object] = info.st_mode & 0777;
  if (S_ISDIR(info.st_mode))
    folders_.insert(object);
  return object;
}

void DurableState::recordFolder(const std::string& path, int64_t object) {
  std::map<std::string, int64_t>& entries = entries_[object];
  // Cleared first so names removed since the last flush drop out of the record.
  entries.clear();
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(path, error)) {
    const int64_t child = objectAt(entry.path().string());
    if (child >= 0)
      entries[entry.path().filename().string()] = child;
  }
}

void DurableState::recordTree(const std::string& path) {
  const int64_t object = objectAt(path);
  // A path that has vanished gives -1, which is neither a folder nor a file and is skipped.
  if (folders_.contains(object)) {
    recordFolder(path, object);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(path, error))
      recordTree(entry.path().string());
  } else if (object >= 0) {
    fileFlushed(path);
  }
}

void DurableState::created(const std::string& path) {
  if (isBelowRoot(path))
    newObjectAt(path);
}

void DurableState::fileFlushed(const std::string& path) {
  if (!isBelowRoot(path))
    return;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0)
    return;
  const int64_t object = objectAt(path);
  flushedContent_[object] =
      FileContent{contentOf(path), static_cast<uint32_t>(info.st_mode & 0777),
                  static_cast<int64_t>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec};
}

void DurableState::folderFlushed(const std::string& path) {
  if (!isBelowRoot(path))
    return;
  const int64_t object = objectAt(path);
  if (folders_.contains(object))
    recordFolder(path, object);
}

void DurableState::cutPower(PowerCutSurvival survival) const {
  // The tree as the flushes keep it, folders before what they hold.
  std::vector<KeptEntry> kept;
  // Used as a stack, so the walk is depth-first. A folder is appended to kept when its parent is
  // scanned, before its own entries are, so mkdir always runs before anything inside it.
  std::vector<std::pair<std::string, int64_t>> pending = {{root_, rootObject_}};
  while (!pending.empty()) {
    const auto [folder, folderObject] = pending.back();
    pending.pop_back();
    const auto entries = entries_.find(folderObject);
    if (entries == entries_.end())
      continue;  // a folder made and never flushed: its entries are lost
    for (const auto& [name, object] : entries->second) {
      const std::string path = folder + "/" + name;
      if (survival == PowerCutSurvival::removalsOnly) {
        struct stat info;
        // An entry survives only if its name still leads to the same number. A name that is gone,
        // or whose inode now maps to a newer number from created, is dropped.
        const bool live = ::lstat(path.c_str(), &info) == 0;
        const auto liveObject =
            live ? objects_.find(Identity{info.st_dev, info.st_ino}) : objects_.end();
        if (liveObject == objects_.end() || liveObject->second != object)
          continue;  // removed, renamed away or replaced since the flush
      }
      const bool folderEntry = folders_.contains(object);
      kept.push_back(KeptEntry{path, object, folderEntry});
      if (folderEntry)
        pending.emplace_back(path, object);
    }
  }

  std::error_code error;
  // Only the root's contents are removed; the root itself stays in place.
  for (const auto& entry : fs::directory_iterator(root_, error)) {
    fs::remove_all(entry.path(), error);
    if (error)
      rewriteFailed("removing", entry.path().string());
  }
  std::map<int64_t, std::string> written;  // a file known under several names is linked
  for (const KeptEntry& entry : kept) {
    if (entry.folder) {
      if (::mkdir(entry.path.c_str(), 0755) != 0)
        rewriteFailed("mkdir", entry.path);
      continue;
    }
    // Later names of the same number become hard links to the first path written, whose folder
    // already exists by the ordering above.
    if (const auto first = written.find(entry.object); first != written.end()) {
      if (::link(first->second.c_str(), entry.path.c_str()) != 0)
        rewriteFailed("link", entry.path);
      continue;
    }
    written[entry.object] = entry.path;
    FileContent content;
    if (const auto flushed = flushedContent_.find(entry.object); flushed != flushedContent_.end()) {
      content = flushed->second;
    } else if (const auto made = permissions_.find(entry.object); made != permissions_.end()) {
      content.permissions = made->second;
    }
    std::ofstream(entry.path, std::ios::binary) << content.data;
    if (::chmod(entry.path.c_str(), content.permissions) != 0)
      rewriteFailed("chmod", entry.path);
    // A modification time of zero means no flush was recorded, so the file keeps the time of this
    // write.
    if (content.modifiedSeconds != 0) {
      const struct timespec times[2] = {{content.modifiedSeconds, content.modifiedNanoseconds},
                                        {content.modifiedSeconds, content.modifiedNanoseconds}};
      if (::utimensat(AT_FDCWD, entry.path.c_str(), times, 0) != 0)
        rewriteFailed("utimensat", entry.path);
    }
  }
}

}  // namespace velmarq::test
