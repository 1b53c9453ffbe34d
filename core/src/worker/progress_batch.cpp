/*
 * Packs a run of progress reports into one text string plus a list of records holding offsets and
 * sizes into it, then replays them as reports. append stores each report's phase and path; forEach
 * rebuilds them in order.
 */
#include "velmarq/worker/progress_batch.h"

#include <string_view>

namespace velmarq {

// Requires at least one record; append calls it only when records_ is non-empty.
std::string_view ProgressBatch::lastPhase() const {
  return std::string_view(texts_).substr(records_.back().phaseStart, records_.back().phaseSize);
}

void ProgressBatch::append(const OperationProgress& progress) {
  Record record;
  // A phase equal to the previous record's is stored once. For phase "x" with path "a", then "x"
  // with path "b", the texts become "xab" and both phases point at offset 0, size 1.
  const bool samePhase = !records_.empty() && lastPhase() == progress.phase;
  if (samePhase) {
    record.phaseStart = records_.back().phaseStart;
  } else {
    record.phaseStart = texts_.size();
    texts_ += progress.phase;
  }
  record.phaseSize = progress.phase.size();
  record.processed = progress.processed;
  record.hasTotal = progress.total.has_value();
  record.total = progress.total.value_or(0);
  record.hasPath = progress.currentPath.has_value();
  if (record.hasPath) {
    record.pathStart = texts_.size();
    record.pathSize = progress.currentPath->size();
    texts_ += *progress.currentPath;
  }
  records_.push_back(record);
}

void ProgressBatch::forEach(const std::function<void(const OperationProgress&)>& visit) const {
  // One report is filled in again for each record, so that its texts keep their room.
  OperationProgress report;
  const std::string_view texts(texts_);
  for (const Record& record : records_) {
    report.phase.assign(texts.substr(record.phaseStart, record.phaseSize));
    report.processed = record.processed;
    if (record.hasTotal)
      report.total = record.total;
    else
      report.total.reset();
    if (record.hasPath) {
      if (!report.currentPath)
        report.currentPath.emplace();
      report.currentPath->assign(texts.substr(record.pathStart, record.pathSize));
    } else {
      report.currentPath.reset();
    }
    // visit gets the same object each time, overwritten for the next record, so it must copy
    // whatever it keeps.
    visit(report);
  }
}

}  // namespace velmarq
