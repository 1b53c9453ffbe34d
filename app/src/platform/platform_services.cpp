/*
 * Each register method takes ownership of one platform service. It also appends that service's
 * name to registrationOrder_, which keeps a record of the order in which services were registered.
 */
#include "tavrine/platform/platform_services.h"

#include <utility>

namespace tavrine {

void PlatformServices::registerFolderChooser(std::unique_ptr<FolderChooser> service) {
  folderChooser_ = std::move(service);
  // Registering the same kind of service again replaces the earlier one, yet appends its name
  // again, so the order can list a name twice.
  registrationOrder_.emplace_back(QString::fromLatin1(kFolderChooser));
}

void PlatformServices::registerSecureStore(std::unique_ptr<SecureStore> service) {
  secureStore_ = std::move(service);
  registrationOrder_.emplace_back(QString::fromLatin1(kSecureStore));
}

void PlatformServices::registerPackageInfo(std::unique_ptr<PackageInfoProvider> service) {
  packageInfo_ = std::move(service);
  registrationOrder_.emplace_back(QString::fromLatin1(kPackageInfo));
}

void PlatformServices::registerStandardDirectories(std::unique_ptr<StandardDirectories> service) {
  standardDirectories_ = std::move(service);
  registrationOrder_.emplace_back(QString::fromLatin1(kStandardDirectories));
}

void PlatformServices::registerPreferencesStore(std::unique_ptr<PreferencesStore> service) {
  preferencesStore_ = std::move(service);
  registrationOrder_.emplace_back(QString::fromLatin1(kPreferencesStore));
}

}  // namespace tavrine
