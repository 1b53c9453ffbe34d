/*
 * Handles the move-to-target request. It checks that no request is busy and that sources and a
 * target exist, scans and plans when no plan is held, and then hands the plan to MoveExecution for
 * confirmation and execution. The scan runs through the rule's run with stop and cancel controls.
 * Its outcome becomes either a status text or the plan held by the requests. A held plan is
 * reused, so a later call goes straight to confirmation.
 */
#include "tavrine/screen/move_request.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <utility>

#include "tavrine/agent/agent_errors.h"
#include "tavrine/screen/move_execution.h"
#include "tavrine/screen/screen_requests.h"
#include "tavrine/screen/screen_texts.h"
#include "velmarq/base/errors.h"

namespace tavrine {

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

MoveRequest::MoveRequest(RequestContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {
  // Receives its own copy of the context and is owned here, so it lives exactly as long as this
  // request.
  execution_ = std::make_unique<MoveExecution>(context_);
}

MoveRequest::~MoveRequest() = default;

QCoro::Task<void> MoveRequest::moveToTarget() {
  // While the rule is busy another request is running, and this call returns without any notice.
  if (context_.rule.busy())
    co_return;
  const RequestSubject subject = context_.subject();
  if (subject.sources.empty()) {
    context_.dependencies.ui->showNotice(QStringLiteral("Add at least one source folder first."));
    co_return;
  }
  if (!subject.targetPath) {
    context_.dependencies.ui->showNotice(QStringLiteral("Choose a target folder first."));
    co_return;
  }
  QPointer<MoveRequest> self(this);
  // Scans only when no plan is held; a plan left from an earlier scan, or trimmed after a stopped
  // execution, is reused as it is.
  if (!context_.requests.plan()) {
    // Clears the old progress and scan result so the new scan's reports start fresh.
    context_.rule.setProgress(std::nullopt);
    context_.requests.dropScanResult();
    QCoro::Task<void> scanning = context_.rule.run(
        {.stop = true, .cancel = true},
        subject.service->isRemote()
            ? QStringLiteral("Starting scan on the remote agent…")
            : QStringLiteral("Reading files and calculating SHA-256 hashes…"),
        [this, subject](velmarq::ProgressCallback onProgress) {
          return scanAndPlan(subject, std::move(onProgress));
        },
        this);
    co_await scanning;
    // No plan after the scan means it was cancelled or failed, and scanAndPlan has already set the
    // status.
    if (!self || !context_.requests.plan())
      co_return;
  }
  // An empty plan gives a status and a notice instead of a confirmation with nothing in it.
  if (context_.requests.moves().empty()) {
    context_.requests.showStatus(QStringLiteral("No supported media files were found."));
    context_.dependencies.ui->showNotice(
        QStringLiteral("No supported media files were found. Check the selected folders and "
                       "permissions."));
    co_return;
  }
  co_await execution_->confirmAndExecute();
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
    // The status is built before takePlan, because the plan is moved into the requests there.
    QString status = withUnreadFiles(
        QStringLiteral("Scan complete: ") + planCountsText(plan->moves) + QStringLiteral("."),
        plan->scanResult);
    context_.requests.takePlan(std::move(*plan));
    co_return status;
  }
  if (cancelledStatus) {
    context_.requests.dropPlan();
    co_return cancelledStatus;
  }
  // Reached only through the generic catch, so failure always holds a value here.
  context_.rule.setStatus(failure);
  context_.dependencies.ui->showNotice(*failure);
  co_return failure;
}

}  // namespace tavrine
