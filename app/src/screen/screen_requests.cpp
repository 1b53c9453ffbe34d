/*
 * Gathers the screen's long-running requests and the results they leave behind in one object.
 * Moving and target checking are handed to MoveRequest and TargetCheckRequest, which are built
 * from one shared context, so they work on the same results, request rule and subject supplier as
 * this object. The rule holds the busy state, the status and the progress shown, and the results
 * hold the plan, the scan result and the index summary. The other methods pass changes from other
 * parts of the screen into the results or the rule, and then call notifyChanged or markChanged so
 * the screen is drawn again.
 */
#include "tavrine/screen/screen_requests.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "tavrine/screen/move_request.h"
#include "tavrine/screen/target_check_request.h"

namespace tavrine {

namespace {

// The same target folder through the same service: another mode's folder of the same path is
// another folder.
bool readsTheSameTarget(const RequestSubject& read, const RequestSubject& shown) {
  return read.targetPath == shown.targetPath && read.service == shown.service;
}

}  // namespace

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

ScreenRequests::ScreenRequests(InventoryPageDependencies dependencies,
                               std::function<RequestSubject()> subject, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)), subject_(std::move(subject)) {
  // Both requests get the same context, so a result one of them takes, or a status it sets, is
  // seen by the other and by this object.
  const RequestContext context{dependencies_, *this, results_, rule_, subject_};
  move_ = std::make_unique<MoveRequest>(context);
  targetCheck_ = std::make_unique<TargetCheckRequest>(context);
}

ScreenRequests::~ScreenRequests() = default;

// ---- Requests, stop and cancel ----

QCoro::Task<void> ScreenRequests::moveToTarget() {
  return move_->moveToTarget();
}

QCoro::Task<void> ScreenRequests::scanTargetForDuplicates() {
  return targetCheck_->scanTargetForDuplicates();
}

// requestStop accepts only while a request that allows stopping is busy in the source hashing
// phase. The service is told to stop only when the rule accepts, and the status text depends on
// whether the service is remote.
void ScreenRequests::stopAndReview() {
  const std::shared_ptr<VelmarqService> service = subject_().service;
  if (rule_.requestStop(service->isRemote() ? QStringLiteral("Cancelling the remote scan…")
                                            : QStringLiteral("Stopping after the current file…")))
    service->stopSourceScan();
}

void ScreenRequests::cancelTargetCheck() {
  targetCheck_->cancel();
}

// Attaches the screen to a request with the given controls, opening status and first progress
// report. Passing this as alive to run means that reports and the end of the work stop touching
// the rule once this object is destroyed.
QCoro::Task<void> ScreenRequests::follow(Controls controls, QString openingStatus,
                                         std::optional<velmarq::OperationProgress> progress,
                                         RequestRule::Work work) {
  // Checked before setProgress so that a refused call does not overwrite the progress of the
  // request already running. run would refuse it in beginRequest anyway.
  if (busy())
    co_return;
  rule_.setProgress(std::move(progress));
  QCoro::Task<void> following =
      rule_.run(controls, std::move(openingStatus), std::move(work), this);
  co_await following;
}

// ---- The index summary and the changes of the other parts ----

QCoro::Task<void> ScreenRequests::loadTargetIndexInfo() {
  // Watches this object across the await, so a result that arrives after the screen is destroyed
  // is dropped.
  QPointer<ScreenRequests> self(this);
  const RequestSubject subject = subject_();
  // The read number is taken before the await and handed back with the result, and a change is
  // announced only when takeIndexInfoRead accepts it.
  const uint64_t read = results_.startIndexInfoRead();
  std::optional<velmarq::TargetIndexInfo> info;
  // With no target folder, nothing is read and the empty info is handed over at once, so the
  // summary line reads "not available".
  if (subject.targetPath) {
    try {
      QCoro::Task<std::optional<velmarq::TargetIndexInfo>> reading =
          subject.service->getTargetIndexInfo(*subject.targetPath);
      info = co_await reading;
    } catch (const std::exception&) {
      info.reset();
    }
    // If the user chose another target folder or service while the read ran, the result belongs to
    // a folder no longer shown and is dropped.
    if (!self || !readsTheSameTarget(subject, subject_()))
      co_return;
  }
  if (results_.takeIndexInfoRead(read, std::move(info)))
    notifyChanged();
}

void ScreenRequests::showStatus(QString status) {
  rule_.setStatus(std::move(status));
  notifyChanged();
}

void ScreenRequests::dropPlanAndScanResult() {
  results_.dropPlanAndScanResult();
}

void ScreenRequests::dropPlan() {
  results_.dropPlan();
}

void ScreenRequests::dropScanResult() {
  results_.dropScanResult();
}

void ScreenRequests::dropResultsOfTarget() {
  results_.dropResultsOfTarget();
}

void ScreenRequests::startOver(QString status) {
  results_.dropResultsOfTarget();
  rule_.setProgress(std::nullopt);
  rule_.setStatus(std::move(status));
  markChanged();
}

void ScreenRequests::takePlan(PreparedPlan plan) {
  results_.takePlan(std::move(plan));
  notifyChanged();
}

void ScreenRequests::takeTargetCheck(std::optional<velmarq::ScanResult> result,
                                     std::optional<velmarq::TargetIndexInfo> info) {
  results_.takeTargetCheck(std::move(result), std::move(info));
  notifyChanged();
}

void ScreenRequests::keepOnlyMoves(std::vector<velmarq::MoveAction> moves) {
  results_.keepOnlyMoves(std::move(moves));
}

void ScreenRequests::takeCompletedMoves(std::optional<velmarq::TargetIndexInfo> info) {
  results_.takeCompletedMoves(std::move(info));
}

}  // namespace tavrine
