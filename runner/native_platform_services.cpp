/*
 * Builds the desktop set of platform services and implements two of them. Package information
 * comes from build-time version macros, and the application-data folder comes from QStandardPaths.
 */
#include "native_platform_services.h"

#include <QStandardPaths>

#include "file_dialog_folder_chooser.h"
#include "tavrine/stores/preferences_store.h"
#include "tavrine/stores/secure_store.h"

namespace tavrine {

PlatformServiceSet nativePlatformServices() {
  PlatformServiceSet services;
  services.folderChooser = std::make_unique<FileDialogFolderChooser>();
  services.secureStore = std::make_unique<KeychainSecureStore>();
  services.packageInfo = std::make_unique<BuildPackageInfoProvider>();
  services.standardDirectories = std::make_unique<AppDataStandardDirectories>();
  services.preferencesStore = std::make_unique<QSettingsPreferencesStore>();
  return services;
}

QCoro::Task<PackageInfo> BuildPackageInfoProvider::packageInfo() {
  co_return PackageInfo{QStringLiteral(TAVRINE_VERSION), QStringLiteral(TAVRINE_BUILD_NUMBER)};
}

std::optional<QString> AppDataStandardDirectories::applicationSupportDirectory() const {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // writableLocation answers an empty text when the location cannot be determined; that is
  // reported as no folder rather than as an empty path.
  if (folder.isEmpty())
    return std::nullopt;
  return folder;
}

}  // namespace tavrine
