#ifndef TAVRINE_STORES_TARGET_CACHE_LOCATOR_H_
#define TAVRINE_STORES_TARGET_CACHE_LOCATOR_H_

#include <QString>

#include <optional>
#include <string>

namespace tavrine {

// Names the index cache file of a target library: a file in "target_scan_cache" under the
// application's data folder. Creates nothing and tests nothing for existence; the path is worked
// out anew at every call.
class TargetCacheLocator {
 public:
  // Below QStandardPaths::AppDataLocation.
  TargetCacheLocator() = default;
  // Below `appDataFolder` in place of the standard location.
  explicit TargetCacheLocator(QString appDataFolder);

  // Throws velmarq::StateError when the system names no application data folder.
  std::string pathFor(const std::string& targetPath) const;

 private:
  std::optional<QString> appDataFolder_;
};

}  // namespace tavrine

#endif  // TAVRINE_STORES_TARGET_CACHE_LOCATOR_H_
