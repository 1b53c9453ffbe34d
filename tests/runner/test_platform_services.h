#ifndef TAVRINE_TESTS_RUNNER_TEST_PLATFORM_SERVICES_H_
#define TAVRINE_TESTS_RUNNER_TEST_PLATFORM_SERVICES_H_

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

#include "native_platform_services.h"
#include "support/in_memory_stores.h"
#include "tavrine/platform/platform_services.h"
#include "tavrine/stores/preferences_store.h"

namespace tavrine::test_support {

// A folder chooser that answers a path set beforehand (none: the user cancelled) and records the
// confirm-button labels it was asked with.
class ScriptedFolderChooser : public FolderChooser {
 public:
  explicit ScriptedFolderChooser(std::optional<QString> answer = std::nullopt)
      : answer_(std::move(answer)) {}

  const QStringList& confirmButtonTexts() const { return confirmButtonTexts_; }

  QCoro::Task<std::optional<QString>> chooseFolder(QString, QString confirmButtonText) override {
    confirmButtonTexts_.append(confirmButtonText);
    co_return std::optional<QString>(answer_);
  }

 private:
  std::optional<QString> answer_;
  QStringList confirmButtonTexts_;
};

class FixedPackageInfoProvider : public PackageInfoProvider {
 public:
  explicit FixedPackageInfoProvider(PackageInfo info) : info_(std::move(info)) {}
  QCoro::Task<PackageInfo> packageInfo() override { co_return PackageInfo(info_); }

 private:
  PackageInfo info_;
};

class FixedStandardDirectories : public StandardDirectories {
 public:
  explicit FixedStandardDirectories(std::optional<QString> folder) : folder_(std::move(folder)) {}
  std::optional<QString> applicationSupportDirectory() const override { return folder_; }

 private:
  std::optional<QString> folder_;
};

// Services that touch neither the user's keychain nor the user's settings: the preferences live
// in the INI file `preferencesFile`, the application data in `appDataFolder`.
inline PlatformServiceSet testPlatformServices(const QString& preferencesFile,
                                               const QString& appDataFolder) {
  PlatformServiceSet services;
  services.folderChooser = std::make_unique<ScriptedFolderChooser>();
  services.secureStore = std::make_unique<InMemorySecureStore>();
  services.packageInfo = std::make_unique<FixedPackageInfoProvider>(
      PackageInfo{QStringLiteral("1.4.0"), QStringLiteral("27")});
  services.standardDirectories = std::make_unique<FixedStandardDirectories>(appDataFolder);
  services.preferencesStore = std::make_unique<QSettingsPreferencesStore>(preferencesFile);
  return services;
}

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_RUNNER_TEST_PLATFORM_SERVICES_H_
