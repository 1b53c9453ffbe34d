/*
 * Groups files by their sha256 into DuplicateGroups, keeping only hashes that occur at least
 * twice. The groups are ordered by reclaimable bytes, largest first.
 */
#include "velmarq/duplicate_grouping.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace velmarq {

std::vector<DuplicateGroup> groupDuplicates(const std::vector<MediaFile>& files) {
  std::vector<std::vector<MediaFile>> lists;  // in order of first appearance of each hash
  std::unordered_map<std::string, size_t> listByHash;
  for (const MediaFile& file : files) {
    // emplace inserts only for a new hash, with index lists.size(). The emplace_back that follows
    // makes that index valid before it is used.
    auto [it, added] = listByHash.emplace(file.sha256, lists.size());
    if (added)
      lists.emplace_back();
    lists[it->second].push_back(file);
  }

  std::vector<DuplicateGroup> groups;
  for (std::vector<MediaFile>& list : lists) {
    if (list.size() >= 2)
      groups.push_back(DuplicateGroup{std::move(list)});
  }
  // The stable sort keeps groups that reclaim equal bytes in the order their hash first appeared.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const DuplicateGroup& a, const DuplicateGroup& b) {
                     return a.reclaimableBytes() > b.reclaimableBytes();
                   });
  return groups;
}

}  // namespace velmarq
