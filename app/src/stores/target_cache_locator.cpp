/*
 * Finds the scan cache file for a target folder inside a target_scan_cache folder. That folder
 * lies under the given application data folder, or under Qt's writable AppDataLocation when none
 * was given, and velmarq::targetCacheFilePath chooses the file within it. An empty data location
 * throws a StateError.
 */
#include "tavrine/stores/target_cache_locator.h"

#include <QDir>
#include <QStandardPaths>

#include <utility>

#include "velmarq/base/errors.h"
#include "velmarq/library/target_cache.h"

namespace tavrine {

TargetCacheLocator::TargetCacheLocator(QString appDataFolder)
    : appDataFolder_(std::move(appDataFolder)) {}

std::string TargetCacheLocator::pathFor(const std::string& targetPath) const {
  const QString appData =
      appDataFolder_.value_or(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  if (appData.isEmpty()) {
    throw velmarq::StateError("The application data folder could not be determined.");
  }
  const QString cacheFolder = QDir(appData).filePath(QStringLiteral("target_scan_cache"));
  return velmarq::targetCacheFilePath(cacheFolder.toStdString(), targetPath);
}

}  // namespace tavrine
