/*
 * Builds the processing service for the chosen mode. Remote mode wraps an agent client for the
 * given URL and token. Any other mode gets a local service with a new media scanner and cache
 * locator over the shared environment. Each call makes new objects, so services from different
 * calls share only env_.
 */
#include "tavrine/services/processing_service_factory.h"

#include <utility>

#include "tavrine/services/local_velmarq_service.h"
#include "tavrine/services/remote_velmarq_service.h"
#include "tavrine/stores/target_cache_locator.h"
#include "velmarq/worker/media_scanner.h"

namespace tavrine {

ProcessingServiceFactory::ProcessingServiceFactory(velmarq::Env& env,
                                                   std::optional<QString> appDataFolder)
    : env_(env), appDataFolder_(std::move(appDataFolder)) {}

ProcessingServiceFactory::~ProcessingServiceFactory() = default;

std::unique_ptr<VelmarqService> ProcessingServiceFactory::createService(ProcessingMode mode,
                                                                        const QString& agentUrl,
                                                                        const QString& agentToken) {
  // URL and token are used only here, and local mode ignores them.
  if (mode == ProcessingMode::remote)
    return std::make_unique<RemoteVelmarqService>(createAgentClient(agentUrl, agentToken));
  // Without an app data folder the locator is built with its default constructor.
  auto locator = appDataFolder_ ? std::make_shared<const TargetCacheLocator>(*appDataFolder_)
                                : std::make_shared<const TargetCacheLocator>();
  return std::make_unique<LocalVelmarqService>(env_, std::make_shared<velmarq::MediaScanner>(env_),
                                               std::move(locator));
}

std::unique_ptr<AgentClient> ProcessingServiceFactory::createAgentClient(
    const QString& agentUrl, const QString& agentToken) {
  return std::make_unique<AgentClient>(agentUrl, agentToken);
}

}  // namespace tavrine
