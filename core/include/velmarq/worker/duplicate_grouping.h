#ifndef VELMARQ_WORKER_DUPLICATE_GROUPING_H_
#define VELMARQ_WORKER_DUPLICATE_GROUPING_H_

#include <cstddef>
#include <vector>

#include "velmarq/base/models.h"

namespace velmarq {

// The files grouped by content (equal `sha256` texts): the files of each content in the order
// given, the contents in the order of their first files. One list holds every group, so a million
// contents need no million lists of their own. Refers to the files given.
struct ContentGroups {
  std::vector<const MediaFile*> files;
  std::vector<size_t> starts;  // group g holds files[starts[g]] up to files[starts[g + 1]]

  size_t count() const { return starts.size() - 1; }
  size_t sizeOf(size_t group) const { return starts[group + 1] - starts[group]; }
};

ContentGroups groupByContent(const std::vector<MediaFile>& files);

// The groups of `files` that share one content hash, for every hash held by two or more files.
// Each group keeps its files in the order of `files`; the groups are sorted by reclaimableBytes,
// largest first, and groups with equal values keep the order in which their hash first occurs.
std::vector<DuplicateGroup> groupDuplicates(const std::vector<MediaFile>& files);

}  // namespace velmarq

#endif  // VELMARQ_WORKER_DUPLICATE_GROUPING_H_
