#ifndef TAVRINE_SERVICES_LOCAL_VELMARQ_SERVICE_H_
#define TAVRINE_SERVICES_LOCAL_VELMARQ_SERVICE_H_

#include <memory>

#include "tavrine/services/velmarq_service.h"
#include "tavrine/stores/target_cache_locator.h"
#include "velmarq/worker/media_scanner.h"

namespace tavrine {

// Runs the processing in this program over the inventory core. Every core operation that touches
// files (the scan and target workers, the index cache, the planner's existence tests, the moves)
// runs on a thread-pool thread, so the UI thread never waits for the disk; progress reaches
// `onProgress` on the UI thread. The service keeps no state of its own between calls.
//
// The scanner and the locator are shared with the running operation, so dropping the service
// while an operation runs cannot pull them from under it; the destructor asks a running scan to
// stop and a running target check to cancel.
class LocalVelmarqService : public VelmarqService {
 public:
  // The run lock and the execution work through `env`, which must outlive the service and its
  // running operations; the scanner works through its own (the same one, as the factory makes
  // it).
  LocalVelmarqService(velmarq::Env& env, std::shared_ptr<velmarq::MediaScanner> scanner,
                      std::shared_ptr<const TargetCacheLocator> cacheLocator);
  ~LocalVelmarqService() override;

  QCoro::Task<PreparedPlan> scanAndPlan(std::vector<velmarq::PhotoSource> sources,
                                        std::string targetPath,
                                        velmarq::TargetDateFolderFormat dateFolderFormat,
                                        velmarq::ProgressCallback onProgress) override;
  QCoro::Task<velmarq::ScanResult> scanTarget(std::string targetPath,
                                              velmarq::ProgressCallback onProgress) override;
  QCoro::Task<void> execute(PreparedPlan plan, std::vector<velmarq::PhotoSource> sources,
                            velmarq::ProgressCallback onProgress) override;
  void stopSourceScan() override;
  void cancelTargetCheck() override;
  QCoro::Task<std::optional<velmarq::TargetIndexInfo>> getTargetIndexInfo(
      std::string targetPath) override;
  bool isRemote() const override { return false; }

 private:
  velmarq::Env& env_;
  std::shared_ptr<velmarq::MediaScanner> scanner_;
  std::shared_ptr<const TargetCacheLocator> cacheLocator_;
};

}  // namespace tavrine

#endif  // TAVRINE_SERVICES_LOCAL_VELMARQ_SERVICE_H_
