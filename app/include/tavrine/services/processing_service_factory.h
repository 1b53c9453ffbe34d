#ifndef TAVRINE_SERVICES_PROCESSING_SERVICE_FACTORY_H_
#define TAVRINE_SERVICES_PROCESSING_SERVICE_FACTORY_H_

#include <QString>

#include <memory>
#include <optional>

#include "tavrine/agent/agent_client.h"
#include "tavrine/services/velmarq_service.h"
#include "tavrine/stores/app_settings.h"
#include "velmarq/env/env.h"

namespace tavrine {

// Makes the processing services and agent clients of the main screen. Every call makes a new
// object that nobody else holds. Tests derive from it to hand in services of their own. The one
// environment of the app's file work: the local services (their scanner, the run lock and the
// execution) and the screen (the removal of an emptied source folder) work through env().
//
// Thread: UI thread.
class ProcessingServiceFactory {
 public:
  // `appDataFolder`: the folder below which local services keep the target index caches; none
  // uses the standard application data folder. `env` must outlive the factory and every service
  // it made.
  explicit ProcessingServiceFactory(velmarq::Env& env,
                                    std::optional<QString> appDataFolder = std::nullopt);
  ProcessingServiceFactory(const ProcessingServiceFactory&) = delete;
  ProcessingServiceFactory& operator=(const ProcessingServiceFactory&) = delete;
  virtual ~ProcessingServiceFactory();

  velmarq::Env& env() const { return env_; }

  // `local`: a LocalVelmarqService over a new MediaScanner and TargetCacheLocator. `remote`: a
  // RemoteVelmarqService over createAgentClient(agentUrl, agentToken). Throws the address error
  // of AgentClient for an address that cannot be normalised (remote only).
  virtual std::unique_ptr<VelmarqService> createService(ProcessingMode mode,
                                                        const QString& agentUrl,
                                                        const QString& agentToken);

  // A new AgentClient with a network access manager of its own. Throws
  // velmarq::FormatException for an address that cannot be normalised.
  virtual std::unique_ptr<AgentClient> createAgentClient(const QString& agentUrl,
                                                         const QString& agentToken);

 private:
  velmarq::Env& env_;
  std::optional<QString> appDataFolder_;
};

}  // namespace tavrine

#endif  // TAVRINE_SERVICES_PROCESSING_SERVICE_FACTORY_H_
