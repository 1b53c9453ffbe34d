#ifndef TAVRINE_SERVICES_REMOTE_VELMARQ_SERVICE_H_
#define TAVRINE_SERVICES_REMOTE_VELMARQ_SERVICE_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavrine/agent/agent_client.h"
#include "tavrine/agent/agent_records.h"
#include "tavrine/services/velmarq_service.h"
#include "velmarq/base/models.h"

namespace tavrine {

// Capabilities an agent must offer before it is asked for a plan.
inline constexpr char kCapabilityTargetDateFolderHierarchy[] = "target-date-folder-hierarchy-v2";
inline constexpr char kCapabilitySourceOrganizationModes[] = "source-organization-modes-v1";
inline constexpr char kCapabilityCanonicalDuplicateFolders[] = "canonical-duplicate-folders-v1";
inline constexpr char kCapabilityEventFolderDatePolicy[] = "event-folder-date-policy-v2";

// The capability gates, tested in order by exact string equality: the message of the first
// capability that the plan of `sources` needs and `capabilities` lacks, or none when the agent
// can plan them. Two capabilities are needed always, two only when a source uses event folders.
std::optional<std::string> missingCapabilityMessage(
    const std::vector<std::string>& capabilities, const std::vector<velmarq::PhotoSource>& sources);

// Runs every processing operation as a job of the agent. A scan and plan and the execution of
// its plan are one agent job (started, then told to execute); a target check is a job of its own.
// While an operation follows a job, stopSourceScan and cancelTargetCheck send a stop or cancel
// request for it without waiting for the reply; the wait sees the effect in the job's later
// states. Failures of the agent pass on unchanged (see AgentClient).
//
// Thread: the UI thread, like the client. The client and the id of the followed job are shared
// with the running operations, so dropping the service while an operation or a stop request is in
// flight leaves them a valid client.
class RemoteVelmarqService : public VelmarqService, public JobRecovery {
 public:
  explicit RemoteVelmarqService(std::unique_ptr<AgentClient> client);
  ~RemoteVelmarqService() override;

  // Refused with velmarq::StateError, before any job exists, when the agent lacks a capability
  // the plan needs. The plan's targetPath is the argument, its agentJobId the job's id.
  QCoro::Task<PreparedPlan> scanAndPlan(std::vector<velmarq::PhotoSource> sources,
                                        std::string targetPath,
                                        velmarq::TargetDateFolderFormat dateFolderFormat,
                                        velmarq::ProgressCallback onProgress) override;
  QCoro::Task<velmarq::ScanResult> scanTarget(std::string targetPath,
                                              velmarq::ProgressCallback onProgress) override;
  // Tells the agent to carry out the plan of plan.agentJobId and follows the job until it has
  // completed. `sources` is not used: the agent cleans up by the sources of the job.
  QCoro::Task<void> execute(PreparedPlan plan, std::vector<velmarq::PhotoSource> sources,
                            velmarq::ProgressCallback onProgress) override;
  void stopSourceScan() override;
  void cancelTargetCheck() override;
  QCoro::Task<std::optional<velmarq::TargetIndexInfo>> getTargetIndexInfo(
      std::string targetPath) override;
  bool isRemote() const override { return true; }
  JobRecovery* jobRecovery() override { return this; }

  // The newest job (by createdAt) that is still "running", "executing" or "ready" and belongs to
  // `targetPath`: a job without a target path, or a call without one, matches.
  QCoro::Task<std::optional<AgentJobSnapshot>> findRecoverableJob(
      std::optional<std::string> targetPath) override;

  // Follows a job found again: a "ready" job is read once (no polling, no progress); a
  // scan-and-plan job is followed until "ready" or "completed", any other until "completed".
  QCoro::Task<AgentJobSnapshot> followRecoveredJob(AgentJobSnapshot job,
                                                   velmarq::ProgressCallback onProgress) override;

  // The id of the job an operation follows right now; none when none does.
  std::optional<std::string> activeJobId() const { return state_->activeJobId; }

 private:
  struct State {
    std::shared_ptr<AgentClient> client;
    std::optional<std::string> activeJobId;
  };

  // Waits for the job as the active one, which stop and cancel reach; it stops being the active
  // job when the wait ends, however it ends.
  static QCoro::Task<AgentJobSnapshot> followActiveJob(std::shared_ptr<State> state,
                                                       std::string jobId,
                                                       std::set<std::string> successStates,
                                                       velmarq::ProgressCallback onProgress);

  std::shared_ptr<State> state_;
};

}  // namespace tavrine

#endif  // TAVRINE_SERVICES_REMOTE_VELMARQ_SERVICE_H_
