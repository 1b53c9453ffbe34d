#include "tavrine/screen/screen_requests.h"

#include <QPointer>

#include <exception>
#include <utility>

#include "tavrine/agent/agent_errors.h"
#include "tavrine/screen/screen_texts.h"
#include "tavrine/screen/unfinished_moves.h"
#include "tavrine/services/background_task.h"
#include "velmarq/base/errors.h"

namespace tavrine {

namespace {

QString errorText(const std::exception& error) {
  return QString::fromUtf8(error.what());
}

PlanConfirmation planConfirmationFor(const std::vector<velmarq::MoveAction>& moves,
                                     const std::optional<velmarq::ScanResult>& scanResult) {
  PlanConfirmation confirmation;
  confirmation.allMoves = moves;
  for (const velmarq::MoveAction& move : moves) {
    if (move.isDuplicate) {
      confirmation.duplicateMoves.push_back(move);
      confirmation.duplicateBytes += move.sizeBytes;
    } else {
      confirmation.newMoves.push_back(move);
      confirmation.newBytes += move.sizeBytes;
    }
  }
  confirmation.partialScan = scanResult && scanResult->wasStopped;
  return confirmation;
}

}  // namespace

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

ScreenRequests::ScreenRequests(InventoryPageDependencies dependencies,
                               std::function<RequestSubject()> subject, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)), subject_(std::move(subject)) {}

const std::vector<velmarq::MoveAction>& ScreenRequests::moves() const {
  static const std::vector<velmarq::MoveAction> kNoMoves;
  return plan_ ? plan_->moves : kNoMoves;
}

// ---- Scan, plan and move ----

QCoro::Task<void> ScreenRequests::moveToTarget() {
  if (busy())
    co_return;
  const RequestSubject subject = subject_();
  if (subject.sources.empty()) {
    dependencies_.ui->showNotice(QStringLiteral("Add at least one source folder first."));
    co_return;
  }
  if (!subject.targetPath) {
    dependencies_.ui->showNotice(QStringLiteral("Choose a target folder first."));
    co_return;
  }
  QPointer<ScreenRequests> self(this);
  if (!plan_) {
    rule_.setProgress(std::nullopt);
    scanResult_.reset();
    QCoro::Task<void> scanning = rule_.run(
        {.stop = true, .cancel = true},
        subject.service->isRemote()
            ? QStringLiteral("Starting scan on the remote agent…")
            : QStringLiteral("Reading files and calculating SHA-256 hashes…"),
        [this, subject](velmarq::ProgressCallback onProgress) {
          return scanAndPlan(subject, std::move(onProgress));
        },
        this);
    co_await scanning;
    if (!self || !plan_)
      co_return;
  }
  if (moves().empty()) {
    rule_.setStatus(QStringLiteral("No supported media files were found."));
    notifyChanged();
    dependencies_.ui->showNotice(
        QStringLiteral("No supported media files were found. Check the selected folders and "
                       "permissions."));
    co_return;
  }
  co_await applyPlan();
}

QCoro::Task<std::optional<QString>> ScreenRequests::scanAndPlan(
    RequestSubject subject, velmarq::ProgressCallback onProgress) {
  QPointer<ScreenRequests> self(this);
  std::optional<PreparedPlan> plan;
  std::optional<QString> cancelledStatus;
  std::optional<QString> failure;
  try {
    QCoro::Task<PreparedPlan> planning = subject.service->scanAndPlan(
        subject.sources, *subject.targetPath, subject.dateFolderFormat, std::move(onProgress));
    plan = co_await planning;
  } catch (const velmarq::TargetCheckCancelled&) {
    cancelledStatus = QStringLiteral("Target library check cancelled. No files were moved.");
  } catch (const AgentJobCancelled&) {
    cancelledStatus = QStringLiteral("Remote scan cancelled. No files were moved.");
  } catch (const std::exception& error) {
    failure = QStringLiteral("Scan and plan failed: ") + errorText(error);
  }
  if (!self)
    co_return std::nullopt;
  if (plan) {
    const QString status =
        QStringLiteral("Scan complete: ") + planCountsText(plan->moves) + QStringLiteral(".");
    scanResult_ = plan->scanResult;
    targetIndexInfo_ = plan->targetIndexInfo;
    plan_ = std::move(plan);
    co_return status;
  }
  if (cancelledStatus) {
    plan_.reset();
    co_return cancelledStatus;
  }
  rule_.setStatus(failure);
  dependencies_.ui->showNotice(*failure);
  co_return failure;
}

