/*
 * Holds one optional PreparedPlan that serves two views, the plan and its scan result, switched by
 * hasPlan_ and showsScan_. The stored plan is released only when neither view is shown, and its
 * moves are emptied when only the scan is shown. Target index info carries a version that each
 * replacement increments, so a read started earlier is dropped if the info was replaced meanwhile.
 */
#include "tavrine/screen/request_results.h"

#include <utility>

namespace tavrine {

const std::optional<PreparedPlan>& RequestResults::plan() const {
  // A static empty optional lets the getter return a reference even when the plan is hidden but
  // the scan is still held.
  static const std::optional<PreparedPlan> kNoPlan;
  return hasPlan_ ? held_ : kNoPlan;
}

const std::vector<velmarq::MoveAction>& RequestResults::moves() const {
  static const std::vector<velmarq::MoveAction> kNoMoves;
  return hasPlan_ ? held_->moves : kNoMoves;
}

const velmarq::ScanResult* RequestResults::scanResult() const {
  // Points into held_, and is valid only until the next take or drop call.
  return showsScan_ ? &held_->scanResult : nullptr;
}

void RequestResults::takePlan(PreparedPlan plan) {
  // Increments the version, so an index read already in flight is rejected by takeIndexInfoRead.
  replaceIndexInfo(plan.targetIndexInfo);
  held_ = std::move(plan);
  hasPlan_ = true;
  showsScan_ = true;
}

void RequestResults::takeTargetCheck(std::optional<velmarq::ScanResult> result,
                                     std::optional<velmarq::TargetIndexInfo> info) {
  targetScanResult_ = std::move(result);
  replaceIndexInfo(std::move(info));
}

void RequestResults::takeCompletedMoves(std::optional<velmarq::TargetIndexInfo> info) {
  dropPlanAndScanResult();
  targetScanResult_.reset();
  replaceIndexInfo(std::move(info));
}

bool RequestResults::takeIndexInfoRead(uint64_t version,
                                       std::optional<velmarq::TargetIndexInfo> info) {
  // Example: a read started at version 3 returns after takePlan moved the version to 4, so it is
  // discarded and false is returned.
  if (version != indexInfoVersion_)
    return false;
  targetIndexInfo_ = std::move(info);
  return true;
}

void RequestResults::keepOnlyMoves(std::vector<velmarq::MoveAction> moves) {
  if (!hasPlan_)
    return;
  // An empty remaining list drops the plan; the scan view may still keep held_ alive.
  if (moves.empty())
    dropPlan();
  else
    held_->moves = std::move(moves);
}

void RequestResults::dropPlan() {
  hasPlan_ = false;
  releaseUnused();
}

void RequestResults::dropScanResult() {
  showsScan_ = false;
  releaseUnused();
}

void RequestResults::dropPlanAndScanResult() {
  hasPlan_ = false;
  showsScan_ = false;
  releaseUnused();
}

void RequestResults::dropResultsOfTarget() {
  dropPlanAndScanResult();
  targetScanResult_.reset();
  replaceIndexInfo(std::nullopt);
}

void RequestResults::releaseUnused() {
  if (!held_)
    return;
  if (!hasPlan_ && !showsScan_)
    held_.reset();
  else if (!hasPlan_)
    held_->moves = std::vector<velmarq::MoveAction>();
}

void RequestResults::replaceIndexInfo(std::optional<velmarq::TargetIndexInfo> info) {
  targetIndexInfo_ = std::move(info);
  ++indexInfoVersion_;
}

}  // namespace tavrine
