/*
 * Implements the processing service against a remote agent. Each operation starts a job through
 * the client and follows it with followActiveJob until the job reaches one of the given success
 * states. State is shared through a shared_ptr and holds the client and the id of the job being
 * followed. stopSourceScan and cancelTargetCheck send their requests to that job. A plan carries
 * its job id, so execute runs that same job on the agent, and findRecoverableJob with
 * followRecoveredJob picks up jobs that are still running or ready.
 */
#include "tavrine/services/remote_velmarq_service.h"

#include <algorithm>
#include <set>
#include <utility>

#include "velmarq/base/errors.h"

namespace tavrine {

namespace {

using velmarq::PhotoSource;
using velmarq::SourceOrganizationMode;

// One requirement on the agent: the capability must be listed, or message becomes the error.
// onlyForEventFolders limits the check to source lists with an event-folder source.
struct CapabilityGate {
  const char* capability;
  bool onlyForEventFolders;
  const char* message;
};

// Gates are checked in this order, and only the first missing capability is reported.
constexpr CapabilityGate kCapabilityGates[] = {
    {kCapabilityTargetDateFolderHierarchy, false,
     "The remote agent is too old for configurable target folder formats. Install Tavrine Agent "
     "0.4.2 or newer."},
    {kCapabilitySourceOrganizationModes, true,
     "The remote agent is too old for event folder organization. Install Tavrine Agent 0.4.5 or "
     "newer."},
    {kCapabilityCanonicalDuplicateFolders, false,
     "The remote agent is too old for safe duplicate folder planning. Install Tavrine Agent "
     "0.4.6 or newer."},
    {kCapabilityEventFolderDatePolicy, true,
     "The remote agent is too old for the current event folder date rules. Install Tavrine Agent "
     "0.4.8 or newer."},
};

bool usesEventFolders(const std::vector<PhotoSource>& sources) {
  return std::any_of(sources.begin(), sources.end(), [](const PhotoSource& source) {
    return source.organizationMode == SourceOrganizationMode::eventFolders;
  });
}

bool isRecoverableState(const std::string& state) {
  // Only these states count as recoverable, and jobs in any other state are skipped.
  return state == kJobStateRunning || state == kJobStateExecuting || state == kJobStateReady;
}

// Moves the scan result out of `job`, which may hold a large one.
velmarq::ScanResult takeScanResult(AgentJobSnapshot& job) {
  // A job that ends without a scan result is an error rather than an empty result.
  if (!job.scanResult) {
    throw velmarq::StateError("The agent job \"" + job.id + "\" ended without a scan result.");
  }
  return std::move(*job.scanResult);
}

std::optional<velmarq::TargetIndexInfo> toTargetIndexInfo(
    const std::optional<AgentTargetIndexInfo>& info) {
  if (!info)
    return std::nullopt;
  // Only lastUpdated and fileCount are carried over.
  return velmarq::TargetIndexInfo{info->lastUpdated, info->fileCount};
}

// Sends a stop or cancel request for the followed job, when there is one, and drops its outcome:
// nobody waits for it and a failure changes nothing. The frame holds the client, so the request
// finishes even if the service goes away.
enum class JobRequest { stop, cancel };

QCoro::Task<void> sendWithoutWaiting(std::shared_ptr<AgentClient> client,
                                     std::optional<std::string> jobId, JobRequest request) {
  // With no followed job there is nothing to send.
  if (!jobId)
    co_return;
  try {
    if (request == JobRequest::stop) {
      co_await client->stopSourceScan(*jobId);
    } else {
      co_await client->cancel(*jobId);
    }
  } catch (...) {
    // Stop and cancel are requests; the followed job's later states show whether they took.
  }
}

}  // namespace

std::optional<std::string> missingCapabilityMessage(const std::vector<std::string>& capabilities,
                                                    const std::vector<PhotoSource>& sources) {
  // Gates for event folders are skipped when no source uses them, and every other capability is
  // matched by exact string. Example: a list lacking only the canonical duplicate capability
  // returns the third gate's message.
  const bool eventFolders = usesEventFolders(sources);
  for (const CapabilityGate& gate : kCapabilityGates) {
    if (gate.onlyForEventFolders && !eventFolders)
      continue;
    if (std::find(capabilities.begin(), capabilities.end(), gate.capability) ==
        capabilities.end()) {
      return gate.message;
    }
  }
  return std::nullopt;
}

// Every coroutine below copies state_ into its frame before its first wait and uses only that
// copy afterwards, so it never touches `this` once it has suspended.

RemoteVelmarqService::RemoteVelmarqService(std::unique_ptr<AgentClient> client)
    : state_(std::make_shared<State>(State{std::move(client), std::nullopt})) {}

RemoteVelmarqService::~RemoteVelmarqService() = default;

QCoro::Task<PreparedPlan> RemoteVelmarqService::scanAndPlan(
    std::vector<PhotoSource> sources, std::string targetPath,
    velmarq::TargetDateFolderFormat dateFolderFormat, velmarq::ProgressCallback onProgress) {
  std::shared_ptr<State> state = state_;
  const AgentInfo info = co_await state->client->getInfo();
  // Capabilities are checked before any job starts, so an agent that lacks one fails before work
  // begins.
  if (std::optional<std::string> message = missingCapabilityMessage(info.capabilities, sources)) {
    throw velmarq::StateError(*message);
  }
  const std::string jobId =
      co_await state->client->startScanAndPlan(sources, targetPath, dateFolderFormat);
  // A named set: GCC 12 cannot keep a braced list of character arrays across a co_await.
  std::set<std::string> successStates = {kJobStateReady};
  AgentJobSnapshot job =
      co_await followActiveJob(state, jobId, std::move(successStates), onProgress);
  PreparedPlan plan;
  plan.scanResult = takeScanResult(job);
  plan.moves = std::move(job.plan);
  plan.targetPath = targetPath;
  plan.targetIndexInfo = toTargetIndexInfo(job.targetIndex);
  // execute needs this id to run the plan on the agent.
  plan.agentJobId = jobId;
  co_return plan;
}

QCoro::Task<velmarq::ScanResult> RemoteVelmarqService::scanTarget(
    std::string targetPath, velmarq::ProgressCallback onProgress) {
  std::shared_ptr<State> state = state_;
  const std::string jobId = co_await state->client->startTargetScan(targetPath);
  std::set<std::string> successStates = {kJobStateCompleted};
  AgentJobSnapshot job =
      co_await followActiveJob(state, jobId, std::move(successStates), onProgress);
  co_return takeScanResult(job);
}

QCoro::Task<void> RemoteVelmarqService::execute(PreparedPlan plan,
                                                std::vector<PhotoSource> /*sources*/,
                                                velmarq::ProgressCallback onProgress) {
  std::shared_ptr<State> state = state_;
  // A plan without a job id, such as one the local service prepared, cannot run here.
  if (!plan.agentJobId)
    throw velmarq::StateError("Remote move plan has no agent job id.");
  const std::string jobId = *plan.agentJobId;
  // The job the plan came from is told to execute, then followed until it is completed.
  co_await state->client->execute(jobId);
  std::set<std::string> successStates = {kJobStateCompleted};
  co_await followActiveJob(state, jobId, std::move(successStates), onProgress);
}

void RemoteVelmarqService::stopSourceScan() {
  // The returned task is not awaited, so the call returns at once and any failure is dropped.
  sendWithoutWaiting(state_->client, state_->activeJobId, JobRequest::stop);
}

void RemoteVelmarqService::cancelTargetCheck() {
  sendWithoutWaiting(state_->client, state_->activeJobId, JobRequest::cancel);
}

QCoro::Task<std::optional<velmarq::TargetIndexInfo>> RemoteVelmarqService::getTargetIndexInfo(
    std::string targetPath) {
  std::shared_ptr<State> state = state_;
  const std::optional<AgentTargetIndexInfo> info =
      co_await state->client->getTargetIndexInfo(targetPath);
  co_return toTargetIndexInfo(info);
}

QCoro::Task<std::optional<AgentJobSnapshot>> RemoteVelmarqService::findRecoverableJob(
    std::optional<std::string> targetPath) {
  std::shared_ptr<State> state = state_;
  std::vector<AgentJobSnapshot> jobs = co_await state->client->listJobs();
  // The newest recoverable job; among equal creation times the first in the agent's order.
  AgentJobSnapshot* newest = nullptr;
  for (AgentJobSnapshot& job : jobs) {
    if (!isRecoverableState(job.state))
      continue;
    // A job without a target path is kept even when a target is given, and only a different known
    // path excludes it.
    if (targetPath && job.targetPath && *job.targetPath != *targetPath)
      continue;
    // The strict comparison keeps the earlier job on ties. Example: creation times 5, 9, 9 pick
    // the first 9.
    if (newest == nullptr ||
        job.createdAt.microsecondsSinceEpoch() > newest->createdAt.microsecondsSinceEpoch()) {
      newest = &job;
    }
  }
  if (newest == nullptr)
    co_return std::nullopt;
  // newest points into jobs, which lives in this frame, so the snapshot is moved out before the
  // frame ends.
  co_return std::move(*newest);
}

QCoro::Task<AgentJobSnapshot> RemoteVelmarqService::followRecoveredJob(
    AgentJobSnapshot job, velmarq::ProgressCallback onProgress) {
  std::shared_ptr<State> state = state_;
  // A ready job needs no waiting, so its current snapshot is fetched once.
  if (job.state == kJobStateReady)
    co_return co_await state->client->getJob(job.id);
  // A scan-and-plan job may stop at ready or go on to completed, so either ends the wait; other
  // jobs need completed.
  std::set<std::string> successStates =
      job.type == kJobTypeScanAndPlan ? std::set<std::string>{kJobStateReady, kJobStateCompleted}
                                      : std::set<std::string>{kJobStateCompleted};
  co_return co_await followActiveJob(state, job.id, std::move(successStates), onProgress);
}

QCoro::Task<AgentJobSnapshot> RemoteVelmarqService::followActiveJob(
    std::shared_ptr<State> state, std::string jobId, std::set<std::string> successStates,
    velmarq::ProgressCallback onProgress) {
  // Only one job id is tracked, so following a job replaces any earlier id. It is cleared on
  // success and on failure, so stop and cancel do not reach a finished job.
  state->activeJobId = jobId;
  try {
    AgentJobSnapshot job = co_await state->client->waitForJob(jobId, successStates, onProgress);
    state->activeJobId.reset();
    co_return job;
  } catch (...) {
    state->activeJobId.reset();
    throw;
  }
}

}  // namespace tavrine
