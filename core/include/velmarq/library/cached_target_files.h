#ifndef VELMARQ_LIBRARY_CACHED_TARGET_FILES_H_
#define VELMARQ_LIBRARY_CACHED_TARGET_FILES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmarq {

// One indexed file of a target library's index cache.
struct CachedTargetFile {
  int64_t sizeBytes = 0;
  int64_t modifiedMilliseconds = 0;  // floor of the modification time in ms since the epoch
  std::string sha256;

  bool operator==(const CachedTargetFile&) const = default;
};

// The entries of a cache by path, in insertion order: a new path goes to the end, a replaced
// path keeps its place, a removed path leaves no gap. Lookups, insertions and removals take
// constant time on average.
//
// Each path is held once, in its entry; the lookup table holds only entry positions with a part
// of their paths' hashes (an open table with linear probing), so a table of a million entries
// costs little beyond its texts, and a lookup seldom touches an entry other than its own.
class CachedTargetFiles {
 public:
  using Entry = std::pair<std::string, CachedTargetFile>;

  CachedTargetFiles() = default;

  // The table of `entries` in their order, as set() called for one entry after another builds
  // it: a path that occurs again keeps its first place and takes its later file. Faster than
  // those calls for a large table.
  static CachedTargetFiles fromEntries(std::vector<Entry> entries);

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Makes room for `count` entries, so that adding that many rebuilds no table.
  void reserve(size_t count);

  // The entry of `path`, or null. The pointer is valid until the next change.
  const CachedTargetFile* find(std::string_view path) const;
  CachedTargetFile* find(std::string_view path);
  void set(std::string path, CachedTargetFile file);
  // Returns whether an entry was removed.
  bool remove(std::string_view path);

  // A copy of all entries in order.
  std::vector<Entry> entries() const;
  // Calls `visit` with each entry in order, without copying. REQUIRES: `visit` changes no entry.
  void forEach(const std::function<void(const std::string& path, const CachedTargetFile& file)>&
                   visit) const;

  // The entries lie at positions 0..positionCount()-1 in their order; a removed entry leaves its
  // position empty until the table is compacted. Runs of positions let several threads go
  // through one table.
  size_t positionCount() const { return slots_.size(); }
  // forEach for the entries at the positions first..end-1. REQUIRES: end <= positionCount().
  void forEachAt(size_t first, size_t end,
                 const std::function<void(const std::string& path, const CachedTargetFile& file)>&
                     visit) const;

  bool operator==(const CachedTargetFiles& other) const { return entries() == other.entries(); }

 private:
  // A bucket holds the low 32 bits of its path's hash above the slot position plus one; 0 marks
  // an empty bucket.
  using Bucket = uint64_t;

  // The bucket that holds `path`, or the empty bucket where it would go.
  size_t bucketOf(std::string_view path, uint32_t hash) const;
  void placeInIndex(Bucket bucket);
  void rebuildIndex(size_t bucketCount);
  void growIndexFor(size_t count);
  void eraseBucket(size_t bucket);
  void compactIfSparse();

  void removeSlot(size_t position);

  std::vector<Entry> slots_;
  std::vector<bool> live_;       // per slot: false once its entry is removed
  std::vector<Bucket> buckets_;  // size 0 or a power of two
  size_t size_ = 0;
};

}  // namespace velmarq

#endif  // VELMARQ_LIBRARY_CACHED_TARGET_FILES_H_
