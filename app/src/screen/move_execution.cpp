#include "tavrine/screen/move_execution.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tavrine/screen/open_dialog.h"
#include "tavrine/screen/screen_requests.h"
#include "tavrine/screen/screen_texts.h"
#include "tavrine/screen/unfinished_moves.h"
#include "tavrine/services/background_task.h"
#include "velmarq/base/errors.h"

namespace tavrine {

namespace {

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

QString completedStatus(size_t moveCount, const std::optional<QString>& indexNotUpdatedCause) {
  const QString moved = QString::number(moveCount) + QStringLiteral(" files moved successfully");
  if (!indexNotUpdatedCause)
    return moved + QStringLiteral(". Run a new scan.");
  const QString cause = *indexNotUpdatedCause;
  return moved + QStringLiteral(", but the target index could not be updated: ") + cause +
         (cause.endsWith(u'.') ? QStringLiteral(" ") : QStringLiteral(". ")) +
         QStringLiteral("Run a new scan.");
}

}  // namespace

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

MoveExecution::MoveExecution(RequestContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {}

QCoro::Task<void> MoveExecution::confirmAndExecute() {
  QPointer<MoveExecution> self(this);
  const size_t moveCount = context_.requests.moves().size();
  const uint64_t mark = context_.rule.changeMark();
  OpenDialog dialog(context_.requests, this);
  bool confirmed = false;
  std::optional<QString> failure;
  try {
    QCoro::Task<bool> confirming = context_.dependencies.ui->confirmPlan(
        planConfirmationFor(context_.requests.moves(), context_.requests.scanResult()));
    confirmed = co_await confirming;
  } catch (const std::exception& error) {
    failure = operationStoppedStatus(error);
  }
  if (!self)
    co_return;
  dialog.close();
  if (failure) {
    context_.requests.showStatus(*failure);
    co_return;
  }
  const RequestSubject subject = context_.subject();
  if (!confirmed || !context_.requests.plan() || !subject.targetPath ||
      !context_.rule.unchangedSince(mark))
    co_return;
  // The scan's last report stays until the execution reports; its controls do not.
  QCoro::Task<void> executing = context_.rule.run(
      {},
      subject.service->isRemote() ? QStringLiteral("The remote agent is moving files…")
                                  : QStringLiteral("Moving files to the target folder…"),
      [this, subject, moveCount](velmarq::ProgressCallback onProgress) {
        return execute(subject, moveCount, std::move(onProgress));
      },
      this);
  co_await executing;
}

QCoro::Task<std::optional<QString>> MoveExecution::execute(RequestSubject subject, size_t moveCount,
                                                           velmarq::ProgressCallback onProgress) {
  QPointer<MoveExecution> self(this);
  std::optional<QString> indexNotUpdatedCause;
  std::optional<QString> stopped;
  try {
    // The plan and the sources are copied into the call before it first waits.
    QCoro::Task<void> executing =
        subject.service->execute(*context_.requests.plan(), subject.sources, std::move(onProgress));
    co_await executing;
  } catch (const velmarq::TargetIndexNotUpdated& error) {
    // Every move was done; only the index lags behind them until the next run.
    indexNotUpdatedCause = QString::fromStdString(error.cause());
  } catch (const std::exception& error) {
    stopped = operationStoppedStatus(error);
  }
  if (!self)
    co_return std::nullopt;
  if (stopped) {
    QCoro::Task<QString> stopping = stop(subject, *stopped);
    co_return co_await stopping;
  }
  QCoro::Task<std::optional<QString>> completing =
      complete(subject, moveCount, indexNotUpdatedCause);
  co_return co_await completing;
}

QCoro::Task<std::optional<QString>> MoveExecution::complete(
    RequestSubject subject, size_t moveCount, std::optional<QString> indexNotUpdatedCause) {
  QPointer<MoveExecution> self(this);
  std::optional<velmarq::TargetIndexInfo> info;
  std::optional<QString> stopped;
  try {
    QCoro::Task<std::optional<velmarq::TargetIndexInfo>> reading =
        subject.service->getTargetIndexInfo(*subject.targetPath);
    info = co_await reading;
  } catch (const std::exception& error) {
    stopped = operationStoppedStatus(error);
  }
  if (!self)
    co_return std::nullopt;
  // An index that could not be updated may well not be read either: the moves stay completed.
  if (stopped && !indexNotUpdatedCause) {
    QCoro::Task<QString> stopping = stop(subject, *stopped);
    co_return co_await stopping;
  }
  context_.requests.takeCompletedMoves(info);
  co_return completedStatus(moveCount, indexNotUpdatedCause);
}

QCoro::Task<QString> MoveExecution::stop(RequestSubject subject, QString stopped) {
  context_.rule.setStatus(stopped);
  if (subject.service->isRemote())
    context_.requests.dropPlan();
  else
    co_await keepUnfinishedMoves();
  co_return stopped;
}

QCoro::Task<void> MoveExecution::keepUnfinishedMoves() {
  if (!context_.requests.plan())
    co_return;
  QPointer<MoveExecution> self(this);
  // The factory holds the environment; the background step keeps it alive.
  std::shared_ptr<ProcessingServiceFactory> factory = context_.dependencies.serviceFactory;
  // The planned moves are copied once, into the background step.
  std::function<std::vector<velmarq::MoveAction>()> check =
      [factory, planned = context_.requests.plan()->moves]() {
        return unfinishedMoves(factory->env(), planned);
      };
  std::optional<std::vector<velmarq::MoveAction>> unfinished;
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
  context_.requests.keepOnlyMoves(std::move(*unfinished));
}

}  // namespace tavrine
