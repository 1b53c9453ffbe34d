#ifndef VELMARQ_WORKER_PROGRESS_BATCH_H_
#define VELMARQ_WORKER_PROGRESS_BATCH_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "velmarq/base/models.h"

namespace velmarq {

// Progress reports made one after another, kept together: a busy job makes a report per file,
// and keeping each one as a message of its own (two texts on the heap, freed by another thread)
// cost more than many a file. The texts of all reports share one buffer, and a phase that repeats
// the report before it is stored once.
class ProgressBatch {
 public:
  void append(const OperationProgress& progress);

  size_t size() const { return records_.size(); }

  // Calls `visit` with each report, in the order appended. The report passed is only valid
  // during its call.
  void forEach(const std::function<void(const OperationProgress&)>& visit) const;

 private:
  // The phase of the report appended last. REQUIRES: a report appended.
  std::string_view lastPhase() const;

  struct Record {
    size_t phaseStart = 0;
    size_t phaseSize = 0;
    size_t pathStart = 0;
    size_t pathSize = 0;
    int64_t processed = 0;
    int64_t total = 0;
    bool hasTotal = false;
    bool hasPath = false;
  };

  std::string texts_;
  std::vector<Record> records_;
};

}  // namespace velmarq

#endif  // VELMARQ_WORKER_PROGRESS_BATCH_H_
