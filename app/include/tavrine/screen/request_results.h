#ifndef TAVRINE_SCREEN_REQUEST_RESULTS_H_
#define TAVRINE_SCREEN_REQUEST_RESULTS_H_

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "tavrine/services/prepared_plan.h"
#include "velmarq/base/models.h"

namespace tavrine {

// What the screen's requests leave on screen: the plan, the source scan it rests on, the
// target check's result and the target's index summary. Only the holder: it tells no one of a
// change; ScreenRequests, which owns it, announces what changed.
//
// The plan and the source scan are held once, in one PreparedPlan: the scan on screen is the
// plan's own. The scan may stay on screen after its plan went, and the widgets borrow it, so
// whether each is present is kept apart and the scan never moves while it is shown.
//
// The index summary is read on its own too, and such reads may answer late and out of order.
// Every change of the summary and every read that starts takes a new version of it; the answer
// of a read is taken only while the summary still has the version the read took, so that the
// latest read wins and no answer overwrites a summary that changed after the read started.
//
// Thread: UI thread.
class RequestResults {
 public:
  const std::optional<PreparedPlan>& plan() const;
  const std::vector<velmarq::MoveAction>& moves() const;
  // The source scan on screen, or none.
  const velmarq::ScanResult* scanResult() const;
  const std::optional<velmarq::ScanResult>& targetScanResult() const { return targetScanResult_; }
  const std::optional<velmarq::TargetIndexInfo>& targetIndexInfo() const {
    return targetIndexInfo_;
  }

  // The plan, with the index summary it was made with.
  void takePlan(PreparedPlan plan);
  void takeTargetCheck(std::optional<velmarq::ScanResult> result,
                       std::optional<velmarq::TargetIndexInfo> info);
  void takeCompletedMoves(std::optional<velmarq::TargetIndexInfo> info);
  // A read of the index summary starts: the version its answer is taken at.
  uint64_t startIndexInfoRead() { return ++indexInfoVersion_; }
  // The answer of the read that took `version`; false, changing nothing, when the summary
  // changed or another read started since.
  bool takeIndexInfoRead(uint64_t version, std::optional<velmarq::TargetIndexInfo> info);
  // Keeps only `moves` of the plan; none left drops it.
  void keepOnlyMoves(std::vector<velmarq::MoveAction> moves);
  void dropPlan();
  void dropScanResult();
  void dropPlanAndScanResult();
  void dropTargetScanResult() { targetScanResult_.reset(); }
  // The plan, both scan results and the index summary go.
  void dropResultsOfTarget();

 private:
  // Frees what neither the plan nor the scan on screen needs any longer.
  void releaseUnused();
  void replaceIndexInfo(std::optional<velmarq::TargetIndexInfo> info);

  std::optional<PreparedPlan> held_;
  bool hasPlan_ = false;
  bool showsScan_ = false;
  std::optional<velmarq::ScanResult> targetScanResult_;
  std::optional<velmarq::TargetIndexInfo> targetIndexInfo_;
  uint64_t indexInfoVersion_ = 0;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_REQUEST_RESULTS_H_
