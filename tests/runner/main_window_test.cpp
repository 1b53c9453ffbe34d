/*
 * Checks the main window built on test services: its title, its minimum and initial sizes, the
 * registry of the services it was given, and its folder access channel. `WindowOnTestServices`
 * keeps the preferences and application data in a temporary folder that outlives the window.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "folder_bookmarks.h"
#include "main_window.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tavrine/platform/method_channel.h"
#include "tavrine/screen/inventory_page.h"
#include "test_platform_services.h"

namespace tavrine {
namespace {

using test_support::testPlatformServices;
using test_support::waitForTask;
using velmarq::test::TempDir;

// A window on test services whose preferences live in a temporary folder.
struct WindowOnTestServices {
  // `dir` is declared before `window`, so it is constructed first and its paths exist when the
  // window is built; the window is also destroyed before the folder is removed.
  WindowOnTestServices()
      : window(testPlatformServices(QString::fromStdString(dir.file("preferences.ini")),
                                    QString::fromStdString(dir.file("app-data")))) {}

  TempDir dir;
  MainWindow window;
};

TEST(MainWindowTest, IsTitledTavrineWithTheMinimumSize) {
  WindowOnTestServices fixture;
  MainWindow& window = fixture.window;
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavrine"));
  EXPECT_EQ(window.minimumSize(), QSize(900, 650));
  EXPECT_NE(qobject_cast<InventoryPage*>(window.centralWidget()), nullptr);
}

TEST(MainWindowTest, KeepsItsFrameWhenShownAndCannotBeMadeSmallerThanTheMinimum) {
  WindowOnTestServices fixture;
  MainWindow& window = fixture.window;
  window.show();
  EXPECT_EQ(window.size(), MainWindow::initialSizeFor(
                               QGuiApplication::primaryScreen()->availableGeometry().size()));
  window.resize(400, 300);
  // Resizing below the minimum is clamped back to 900 by 650.
  EXPECT_EQ(window.size(), QSize(900, 650));
}

TEST(MainWindowTest, OpensNoLargerThanTheScreenAndNoSmallerThanTheMinimum) {
  struct Case {
    QSize available;
    QSize expected;
  };
  // The initial size is 1100 by 760 at most and the minimum at least, per side. For example, 1280
  // by 600 gives 1100 in width (capped) and 650 in height (raised to the minimum).
  const Case cases[] = {
      {QSize(1920, 1080), QSize(1100, 760)}, {QSize(1100, 760), QSize(1100, 760)},
      {QSize(1000, 700), QSize(1000, 700)},  {QSize(900, 650), QSize(900, 650)},
      {QSize(1280, 600), QSize(1100, 650)},  {QSize(800, 600), QSize(900, 650)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MainWindow::initialSizeFor(c.available), c.expected) << c.available.width();
}

// The raw pointers are taken before the set is moved into the window, so the test can check that
// the registry holds the very same objects.
TEST(MainWindowTest, RegistersTheServicesItWasGivenInThePlatformOrder) {
  TempDir dir;
  PlatformServiceSet services =
      testPlatformServices(QString::fromStdString(dir.file("preferences.ini")),
                           QString::fromStdString(dir.file("app-data")));
  const FolderChooser* folderChooser = services.folderChooser.get();
  const SecureStore* secureStore = services.secureStore.get();
  const PackageInfoProvider* packageInfo = services.packageInfo.get();
  const StandardDirectories* standardDirectories = services.standardDirectories.get();
  const PreferencesStore* preferencesStore = services.preferencesStore.get();

  MainWindow window(std::move(services));
  const PlatformServices& registry = window.platformServices();
  EXPECT_EQ(
      registry.registrationOrder(),
      (std::vector<QString>{QStringLiteral("folderChooser"), QStringLiteral("secureStore"),
                            QStringLiteral("packageInfo"), QStringLiteral("standardDirectories"),
                            QStringLiteral("preferencesStore")}));
  EXPECT_EQ(registry.folderChooser(), folderChooser);
  EXPECT_EQ(registry.secureStore(), secureStore);
  EXPECT_EQ(registry.packageInfo(), packageInfo);
  EXPECT_EQ(registry.standardDirectories(), standardDirectories);
  EXPECT_EQ(registry.preferencesStore(), preferencesStore);
}

TEST(MainWindowTest, ChannelAnswersACallMadeBeforeAnyEventIsProcessed) {
  WindowOnTestServices fixture;
  const QString photos = QString::fromStdString(fixture.dir.file("photos"));
  ASSERT_TRUE(QDir().mkpath(photos));

  MethodChannel& channel = fixture.window.folderAccessChannel();
  EXPECT_EQ(channel.name(), QStringLiteral("com.velmarq/folder_access"));
  ChannelMap arguments;
  arguments.entries.append({QStringLiteral("path"), photos});
  QCoro::Task<QVariant> call =
      channel.invokeMethod(QStringLiteral("saveAccess"), QVariant::fromValue(arguments));
  // Answered without the event loop having run.
  EXPECT_TRUE(call.isReady());
  // An invalid variant is the channel's answer for a successful save.
  EXPECT_FALSE(waitForTask(std::move(call)).isValid());
  EXPECT_EQ(fixture.window.accessedFolderURLs(), QStringList{photos});

  // A successful save also writes the bookmark under the folder's key in the preferences store.
  const std::optional<QString> stored = waitForTask(
      fixture.window.platformServices().preferencesStore()->readString(bookmarkKey(photos)));
  EXPECT_TRUE(stored.has_value());
}

}  // namespace
}  // namespace tavrine
