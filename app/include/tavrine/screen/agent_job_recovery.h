#ifndef TAVRINE_SCREEN_AGENT_JOB_RECOVERY_H_
#define TAVRINE_SCREEN_AGENT_JOB_RECOVERY_H_

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tavrine/agent/agent_records.h"
#include "tavrine/screen/screen_requests.h"
#include "tavrine/screen/screen_settings.h"
#include "tavrine/services/velmarq_service.h"

namespace tavrine {

// The agent as the screen knows it: what the agent reported about itself, and the job of the
// target that outlived the program, found at start-up (or after new settings) and followed as a
// request of its own. The service in use decides whether jobs can outlive the program
// (VelmarqService::jobRecovery()); this program's own processing has none to find.
//
// Thread: UI thread. Every asynchronous step checks after each wait that this object still
// exists and ends quietly when it does not.
class AgentJobRecovery : public QObject {
  Q_OBJECT

 public:
  // `target` reads the target folder on screen.
  AgentJobRecovery(ScreenSettings& settings, ScreenRequests& requests,
                   std::function<std::optional<std::string>()> target, QObject* parent = nullptr);

  // What the agent reported about itself; none shows "Agent not connected".
  const std::optional<AgentInfo>& agentInfo() const { return agentInfo_; }
  // The agent's address or token changed: the information goes, and reads begun before are
  // dropped when they answer.
  void forgetAgentInfo();

  // Reads the agent's description (remote mode only). Never fails. Reads answer in any order:
  // only the answer of the latest one begun since the information was last forgotten is shown.
  QCoro::Task<void> refreshAgentInfo();
  // Takes over an unfinished job of the target, when the service can have one and no request
  // runs. Never fails. The screen stays idle while it looks for the job; a search that ends
  // after another request began or the sources, the target or the processing settings changed,
  // or while one of the screen's dialogs is open, ends quietly without taking the job over.
  QCoro::Task<void> resumeJob();

 Q_SIGNALS:
  void changed();

 private:
  // Follows `job` to its end and hands its results to the requests; the status to end with.
  QCoro::Task<std::optional<QString>> followJob(std::shared_ptr<VelmarqService> service,
                                                AgentJobSnapshot job,
                                                velmarq::ProgressCallback onProgress);
  // Hands the results of a job that ended as `final` to the requests; the status to end with.
  QCoro::Task<std::optional<QString>> takeResults(std::shared_ptr<VelmarqService> service,
                                                  AgentJobSnapshot final);

  ScreenSettings& settings_;
  ScreenRequests& requests_;
  std::function<std::optional<std::string>()> target_;
  std::optional<AgentInfo> agentInfo_;
  // Taken anew by every read of the information and every time it is forgotten.
  uint64_t agentInfoVersion_ = 0;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_AGENT_JOB_RECOVERY_H_
