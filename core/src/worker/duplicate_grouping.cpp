#include "velmarq/worker/duplicate_grouping.h"

#include <algorithm>
#include <string>

#include "velmarq/text/text_index.h"

namespace velmarq {

ContentGroups groupByContent(const std::vector<MediaFile>& files) {
  // The number of each file's hash, in order of first appearance, and how many files share it.
  // The index refers to the hashes inside `files`, which stay where they are.
  std::vector<size_t> groupOf;
  groupOf.reserve(files.size());
  std::vector<size_t> sizes;
  TextIndex groupIndex(files.size());
  for (const MediaFile& file : files) {
    const auto [group, isNew] = groupIndex.tryEmplace(file.sha256, sizes.size());
    if (isNew)
      sizes.push_back(0);
    ++sizes[group];
    groupOf.push_back(group);
  }
  ContentGroups groups;
  groups.starts.reserve(sizes.size() + 1);
  groups.starts.push_back(0);
  for (const size_t size : sizes)
    groups.starts.push_back(groups.starts.back() + size);
  groups.files.resize(files.size());
  // Each group fills its part from its start on, in the order given; `sizes` now counts the
  // files placed.
  std::fill(sizes.begin(), sizes.end(), 0);
  for (size_t i = 0; i < files.size(); ++i)
    groups.files[groups.starts[groupOf[i]] + sizes[groupOf[i]]++] = &files[i];
  return groups;
}

std::vector<DuplicateGroup> groupDuplicates(const std::vector<MediaFile>& files) {
  // Only the contents of more than one file make groups; only their files are copied.
  const ContentGroups byContent = groupByContent(files);
  std::vector<DuplicateGroup> groups;
  for (size_t group = 0; group < byContent.count(); ++group) {
    if (byContent.sizeOf(group) < 2)
      continue;
    std::vector<MediaFile>& copies = groups.emplace_back().files;
    copies.reserve(byContent.sizeOf(group));
    for (size_t i = byContent.starts[group]; i < byContent.starts[group + 1]; ++i)
      copies.push_back(*byContent.files[i]);
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const DuplicateGroup& a, const DuplicateGroup& b) {
                     return a.reclaimableBytes() > b.reclaimableBytes();
                   });
  return groups;
}

}  // namespace velmarq
