#include "tavrine/screen/move_request.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tavrine/agent/agent_errors.h"
#include "tavrine/screen/screen_requests.h"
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
                                     const velmarq::ScanResult* scanResult) {
  PlanConfirmation confirmation;
  confirmation.moveCount = moves.size();
  for (const velmarq::MoveAction& move : moves) {
    if (move.isDuplicate) {
      ++confirmation.duplicateCount;
      confirmation.duplicateBytes += move.sizeBytes;
    } else {
      ++confirmation.newCount;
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

MoveRequest::MoveRequest(InventoryPageDependencies dependencies, ScreenRequests& requests,
                         RequestRule& rule, std::function<RequestSubject()> subject,
                         QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      requests_(requests),
      rule_(rule),
      subject_(std::move(subject)) {}

QCoro::Task<void> MoveRequest::moveToTarget() {
  if (rule_.busy())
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
  QPointer<MoveRequest> self(this);
  if (!requests_.plan()) {
    rule_.setProgress(std::nullopt);
    requests_.dropScanResult();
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
    if (!self || !requests_.plan())
      co_return;
  }
  if (requests_.moves().empty()) {
    requests_.showStatus(QStringLiteral("No supported media files were found."));
    dependencies_.ui->showNotice(
        QStringLiteral("No supported media files were found. Check the selected folders and "
                       "permissions."));
    co_return;
  }
  co_await confirmAndExecute();
}

QCoro::Task<std::optional<QString>> MoveRequest::scanAndPlan(RequestSubject subject,
                                                             velmarq::ProgressCallback onProgress) {
  QPointer<MoveRequest> self(this);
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
    QString status =
        QStringLiteral("Scan complete: ") + planCountsText(plan->moves) + QStringLiteral(".");
    if (!plan->scanResult.errors.empty())
      status += QStringLiteral(" ") + QString::number(plan->scanResult.errors.size()) +
                QStringLiteral(" files could not be read.");
    std::optional<velmarq::TargetIndexInfo> info = plan->targetIndexInfo;
    requests_.takePlan(std::move(*plan), std::move(info));
    co_return status;
  }
  if (cancelledStatus) {
    requests_.dropPlan();
    co_return cancelledStatus;
  }
  rule_.setStatus(failure);
  dependencies_.ui->showNotice(*failure);
  co_return failure;
}

QCoro::Task<void> MoveRequest::confirmAndExecute() {
  QPointer<MoveRequest> self(this);
  const size_t moveCount = requests_.moves().size();
  const uint64_t mark = rule_.changeMark();
  rule_.dialogOpened();
  QCoro::Task<bool> confirming =
      dependencies_.ui->confirmPlan(planConfirmationFor(requests_.moves(), requests_.scanResult()));
  const bool confirmed = co_await confirming;
  if (!self)
    co_return;
  rule_.dialogClosed();
  const RequestSubject subject = subject_();
  if (!confirmed || !requests_.plan() || !subject.targetPath || !rule_.unchangedSince(mark))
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

QCoro::Task<std::optional<QString>> MoveRequest::execute(RequestSubject subject, size_t moveCount,
                                                         velmarq::ProgressCallback onProgress) {
  QPointer<MoveRequest> self(this);
  std::optional<velmarq::TargetIndexInfo> info;
  std::optional<QString> failure;
  try {
    // The plan and the sources are copied into the call before it first waits.
    QCoro::Task<void> executing =
        subject.service->execute(*requests_.plan(), subject.sources, std::move(onProgress));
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
    requests_.takeCompletedMoves(info);
    co_return QString::number(moveCount) +
        QStringLiteral(" files moved successfully. Run a new scan.");
  }
  const QString stopped = QStringLiteral("Operation stopped: ") + *failure;
  rule_.setStatus(stopped);
  if (subject.service->isRemote())
    requests_.dropPlan();
  else
    co_await keepUnfinishedMoves();
  co_return stopped;
}

QCoro::Task<void> MoveRequest::keepUnfinishedMoves() {
  if (!requests_.plan())
    co_return;
  QPointer<MoveRequest> self(this);
  // The factory holds the environment; the background step keeps it alive.
  std::shared_ptr<ProcessingServiceFactory> factory = dependencies_.serviceFactory;
  const std::vector<velmarq::MoveAction> planned = requests_.plan()->moves;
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
  if (!self || !unfinished)
    co_return;
  requests_.keepOnlyMoves(std::move(*unfinished));
}

}  // namespace tavrine
