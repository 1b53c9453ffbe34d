#include "tavrine/screen/agent_job_recovery.h"

#include <QPointer>

#include <exception>
#include <utility>

#include "tavrine/screen/screen_texts.h"
#include "velmarq/base/errors.h"

namespace tavrine {

namespace {

QString couldNotResume(const std::exception& error) {
  return QStringLiteral("Could not resume the remote agent task: ") + errorText(error);
}

std::optional<velmarq::TargetIndexInfo> targetIndexInfoFromAgent(const AgentJobSnapshot& job) {
  if (!job.targetIndex)
    return std::nullopt;
  return velmarq::TargetIndexInfo{job.targetIndex->lastUpdated, job.targetIndex->fileCount};
}

// A resumed scan offers the controls of a scan, a resumed target check those of a target check;
// an execution offers none.
ScreenRequests::Controls controlsOfResumedJob(const AgentJobSnapshot& job) {
  if (job.state == kJobStateExecuting)
    return {};
  if (job.type == kJobTypeScanAndPlan)
    return {.stop = true, .cancel = true};
  if (job.type == kJobTypeTargetScan)
    return {.cancel = true};
  return {};
}

}  // namespace

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

AgentJobRecovery::AgentJobRecovery(ScreenSettings& settings, ScreenRequests& requests,
                                   std::function<std::optional<std::string>()> target,
                                   QObject* parent)
    : QObject(parent), settings_(settings), requests_(requests), target_(std::move(target)) {}

void AgentJobRecovery::forgetAgentInfo() {
  agentInfo_.reset();
  ++agentInfoVersion_;
}

QCoro::Task<void> AgentJobRecovery::refreshAgentInfo() {
  if (settings_.processingMode() != ProcessingMode::remote)
    co_return;
  QPointer<AgentJobRecovery> self(this);
  const uint64_t read = ++agentInfoVersion_;
  std::optional<AgentInfo> info;
  try {
    std::unique_ptr<AgentClient> client = settings_.agentClient();
    QCoro::Task<AgentInfo> asking = client->getInfo();
    info = co_await asking;
  } catch (const std::exception&) {
    info.reset();
  }
  if (!self || read != agentInfoVersion_ || settings_.processingMode() != ProcessingMode::remote)
    co_return;
  agentInfo_ = info;
  Q_EMIT changed();
}

QCoro::Task<void> AgentJobRecovery::resumeJob() {
  if (requests_.busy())
    co_return;
  std::shared_ptr<VelmarqService> service = settings_.service();
  JobRecovery* recovery = service->jobRecovery();
  if (!recovery)
    co_return;
  QPointer<AgentJobRecovery> self(this);
  const uint64_t mark = requests_.changeMark();

  std::optional<AgentJobSnapshot> job;
  std::optional<QString> failure;
  try {
    QCoro::Task<std::optional<AgentJobSnapshot>> searching =
        recovery->findRecoverableJob(target_());
    job = co_await searching;
  } catch (const std::exception& error) {
    failure = couldNotResume(error);
  }
  if (!self)
    co_return;
  // While the search ran the screen was idle: a request that began meanwhile, a change of what
  // the job was looked for, or a dialog open now owns the screen, and this resumption ends
  // quietly.
  if (!requests_.unchangedSince(mark) || settings_.service() != service || requests_.dialogOpen())
    co_return;
  if (failure) {
    requests_.showStatus(*failure);
    co_return;
  }
  if (!job)
    co_return;
  const ScreenRequests::Controls controls = controlsOfResumedJob(*job);
  QString status = resumedJobStatus(*job);
  std::optional<velmarq::OperationProgress> progress = job->progress;
  // A listed job may carry its results: it is moved into the work, never copied (the rule runs
  // the work once).
  QCoro::Task<void> following = requests_.follow(
      controls, std::move(status), std::move(progress),
      [this, service, found = std::move(*job)](velmarq::ProgressCallback onProgress) mutable {
        return followJob(service, std::move(found), std::move(onProgress));
      });
  co_await following;
}

QCoro::Task<std::optional<QString>> AgentJobRecovery::followJob(
    std::shared_ptr<VelmarqService> service, AgentJobSnapshot job,
    velmarq::ProgressCallback onProgress) {
  QPointer<AgentJobRecovery> self(this);
  std::optional<AgentJobSnapshot> final;
  std::optional<QString> failure;
  try {
    QCoro::Task<AgentJobSnapshot> following =
        service->jobRecovery()->followRecoveredJob(std::move(job), std::move(onProgress));
    final = co_await following;
  } catch (const std::exception& error) {
    failure = couldNotResume(error);
  }
  if (!self || failure)
    co_return failure;
  QCoro::Task<std::optional<QString>> taking = takeResults(service, std::move(*final));
  co_return co_await taking;
}

QCoro::Task<std::optional<QString>> AgentJobRecovery::takeResults(
    std::shared_ptr<VelmarqService> service, AgentJobSnapshot final) {
  QPointer<AgentJobRecovery> self(this);
  const std::optional<std::string> target = target_();
  if (final.type == kJobTypeScanAndPlan && final.state == kJobStateReady) {
    const std::optional<std::string> planTarget = final.targetPath ? final.targetPath : target;
    if (!final.scanResult || !planTarget)
      co_return couldNotResume(velmarq::StateError("The recovered scan has incomplete results."));
    const QString status = QStringLiteral("Remote scan complete: ") + planCountsText(final.plan) +
                           QStringLiteral(". Review the results to continue.");
    // The results are large: they are moved out of the job, never copied.
    PreparedPlan plan;
    plan.scanResult = std::move(*final.scanResult);
    plan.moves = std::move(final.plan);
    plan.targetPath = *planTarget;
    plan.targetIndexInfo = targetIndexInfoFromAgent(final);
    plan.agentJobId = final.id;
    requests_.takePlan(std::move(plan));
    co_return status;
  }
  if (final.type == kJobTypeTargetScan) {
    requests_.takeTargetCheck(std::move(final.scanResult), targetIndexInfoFromAgent(final));
    co_return QStringLiteral("The target index refresh completed on the remote agent.");
  }
  if (final.state != kJobStateCompleted)
    co_return std::nullopt;
  std::optional<velmarq::TargetIndexInfo> info;
  if (target) {
    QCoro::Task<std::optional<velmarq::TargetIndexInfo>> reading =
        service->getTargetIndexInfo(*target);
    try {
      info = co_await reading;
    } catch (const std::exception& error) {
      co_return couldNotResume(error);
    }
    if (!self)
      co_return std::nullopt;
  }
  requests_.takeCompletedMoves(info);
  co_return QString::number(final.plan.size()) +
      QStringLiteral(" files were moved successfully while the app was closed.");
}

}  // namespace tavrine
