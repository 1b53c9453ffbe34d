/*
 * Checks the native services: every kind is present, package info has a three-part numeric version
 * and a digits-only build number, and the application support folder is the application data
 * location under the test application name.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>

#include "native_platform_services.h"
#include "support/wait_for.h"

namespace tavrine {
namespace {

using test_support::waitForTask;

TEST(NativePlatformServicesTest, ProvidesOneServiceOfEachKind) {
  const PlatformServiceSet services = nativePlatformServices();
  EXPECT_NE(services.folderChooser, nullptr);
  EXPECT_NE(services.secureStore, nullptr);
  EXPECT_NE(services.packageInfo, nullptr);
  EXPECT_NE(services.standardDirectories, nullptr);
  EXPECT_NE(services.preferencesStore, nullptr);
}

TEST(NativePlatformServicesTest, PackageInfoIsTheProjectVersionAndTheConfiguredBuildNumber) {
  BuildPackageInfoProvider provider;
  const PackageInfo info = waitForTask(provider.packageInfo());
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(info.version).hasMatch())
      << info.version.toStdString();
  // Empty unless the build was configured with one.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d*$")).match(info.buildNumber).hasMatch())
      << info.buildNumber.toStdString();
}

TEST(NativePlatformServicesTest, ApplicationSupportDirectoryIsTheAppDataLocation) {
  const AppDataStandardDirectories directories;
  const std::optional<QString> folder = directories.applicationSupportDirectory();
  // Must have a value before it is dereferenced below.
  ASSERT_TRUE(folder.has_value());
  // The tests run in QStandardPaths' test mode with their own application name.
  EXPECT_TRUE(folder->endsWith(QStringLiteral("/TavrineTests/TavrineTests")))
      << folder->toStdString();
}

}  // namespace
}  // namespace tavrine
