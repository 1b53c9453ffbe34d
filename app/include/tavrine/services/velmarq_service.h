#ifndef TAVRINE_SERVICES_VELMARQ_SERVICE_H_
#define TAVRINE_SERVICES_VELMARQ_SERVICE_H_

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <vector>

#include "tavrine/agent/agent_records.h"
#include "tavrine/services/prepared_plan.h"
#include "velmarq/base/models.h"

namespace tavrine {

// Taking over a job that outlived the program: what a service whose work runs elsewhere (the
// agent) offers through VelmarqService::jobRecovery(). Same thread rules as the service.
class JobRecovery {
 public:
  JobRecovery() = default;
  JobRecovery(const JobRecovery&) = delete;
  JobRecovery& operator=(const JobRecovery&) = delete;
  virtual ~JobRecovery() = default;

  // The newest unfinished job of `targetPath` ("running", "executing" or "ready"), or none.
  virtual QCoro::Task<std::optional<AgentJobSnapshot>> findRecoverableJob(
      std::optional<std::string> targetPath) = 0;

  // Follows a job found again until it is ready or has ended; its reports reach `onProgress`.
  virtual QCoro::Task<AgentJobSnapshot> followRecoveredJob(
      AgentJobSnapshot job, velmarq::ProgressCallback onProgress) = 0;
};

// The one seam between the screen and the processing work: scanning and planning, executing a
// plan, the target library check, the index summary and the stop and cancel requests.
// Implemented in this process (LocalVelmarqService) and by the agent (RemoteVelmarqService).
//
// Thread: every operation is called on the UI thread; asynchronous operations complete there,
// and `onProgress` is called there, once per report, in order, before the operation completes.
// The service checks none of its arguments: the caller makes sure that at least one source and
// a target folder exist. Coroutine parameters are taken by value.
class VelmarqService {
 public:
  VelmarqService() = default;
  VelmarqService(const VelmarqService&) = delete;
  VelmarqService& operator=(const VelmarqService&) = delete;
  virtual ~VelmarqService() = default;

  // Scans `sources` (in priority order), checks what the target already holds and plans one
  // move per scanned file. A stopped scan is no failure: the plan then rests on the files hashed
  // before the stop. Throws velmarq::TargetCheckCancelled when the target check is cancelled.
  virtual QCoro::Task<PreparedPlan> scanAndPlan(std::vector<velmarq::PhotoSource> sources,
                                                std::string targetPath,
                                                velmarq::TargetDateFolderFormat dateFolderFormat,
                                                velmarq::ProgressCallback onProgress) = 0;

  // The target library check: files and duplicate groups of the target.
  virtual QCoro::Task<velmarq::ScanResult> scanTarget(std::string targetPath,
                                                      velmarq::ProgressCallback onProgress) = 0;

  // Carries `plan` out; `sources` are the screen's current sources (the clean-up roots).
  virtual QCoro::Task<void> execute(PreparedPlan plan, std::vector<velmarq::PhotoSource> sources,
                                    velmarq::ProgressCallback onProgress) = 0;

  // Ask the running source scan to stop, or the running target check to cancel. Both return at
  // once and do nothing when no such work runs.
  virtual void stopSourceScan() = 0;
  virtual void cancelTargetCheck() = 0;

  // The summary of the target's index, or none when it has no readable index.
  virtual QCoro::Task<std::optional<velmarq::TargetIndexInfo>> getTargetIndexInfo(
      std::string targetPath) = 0;

  virtual bool isRemote() const = 0;

  // The recovery of jobs that outlived the program; none when the work never outlives it (this
  // program's own processing). Lives as long as the service.
  virtual JobRecovery* jobRecovery() { return nullptr; }
};

}  // namespace tavrine

#endif  // TAVRINE_SERVICES_VELMARQ_SERVICE_H_
