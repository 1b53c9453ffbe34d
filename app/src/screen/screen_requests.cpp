#include "tavrine/screen/screen_requests.h"

#include <QPointer>

#include <exception>
#include <utility>

#include "tavrine/agent/agent_errors.h"
#include "tavrine/screen/screen_texts.h"
#include "velmarq/base/errors.h"

namespace tavrine {

namespace {

QString errorText(const std::exception& error) {
  return QString::fromUtf8(error.what());
}

}  // namespace

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

ScreenRequests::ScreenRequests(InventoryPageDependencies dependencies,
                               std::function<RequestSubject()> subject, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)), subject_(std::move(subject)) {
  move_ = std::make_unique<MoveRequest>(RequestContext{dependencies_, *this, rule_, subject_});
}

ScreenRequests::~ScreenRequests() = default;

const std::optional<PreparedPlan>& ScreenRequests::plan() const {
  static const std::optional<PreparedPlan> kNoPlan;
  return hasPlan_ ? held_ : kNoPlan;
}

const std::vector<velmarq::MoveAction>& ScreenRequests::moves() const {
  static const std::vector<velmarq::MoveAction> kNoMoves;
  return hasPlan_ ? held_->moves : kNoMoves;
}

const velmarq::ScanResult* ScreenRequests::scanResult() const {
  return showsScan_ ? &held_->scanResult : nullptr;
}

QCoro::Task<void> ScreenRequests::moveToTarget() {
  return move_->moveToTarget();
}

// ---- Target check, stop and cancel ----

QCoro::Task<void> ScreenRequests::scanTargetForDuplicates() {
  if (busy())
    co_return;
  const RequestSubject subject = subject_();
  if (!subject.targetPath) {
    dependencies_.ui->showNotice(QStringLiteral("Choose a target folder first."));
    co_return;
  }
  rule_.setProgress(std::nullopt);
  targetScanResult_.reset();
  QCoro::Task<void> checking = rule_.run(
      {.cancel = true}, QStringLiteral("Scanning target folder for exact duplicates…"),
      [this, subject](velmarq::ProgressCallback onProgress) {
        return checkTarget(subject, std::move(onProgress));
      },
      this);
  co_await checking;
}

QCoro::Task<std::optional<QString>> ScreenRequests::checkTarget(
    RequestSubject subject, velmarq::ProgressCallback onProgress) {
  QPointer<ScreenRequests> self(this);
  const std::string target = *subject.targetPath;
  std::optional<velmarq::ScanResult> result;
  std::optional<velmarq::TargetIndexInfo> info;
  try {
    QCoro::Task<velmarq::ScanResult> checking =
        subject.service->scanTarget(target, std::move(onProgress));
    result = co_await checking;
    if (!self)
      co_return std::nullopt;
    QCoro::Task<std::optional<velmarq::TargetIndexInfo>> reading =
        subject.service->getTargetIndexInfo(target);
    info = co_await reading;
  } catch (const velmarq::TargetCheckCancelled&) {
    co_return QStringLiteral("Target duplicate scan cancelled.");
  } catch (const AgentJobCancelled&) {
    co_return QStringLiteral("Target duplicate scan cancelled.");
  } catch (const std::exception& error) {
    const QString failure = QStringLiteral("Target duplicate scan failed: ") + errorText(error);
    if (self) {
      rule_.setStatus(failure);
      dependencies_.ui->showNotice(failure);
    }
    co_return failure;
  }
  if (!self)
    co_return std::nullopt;
  targetScanResult_ = std::move(result);
  targetIndexInfo_ = std::move(info);
  co_return QStringLiteral("Target scan complete: ") +
      QString::number(targetScanResult_->organizedTargetFiles) +
      QStringLiteral(" files organised from _unknown and ") +
      QString::number(targetScanResult_->duplicateGroups.size()) +
      QStringLiteral(" duplicate groups found.");
}

void ScreenRequests::stopAndReview() {
  const std::shared_ptr<VelmarqService> service = subject_().service;
  if (rule_.requestStop(service->isRemote() ? QStringLiteral("Cancelling the remote scan…")
                                            : QStringLiteral("Stopping after the current file…")))
    service->stopSourceScan();
}

void ScreenRequests::cancelTargetCheck() {
  if (rule_.requestCancel(QStringLiteral("Cancelling target library check…")))
    subject_().service->cancelTargetCheck();
}

QCoro::Task<void> ScreenRequests::follow(Controls controls, QString openingStatus,
                                         std::optional<velmarq::OperationProgress> progress,
                                         RequestRule::Work work) {
  if (busy())
    co_return;
  rule_.setProgress(std::move(progress));
  QCoro::Task<void> following =
      rule_.run(controls, std::move(openingStatus), std::move(work), this);
  co_await following;
}

// ---- The index summary and the changes of the other parts ----

QCoro::Task<void> ScreenRequests::loadTargetIndexInfo() {
  QPointer<ScreenRequests> self(this);
  const RequestSubject subject = subject_();
  const std::optional<std::string> path = subject.targetPath;
  if (!path) {
    targetIndexInfo_.reset();
    notifyChanged();
    co_return;
  }
  std::optional<velmarq::TargetIndexInfo> info;
  try {
    QCoro::Task<std::optional<velmarq::TargetIndexInfo>> reading =
        subject.service->getTargetIndexInfo(*path);
    info = co_await reading;
  } catch (const std::exception&) {
    info.reset();
  }
  if (!self || subject_().targetPath != path)
    co_return;
  targetIndexInfo_ = info;
  notifyChanged();
}

void ScreenRequests::showStatus(QString status) {
  rule_.setStatus(std::move(status));
  notifyChanged();
}

void ScreenRequests::dropPlanAndScanResult() {
  hasPlan_ = false;
  showsScan_ = false;
  releaseUnused();
}

void ScreenRequests::dropPlan() {
  hasPlan_ = false;
  releaseUnused();
}

void ScreenRequests::dropScanResult() {
  showsScan_ = false;
  releaseUnused();
}

void ScreenRequests::releaseUnused() {
  if (!held_)
    return;
  if (!hasPlan_ && !showsScan_)
    held_.reset();
  else if (!hasPlan_)
    held_->moves = std::vector<velmarq::MoveAction>();
}

void ScreenRequests::dropResultsOfTarget() {
  dropPlanAndScanResult();
  targetScanResult_.reset();
  targetIndexInfo_.reset();
}

void ScreenRequests::startOver(QString status) {
  dropResultsOfTarget();
  rule_.setProgress(std::nullopt);
  rule_.setStatus(std::move(status));
  markChanged();
}

void ScreenRequests::takePlan(PreparedPlan plan, std::optional<velmarq::TargetIndexInfo> info) {
  targetIndexInfo_ = std::move(info);
  held_ = std::move(plan);
  hasPlan_ = true;
  showsScan_ = true;
  notifyChanged();
}

void ScreenRequests::takeTargetCheck(std::optional<velmarq::ScanResult> result,
                                     std::optional<velmarq::TargetIndexInfo> info) {
  targetScanResult_ = std::move(result);
  targetIndexInfo_ = std::move(info);
  notifyChanged();
}

void ScreenRequests::keepOnlyMoves(std::vector<velmarq::MoveAction> moves) {
  if (!hasPlan_)
    return;
  if (moves.empty())
    dropPlan();
  else
    held_->moves = std::move(moves);
}

void ScreenRequests::takeCompletedMoves(std::optional<velmarq::TargetIndexInfo> info) {
  dropPlanAndScanResult();
  targetScanResult_.reset();
  targetIndexInfo_ = std::move(info);
}

}  // namespace tavrine
