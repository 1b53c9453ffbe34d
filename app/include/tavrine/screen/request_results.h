#ifndef TAVRINE_SCREEN_REQUEST_RESULTS_H_
#define TAVRINE_SCREEN_REQUEST_RESULTS_H_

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

  void takePlan(PreparedPlan plan, std::optional<velmarq::TargetIndexInfo> info);
  void takeTargetCheck(std::optional<velmarq::ScanResult> result,
                       std::optional<velmarq::TargetIndexInfo> info);
  void takeCompletedMoves(std::optional<velmarq::TargetIndexInfo> info);
  void setTargetIndexInfo(std::optional<velmarq::TargetIndexInfo> info) {
    targetIndexInfo_ = std::move(info);
  }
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

  std::optional<PreparedPlan> held_;
  bool hasPlan_ = false;
  bool showsScan_ = false;
  std::optional<velmarq::ScanResult> targetScanResult_;
  std::optional<velmarq::TargetIndexInfo> targetIndexInfo_;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_REQUEST_RESULTS_H_
