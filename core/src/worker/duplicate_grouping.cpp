#include "velmarq/worker/duplicate_grouping.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "velmarq/text/text_index.h"

namespace velmarq {

std::vector<DuplicateGroup> groupDuplicates(const std::vector<MediaFile>& files) {
  // The number of each file's hash, in order of first appearance, and how many files share it.
  // The index refers to the hashes inside `files`, which stay where they are.
  TextIndex numberByHash(files.size());
  std::vector<size_t> hashNumbers;
  hashNumbers.reserve(files.size());
  std::vector<uint32_t> filesPerHash;
  for (const MediaFile& file : files) {
    const auto [number, added] = numberByHash.tryEmplace(file.sha256, filesPerHash.size());
    if (added)
      filesPerHash.push_back(0);
    ++filesPerHash[number];
    hashNumbers.push_back(number);
  }

  // Only the hashes of more than one file make groups, in the order of their first file; only
  // their files are copied.
  std::vector<size_t> groupByHash(filesPerHash.size(), SIZE_MAX);
  std::vector<DuplicateGroup> groups;
  for (size_t i = 0; i < files.size(); ++i) {
    const size_t number = hashNumbers[i];
    if (filesPerHash[number] < 2)
      continue;
    if (groupByHash[number] == SIZE_MAX) {
      groupByHash[number] = groups.size();
      groups.emplace_back().files.reserve(filesPerHash[number]);
    }
    groups[groupByHash[number]].files.push_back(files[i]);
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const DuplicateGroup& a, const DuplicateGroup& b) {
                     return a.reclaimableBytes() > b.reclaimableBytes();
                   });
  return groups;
}

}  // namespace velmarq
