/*
 * Runs the duplicate scan of the target folder for the screen and turns its outcome into a status
 * text. scanTargetForDuplicates checks the shared request rule and the target, clears old progress
 * and results, and hands checkTarget to rule.run with cancelling allowed. checkTarget scans, then
 * reads the index info and stores both in the results. cancel asks the rule first and tells the
 * service to stop only when the rule agrees.
 */
#include "tavrine/screen/target_check_request.h"

#include <QPointer>

#include <exception>
#include <string>
#include <utility>

#include "tavrine/agent/agent_errors.h"
#include "tavrine/screen/screen_texts.h"
#include "velmarq/base/errors.h"

namespace tavrine {

namespace {

// Example: 12 organised files and 3 duplicate groups give "Target scan complete: 12 files
// organised from _unknown and 3 duplicate groups found.", which withUnreadFiles then receives
// together with the result.
QString completionStatus(const velmarq::ScanResult& result) {
  return withUnreadFiles(QStringLiteral("Target scan complete: ") +
                             QString::number(result.organizedTargetFiles) +
                             QStringLiteral(" files organised from _unknown and ") +
                             QString::number(result.duplicateGroups.size()) +
                             QStringLiteral(" duplicate groups found."),
                         result);
}

}  // namespace

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

TargetCheckRequest::TargetCheckRequest(RequestContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {}

QCoro::Task<void> TargetCheckRequest::scanTargetForDuplicates() {
  // A scan requested while another request is running is ignored without a message.
  if (context_.rule.busy())
    co_return;
  const RequestSubject subject = context_.subject();
  if (!subject.targetPath) {
    context_.dependencies.ui->showNotice(QStringLiteral("Choose a target folder first."));
    co_return;
  }
  context_.rule.setProgress(std::nullopt);
  context_.results.dropTargetScanResult();
  QCoro::Task<void> checking = context_.rule.run(
      {.cancel = true}, QStringLiteral("Scanning target folder for exact duplicates…"),
      [this, subject](velmarq::ProgressCallback onProgress) {
        return checkTarget(subject, std::move(onProgress));
      },
      this);
  co_await checking;
}

QCoro::Task<std::optional<QString>> TargetCheckRequest::checkTarget(
    RequestSubject subject, velmarq::ProgressCallback onProgress) {
  // self guards every use of members after a wait, and when the object is gone the scan returns no
  // status.
  QPointer<TargetCheckRequest> self(this);
  const std::string target = *subject.targetPath;
  std::optional<velmarq::ScanResult> result;
  std::optional<velmarq::TargetIndexInfo> info;
  try {
    QCoro::Task<velmarq::ScanResult> checking =
        subject.service->scanTarget(target, std::move(onProgress));
    result = co_await checking;
    if (!self)
      co_return std::nullopt;
    // Index info is read only after a successful scan, and a failure in either step reaches the
    // same handlers.
    QCoro::Task<std::optional<velmarq::TargetIndexInfo>> reading =
        subject.service->getTargetIndexInfo(target);
    info = co_await reading;
  } catch (const velmarq::TargetCheckCancelled&) {
    // Both kinds of cancellation end with the same message, with no notice and no status set here.
    co_return QStringLiteral("Target duplicate scan cancelled.");
  } catch (const AgentJobCancelled&) {
    co_return QStringLiteral("Target duplicate scan cancelled.");
  } catch (const std::exception& error) {
    // Other failures set the status and show a notice only while this object still exists, and the
    // text is returned either way.
    const QString failure = QStringLiteral("Target duplicate scan failed: ") + errorText(error);
    if (self) {
      context_.rule.setStatus(failure);
      context_.dependencies.ui->showNotice(failure);
    }
    co_return failure;
  }
  if (!self)
    co_return std::nullopt;
  // The status is built first because the result is moved out on the next line.
  QString status = completionStatus(*result);
  context_.results.takeTargetCheck(std::move(result), std::move(info));
  co_return status;
}

void TargetCheckRequest::cancel() {
  // The service is told to cancel only when requestCancel returns true, and it is reached through
  // the current subject.
  if (context_.rule.requestCancel(QStringLiteral("Cancelling target library check…")))
    context_.subject().service->cancelTargetCheck();
}

}  // namespace tavrine
