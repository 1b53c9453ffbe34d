#ifndef VELMARQ_WORKER_DUPLICATE_GROUPING_H_
#define VELMARQ_WORKER_DUPLICATE_GROUPING_H_

#include <vector>

#include "velmarq/base/models.h"

namespace velmarq {

// The groups of `files` that share one content hash, for every hash held by two or more files.
// Each group keeps its files in the order of `files`; the groups are sorted by reclaimableBytes,
// largest first, and groups with equal values keep the order in which their hash first occurs.
std::vector<DuplicateGroup> groupDuplicates(const std::vector<MediaFile>& files);

}  // namespace velmarq

#endif  // VELMARQ_WORKER_DUPLICATE_GROUPING_H_
