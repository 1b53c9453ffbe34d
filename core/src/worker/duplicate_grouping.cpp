#include "velmarq/worker/duplicate_grouping.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace velmarq {

std::vector<DuplicateGroup> groupDuplicates(const std::vector<MediaFile>& files) {
  // Positions in `files` per hash, in order of first appearance of each hash. Only the files of
  // groups that are kept are copied.
  std::vector<std::vector<size_t>> lists;
  std::unordered_map<std::string, size_t> listByHash;
  for (size_t i = 0; i < files.size(); ++i) {
    auto [it, added] = listByHash.emplace(files[i].sha256, lists.size());
    if (added)
      lists.emplace_back();
    lists[it->second].push_back(i);
  }

  std::vector<DuplicateGroup> groups;
  for (const std::vector<size_t>& list : lists) {
    if (list.size() < 2)
      continue;
    DuplicateGroup group;
    group.files.reserve(list.size());
    for (size_t i : list)
      group.files.push_back(files[i]);
    groups.push_back(std::move(group));
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const DuplicateGroup& a, const DuplicateGroup& b) {
                     return a.reclaimableBytes() > b.reclaimableBytes();
                   });
  return groups;
}

}  // namespace velmarq
