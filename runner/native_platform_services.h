#ifndef TAVRINE_RUNNER_NATIVE_PLATFORM_SERVICES_H_
#define TAVRINE_RUNNER_NATIVE_PLATFORM_SERVICES_H_

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "tavrine/platform/platform_services.h"

namespace tavrine {

// One platform service of each kind, before the window registers them.
struct PlatformServiceSet {
  std::unique_ptr<FolderChooser> folderChooser;
  std::unique_ptr<SecureStore> secureStore;
  std::unique_ptr<PackageInfoProvider> packageInfo;
  std::unique_ptr<StandardDirectories> standardDirectories;
  std::unique_ptr<PreferencesStore> preferencesStore;
};

// The services of a desktop session: the QFileDialog folder chooser, the system keychain, this
// build's package information, QStandardPaths::AppDataLocation and the application's QSettings.
PlatformServiceSet nativePlatformServices();

// The version and build number this program was built with (CMake's project version and the
// TAVRINE_BUILD_NUMBER cache variable, empty when not given).
class BuildPackageInfoProvider : public PackageInfoProvider {
 public:
  QCoro::Task<PackageInfo> packageInfo() override;
};

// QStandardPaths::AppDataLocation; creates nothing.
class AppDataStandardDirectories : public StandardDirectories {
 public:
  std::optional<QString> applicationSupportDirectory() const override;
};

}  // namespace tavrine

#endif  // TAVRINE_RUNNER_NATIVE_PLATFORM_SERVICES_H_