QCoro::Task<void> ScreenRequests::applyPlan() {
  QPointer<ScreenRequests> self(this);
  const size_t moveCount = moves().size();
  const uint64_t mark = changeMark();
  dialogOpened();
  QCoro::Task<bool> confirming =
      dependencies_.ui->confirmPlan(planConfirmationFor(moves(), scanResult_));
  const bool confirmed = co_await confirming;
  if (!self)
    co_return;
  dialogClosed();
  const RequestSubject subject = subject_();
  if (!confirmed || !plan_ || !subject.targetPath || !unchangedSince(mark))
    co_return;
  // The scan's last report stays until the execution reports; its controls do not.
  QCoro::Task<void> executing = rule_.run(
      {},
      subject.service->isRemote() ? QStringLiteral("The remote agent is moving files…")
                                  : QStringLiteral("Moving files to the target folder…"),
      [this, subject, moveCount](velmarq::ProgressCallback onProgress) {
        return execute(subject, moveCount, std::move(onProgress));
      },
      this);
  co_await executing;
}

QCoro::Task<std::optional<QString>> ScreenRequests::execute(RequestSubject subject,
                                                            size_t moveCount,
                                                            velmarq::ProgressCallback onProgress) {
  QPointer<ScreenRequests> self(this);
  std::optional<velmarq::TargetIndexInfo> info;
  std::optional<QString> failure;
  try {
    // The plan and the sources are copied into the call before it first waits.
    QCoro::Task<void> executing =
        subject.service->execute(*plan_, subject.sources, std::move(onProgress));
    co_await executing;
    if (!self)
      co_return std::nullopt;
    QCoro::Task<std::optional<velmarq::TargetIndexInfo>> reading =
        subject.service->getTargetIndexInfo(*subject.targetPath);
    info = co_await reading;
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  if (!self)
    co_return std::nullopt;
  if (!failure) {
    takeCompletedMoves(info);
    co_return QString::number(moveCount) +
        QStringLiteral(" files moved successfully. Run a new scan.");
  }
  const QString stopped = QStringLiteral("Operation stopped: ") + *failure;
  rule_.setStatus(stopped);
  if (subject.service->isRemote())
    plan_.reset();
  else
    co_await keepUnfinishedMoves();
  co_return stopped;
}

QCoro::Task<void> ScreenRequests::keepUnfinishedMoves() {
  if (!plan_)
    co_return;
  QPointer<ScreenRequests> self(this);
  // The factory holds the environment; the background step keeps it alive.
  std::shared_ptr<ProcessingServiceFactory> factory = dependencies_.serviceFactory;
  const std::vector<velmarq::MoveAction> planned = plan_->moves;
  std::optional<std::vector<velmarq::MoveAction>> unfinished;
  std::function<std::vector<velmarq::MoveAction>()> check = [factory, planned]() {
    return unfinishedMoves(factory->env(), planned);
  };
  QCoro::Task<std::vector<velmarq::MoveAction>> checking =
      runInBackground<std::vector<velmarq::MoveAction>>(std::move(check));
  try {
    unfinished = co_await checking;
  } catch (const std::exception&) {
    // Moves that cannot be looked at stay in the plan; the retry reports what stops them.
    unfinished.reset();
  }
  if (!self || !unfinished || !plan_)
    co_return;
  if (unfinished->empty())
    plan_.reset();
  else
    plan_->moves = std::move(*unfinished);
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
  targetScanResult_ = result;
  targetIndexInfo_ = info;
  co_return QStringLiteral("Target scan complete: ") +
      QString::number(result->organizedTargetFiles) +
      QStringLiteral(" files organised from _unknown and ") +
      QString::number(result->duplicateGroups.size()) + QStringLiteral(" duplicate groups found.");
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
  scanResult_.reset();
  plan_.reset();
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
  scanResult_ = plan.scanResult;
  targetIndexInfo_ = std::move(info);
  plan_ = std::move(plan);
  notifyChanged();
}

void ScreenRequests::takeTargetCheck(std::optional<velmarq::ScanResult> result,
                                     std::optional<velmarq::TargetIndexInfo> info) {
  targetScanResult_ = std::move(result);
  targetIndexInfo_ = std::move(info);
  notifyChanged();
}

void ScreenRequests::takeCompletedMoves(std::optional<velmarq::TargetIndexInfo> info) {
  dropPlanAndScanResult();
  targetScanResult_.reset();
  targetIndexInfo_ = std::move(info);
}

}  // namespace tavrine
