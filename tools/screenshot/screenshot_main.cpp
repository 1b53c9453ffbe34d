// Starts the screen over prepared folders and saves a picture of it: the sources and the target
// given on the command line are restored as stored settings, a scan and plan runs with the real
// local processing service, the plan confirmation dialog is pictured and declined, and the
// screen with the plan on show is pictured. Meant to run under a virtual X server (see
// scripts/screenshot.sh); the dialog is a panel inside the window, over the dimmed screen.
//
//   tavrine_screenshot --source DIR [--source DIR ...] --target DIR --out FILE.png
//                      [--dialog-out FILE.png] [--app-data DIR]
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "support/in_memory_stores.h"
#include "support/run_until.h"
#include "tavrine/dialogs/plan_confirmation_dialog.h"
#include "tavrine/platform/method_channel.h"
#include "tavrine/platform/platform_services.h"
#include "tavrine/screen/duplicate_group_list.h"
#include "tavrine/screen/inventory_page.h"
#include "tavrine/screen/velmarq_app.h"
#include "tavrine/services/processing_service_factory.h"
#include "tavrine/stores/agent_credential_store.h"
#include "tavrine/stores/settings_store.h"

namespace {

using namespace tavrine;
using test_support::runUntil;

// Reports the build's TAVRINE_VERSION with an empty second field, and completes at once, so the
// page needs no real package lookup.
class FixedPackageInfo : public PackageInfoProvider {
 public:
  QCoro::Task<PackageInfo> packageInfo() override {
    co_return PackageInfo{QStringLiteral(TAVRINE_VERSION), QString()};
  }
};

// Runs a local event loop for 300 ms so that queued repaints and layout changes are handled before
// the screen is pictured.
void settle() {
  QEventLoop loop;
  QTimer::singleShot(300, &loop, &QEventLoop::quit);
  loop.exec();
}

// Window id 0 grabs the whole primary screen, not just one widget. Returns false if the grab is
// empty or the file cannot be written. The file format follows from the path's suffix.
bool saveScreen(const QString& path) {
  const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
  return !picture.isNull() && picture.save(path);
}

// Prints the message with the tool's name to stderr and returns 1, so `return fail(...)` makes the
// process exit nonzero.
int fail(const char* message) {
  std::fprintf(stderr, "tavrine_screenshot: %s\n", message);
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TavrineScreenshot"));
  VelmarqApp app(application);

  QCommandLineParser parser;
  parser.addOption(
      {QStringLiteral("source"), QStringLiteral("A source folder."), QStringLiteral("dir")});
  parser.addOption(
      {QStringLiteral("target"), QStringLiteral("The target folder."), QStringLiteral("dir")});
  parser.addOption({QStringLiteral("out"), QStringLiteral("The picture of the screen."),
                    QStringLiteral("file")});
  parser.addOption({QStringLiteral("dialog-out"),
                    QStringLiteral("The picture of the plan confirmation dialog."),
                    QStringLiteral("file")});
  parser.addOption({QStringLiteral("app-data"), QStringLiteral("Where the target index caches go."),
                    QStringLiteral("dir")});
  parser.process(application);
  // Only --target and --out are required, so a run with no --source at all is accepted.
  if (!parser.isSet(QStringLiteral("target")) || !parser.isSet(QStringLiteral("out")))
    return fail("--target and --out are required");

  AppSettings settings;
  // Each repeated --source becomes a source, in the order given, with empty directories set to be
  // deleted.
  for (const QString& source : parser.values(QStringLiteral("source"))) {
    velmarq::PhotoSource photoSource;
    photoSource.path = source.toStdString();
    photoSource.deleteEmptyDirectories = true;
    settings.localWorkspace.sources.push_back(photoSource);
  }
  // Only the second source is switched to event folders, so a run with two or more sources shows
  // two organization modes. With one or no source, every source keeps its starting mode.
  if (settings.localWorkspace.sources.size() > 1) {
    settings.localWorkspace.sources[1].organizationMode =
        velmarq::SourceOrganizationMode::eventFolders;
  }
  settings.localWorkspace.targetPath = parser.value(QStringLiteral("target")).toStdString();

  auto preferences = std::make_unique<test_support::InMemoryPreferencesStore>();
  // Settings live in an in-memory preferences store. They are saved before the page is built, so
  // the page restores them like stored settings. The save is given 5 seconds to finish.
  auto settingsStore = std::make_shared<SettingsStore>(std::move(preferences));
  if (!test_support::finishes(settingsStore->save(settings), std::chrono::seconds(5)))
    return fail("could not prepare the settings");

  MethodChannel folderAccess(QStringLiteral("com.velmarq/folder_access"));
  // Every call on the folder access channel is answered with success, so folder access never
  // blocks the scan.
  folderAccess.setMethodCallHandler(
      [](const QString&, const QVariant&) { return MethodResult::success(); });
  FixedPackageInfo packageInfo;

  InventoryPageDependencies dependencies;
  dependencies.settingsStore = settingsStore;
  dependencies.agentCredentialStore =
      std::make_shared<AgentCredentialStore>(std::make_unique<test_support::InMemorySecureStore>());
  // Without --app-data, the target index caches go to a tavrine-screenshot folder under the system
  // temp path.
  const QString appData = parser.isSet(QStringLiteral("app-data"))
                              ? parser.value(QStringLiteral("app-data"))
                              : QDir::tempPath() + QStringLiteral("/tavrine-screenshot");
  dependencies.serviceFactory =
      std::make_shared<ProcessingServiceFactory>(velmarq::defaultEnv(), appData);
  dependencies.folderAccessChannel = &folderAccess;
  dependencies.packageInfo = &packageInfo;

  QWidget window;
  window.setWindowTitle(QString::fromLatin1(VelmarqApp::kTitle));
  auto* page = new InventoryPage(std::move(dependencies), &window);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  // The window is sized to the full primary screen, so the screen grab shows only this window.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  window.setGeometry(screen);
  window.show();

  InventoryPageState* state = page->state();
  // Restoring is done once the restore phase has left pending and the state is no longer busy.
  if (!runUntil(
          [&]() {
            return state->restorePhase() != InventoryPageState::RestorePhase::pending &&
                   !state->busy();
          },
          std::chrono::seconds(10)))
    return fail("the settings were not restored");

  // Starts the scan and plan with the real service. The wait for the dialog is 60 seconds because
  // the folders are actually processed.
  state->moveToTarget();
  PlanConfirmationDialog* dialog = nullptr;
  if (!runUntil(
          [&]() {
            // The dialog is looked up as a child of the page, because it is a panel inside the
            // window.
            dialog = page->findChild<PlanConfirmationDialog*>();
            return dialog && dialog->isVisible();
          },
          std::chrono::seconds(60)))
    return fail("no plan to confirm");
  settle();
  if (parser.isSet(QStringLiteral("dialog-out")) &&
      !saveScreen(parser.value(QStringLiteral("dialog-out"))))
    return fail("could not save the dialog picture");
  // Declining must leave the plan in place, because the final picture shows the plan preview.
  dialog->action(QStringLiteral("Cancel"))->click();
  if (!runUntil([&]() { return !state->busy() && state->plan().has_value(); },
                std::chrono::seconds(10)))
    return fail("the plan did not stay after declining");

  page->redrawNow();
  // The first duplicate group is expanded only if the scan found any groups.
  if (page->scanGroups()->groupCount() > 0)
    page->scanGroups()->setExpanded(0, true);
  settle();
  // The results pane shows the scan results and the plan preview from their heading on.
  QScrollArea* results = page->rightPane();
  // Finds the top of the scan results within the scroll content. For example, a top of 480 scrolls
  // to 468, leaving a 12 px margin above the heading. The scroll bar clamps values outside its
  // range.
  const int top = page->scanResults()->mapTo(results->widget(), QPoint(0, 0)).y();
  results->verticalScrollBar()->setValue(top - 12);
  settle();
  if (!saveScreen(parser.value(QStringLiteral("out"))))
    return fail("could not save the picture");
  return 0;
}
