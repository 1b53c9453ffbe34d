#include "velmarq/library/cached_target_files.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>

namespace velmarq {

namespace {

// The table is kept at most 70 % full, so that a probe seldom passes more than a few buckets.
size_t bucketCountFor(size_t count) {
  return std::bit_ceil(std::max<size_t>(16, count + count * 3 / 7 + 1));
}

uint32_t hashOf(std::string_view path) {
  return static_cast<uint32_t>(std::hash<std::string_view>()(path));
}

uint32_t hashIn(uint64_t bucket) {
  return static_cast<uint32_t>(bucket >> 32);
}

size_t positionIn(uint64_t bucket) {
  return static_cast<size_t>(bucket & 0xFFFFFFFF) - 1;
}

uint64_t bucketFor(uint32_t hash, size_t position) {
  if (position >= 0xFFFFFFFF)
    throw std::length_error("too many index entries");
  return uint64_t{hash} << 32 | (position + 1);
}

}  // namespace

CachedTargetFiles CachedTargetFiles::fromEntries(std::vector<Entry> entries) {
  CachedTargetFiles files;
  files.slots_ = std::move(entries);
  const size_t count = files.slots_.size();
  files.live_.assign(count, true);
  files.buckets_.assign(bucketCountFor(count), 0);
  std::vector<uint32_t> hashes(count);
  for (size_t position = 0; position < count; ++position)
    hashes[position] = hashOf(files.slots_[position].first);
  // Each placement reads one bucket of a large table at random; asking for the buckets of the
  // next entries early lets those reads overlap.
  constexpr size_t kReadAhead = 16;
  const size_t mask = files.buckets_.size() - 1;
  for (size_t position = 0; position < count; ++position) {
    if (position + kReadAhead < count)
      __builtin_prefetch(&files.buckets_[hashes[position + kReadAhead] & mask]);
    const size_t at = files.bucketOf(files.slots_[position].first, hashes[position]);
    if (files.buckets_[at] == 0) {
      files.buckets_[at] = bucketFor(hashes[position], position);
      ++files.size_;
    } else {
      files.slots_[positionIn(files.buckets_[at])].second =
          std::move(files.slots_[position].second);
      files.removeSlot(position);
    }
  }
  files.compactIfSparse();
  return files;
}

void CachedTargetFiles::reserve(size_t count) {
  slots_.reserve(count);
  live_.reserve(count);
  growIndexFor(count);
}

const CachedTargetFile* CachedTargetFiles::find(std::string_view path) const {
  if (size_ == 0)
    return nullptr;
  const Bucket bucket = buckets_[bucketOf(path, hashOf(path))];
  return bucket == 0 ? nullptr : &slots_[positionIn(bucket)].second;
}

CachedTargetFile* CachedTargetFiles::find(std::string_view path) {
  return const_cast<CachedTargetFile*>(std::as_const(*this).find(path));
}

void CachedTargetFiles::set(std::string path, CachedTargetFile file) {
  growIndexFor(size_ + 1);
  const uint32_t hash = hashOf(path);
  const size_t at = bucketOf(path, hash);
  if (buckets_[at] != 0) {
    slots_[positionIn(buckets_[at])].second = std::move(file);
    return;
  }
  buckets_[at] = bucketFor(hash, slots_.size());
  slots_.emplace_back(std::move(path), std::move(file));
  live_.push_back(true);
  ++size_;
}

bool CachedTargetFiles::remove(std::string_view path) {
  if (size_ == 0)
    return false;
  const size_t at = bucketOf(path, hashOf(path));
  if (buckets_[at] == 0)
    return false;
  removeSlot(positionIn(buckets_[at]));
  eraseBucket(at);
  --size_;
  compactIfSparse();
  return true;
}

void CachedTargetFiles::forEach(
    const std::function<void(const std::string& path, const CachedTargetFile& file)>& visit) const {
  forEachAt(0, slots_.size(), visit);
}

void CachedTargetFiles::forEachAt(
    size_t first, size_t end,
    const std::function<void(const std::string& path, const CachedTargetFile& file)>& visit) const {
  for (size_t position = first; position < end; ++position) {
    if (live_[position])
      visit(slots_[position].first, slots_[position].second);
  }
}

std::vector<CachedTargetFiles::Entry> CachedTargetFiles::entries() const {
  std::vector<Entry> result;
  result.reserve(size_);
  for (size_t position = 0; position < slots_.size(); ++position) {
    if (live_[position])
      result.push_back(slots_[position]);
  }
  return result;
}

size_t CachedTargetFiles::bucketOf(std::string_view path, uint32_t hash) const {
  const size_t mask = buckets_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Bucket bucket = buckets_[at];
    if (bucket == 0 || (hashIn(bucket) == hash && slots_[positionIn(bucket)].first == path))
      return at;
  }
}

// Puts a bucket of a path that the index does not hold yet into its first free place.
void CachedTargetFiles::placeInIndex(Bucket bucket) {
  const size_t mask = buckets_.size() - 1;
  size_t at = hashIn(bucket) & mask;
  while (buckets_[at] != 0)
    at = (at + 1) & mask;
  buckets_[at] = bucket;
}

void CachedTargetFiles::rebuildIndex(size_t bucketCount) {
  std::vector<Bucket> old(bucketCount, 0);
  old.swap(buckets_);
  for (const Bucket bucket : old) {
    if (bucket != 0)
      placeInIndex(bucket);
  }
}

void CachedTargetFiles::growIndexFor(size_t count) {
  const size_t needed = bucketCountFor(count);
  if (buckets_.size() < needed)
    rebuildIndex(needed);
}

// Empties a bucket and moves later buckets of the same probe run back into the gap, so that
// every entry stays reachable from its first bucket without marks for removed entries.
void CachedTargetFiles::eraseBucket(size_t at) {
  const size_t mask = buckets_.size() - 1;
  size_t gap = at;
  for (size_t next = (at + 1) & mask; buckets_[next] != 0; next = (next + 1) & mask) {
    const size_t home = hashIn(buckets_[next]) & mask;
    // The entry may fill the gap when the gap lies on its way from its first bucket to `next`.
    if (((next - home) & mask) >= ((next - gap) & mask)) {
      buckets_[gap] = buckets_[next];
      gap = next;
    }
  }
  buckets_[gap] = 0;
}

// The slot stays in place, empty, until the next compaction.
void CachedTargetFiles::removeSlot(size_t position) {
  live_[position] = false;
  slots_[position] = Entry();
}

// Drops the removed slots once they are the majority, and renumbers the index.
void CachedTargetFiles::compactIfSparse() {
  if (slots_.size() < 64 || size_ * 2 > slots_.size())
    return;
  size_t kept = 0;
  for (size_t position = 0; position < slots_.size(); ++position) {
    if (!live_[position])
      continue;
    if (kept != position)
      slots_[kept] = std::move(slots_[position]);
    ++kept;
  }
  slots_.resize(kept);
  live_.assign(kept, true);
  std::fill(buckets_.begin(), buckets_.end(), 0);
  for (size_t position = 0; position < slots_.size(); ++position)
    placeInIndex(bucketFor(hashOf(slots_[position].first), position));
}

}  // namespace velmarq
