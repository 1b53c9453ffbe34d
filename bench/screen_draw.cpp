// Measures the screen with a large result on show: a plan of 100,000 moves and a scan result of
// 50,000 duplicate groups. Reports the time to draw the screen when the plan arrives (the redraw
// from the state and the paint of the window) and the time to scroll the results pane from top
// to bottom one page at a time, painting every page.
//
// Usage: screen_draw [--moves N] [--groups N]   (runs on the offscreen platform by default)

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "support/in_memory_stores.h"
#include "support/run_until.h"
#include "tavrine/dialogs/plan_confirmation_dialog.h"
#include "tavrine/platform/method_channel.h"
#include "tavrine/screen/duplicate_group_list.h"
#include "tavrine/screen/inventory_page.h"
#include "tavrine/services/processing_service_factory.h"
#include "tavrine/stores/agent_credential_store.h"
#include "tavrine/stores/settings_store.h"
#include "tavrine/widgets/theme.h"

namespace {

using namespace tavrine;
using test_support::runUntil;

// A service whose scan answers the prepared plan at once.
class PreparedService : public VelmarqService {
 public:
  explicit PreparedService(std::shared_ptr<PreparedPlan> plan) : plan_(std::move(plan)) {}
  QCoro::Task<PreparedPlan> scanAndPlan(std::vector<velmarq::PhotoSource>, std::string,
                                        velmarq::TargetDateFolderFormat,
                                        velmarq::ProgressCallback) override {
    co_return *plan_;
  }
  QCoro::Task<velmarq::ScanResult> scanTarget(std::string, velmarq::ProgressCallback) override {
    co_return velmarq::ScanResult{};
  }
  QCoro::Task<void> execute(PreparedPlan, std::vector<velmarq::PhotoSource>,
                            velmarq::ProgressCallback) override {
    co_return;
  }
  void stopSourceScan() override {}
  void cancelTargetCheck() override {}
  QCoro::Task<std::optional<velmarq::TargetIndexInfo>> getTargetIndexInfo(std::string) override {
    co_return std::nullopt;
  }
  bool isRemote() const override { return false; }

 private:
  std::shared_ptr<PreparedPlan> plan_;
};

class PreparedServiceFactory : public ProcessingServiceFactory {
 public:
  explicit PreparedServiceFactory(std::shared_ptr<PreparedPlan> plan)
      : ProcessingServiceFactory(velmarq::defaultEnv()), plan_(std::move(plan)) {}
  std::unique_ptr<VelmarqService> createService(ProcessingMode, const QString&,
                                                const QString&) override {
    return std::make_unique<PreparedService>(plan_);
  }

 private:
  std::shared_ptr<PreparedPlan> plan_;
};

std::shared_ptr<PreparedPlan> largePlan(int moves, int groups) {
  auto plan = std::make_shared<PreparedPlan>();
  plan->targetPath = "/library";
  for (int index = 0; index < moves; ++index) {
    velmarq::MoveAction move;
    move.source = "/photos/camera/2024/IMG_" + std::to_string(index) + ".jpg";
    move.destination = "/library/2024/2024-05/2024-05-18/IMG_" + std::to_string(index) + ".jpg";
    move.isDuplicate = index % 4 == 0;
    move.sizeBytes = 2'000'000 + index;
    plan->moves.push_back(std::move(move));
  }
  for (int group = 0; group < groups; ++group) {
    velmarq::DuplicateGroup duplicate;
    for (int copy = 0; copy < 2 + group % 2; ++copy) {
      velmarq::MediaFile file;
      file.path =
          "/photos/copies/" + std::to_string(copy) + "/IMG_" + std::to_string(group) + ".jpg";
      file.sizeBytes = 3'000'000;
      file.sha256 = std::string(64, 'b');
      duplicate.files.push_back(file);
      plan->scanResult.files.push_back(file);
    }
    plan->scanResult.duplicateGroups.push_back(std::move(duplicate));
  }
  return plan;
}

// Draws the state now: the redraw, the layouts it asked for, and the paint of the window.
void drawNow(InventoryPage* page, QWidget* window) {
  page->redrawNow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  window->repaint();
}

int intOption(int argc, char** argv, const char* name, int fallback) {
  for (int index = 1; index + 1 < argc; ++index) {
    if (std::strcmp(argv[index], name) == 0)
      return std::atoi(argv[index + 1]);
  }
  return fallback;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  applyTheme(&application);
  const int moveCount = intOption(argc, argv, "--moves", 100000);
  const int groupCount = intOption(argc, argv, "--groups", 50000);

  QElapsedTimer timer;
  timer.start();
  std::shared_ptr<PreparedPlan> plan = largePlan(moveCount, groupCount);
  std::printf("prepared %d moves and %d duplicate groups in %lld ms\n", moveCount, groupCount,
              static_cast<long long>(timer.elapsed()));

  auto preferences = std::make_unique<test_support::InMemoryPreferencesStore>();
  auto settingsStore = std::make_shared<SettingsStore>(std::move(preferences));
  AppSettings settings;
  settings.localWorkspace.sources.push_back(velmarq::PhotoSource{"/photos"});
  settings.localWorkspace.targetPath = "/library";
  test_support::finishes(settingsStore->save(settings), std::chrono::seconds(5));

  MethodChannel channel(QStringLiteral("com.velmarq/folder_access"));
  channel.setMethodCallHandler(
      [](const QString&, const QVariant&) { return MethodResult::success(); });
  InventoryPageDependencies dependencies;
  dependencies.settingsStore = settingsStore;
  dependencies.agentCredentialStore =
      std::make_shared<AgentCredentialStore>(std::make_unique<test_support::InMemorySecureStore>());
  dependencies.serviceFactory = std::make_shared<PreparedServiceFactory>(plan);
  dependencies.folderAccessChannel = &channel;

  QWidget window;
  auto* page = new InventoryPage(std::move(dependencies), &window);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  window.resize(900, 650);
  window.show();
  runUntil([&]() { return window.windowHandle() && window.windowHandle()->isExposed(); },
           std::chrono::seconds(5));
  InventoryPageState* state = page->state();
  if (!runUntil(
          [&]() {
            return state->restorePhase() != InventoryPageState::RestorePhase::pending &&
                   !state->busy();
          },
          std::chrono::seconds(10))) {
    std::fprintf(stderr, "the settings were not restored\n");
    return 1;
  }
  drawNow(page, &window);

  // The first drawing with the plan: the redraw from the state and the paint of the window.
  qint64 drawNanoseconds = -1;
  QObject::connect(state, &InventoryPageState::changed, &window, [&]() {
    if (drawNanoseconds >= 0 || !state->plan())
      return;
    QElapsedTimer draw;
    draw.start();
    drawNow(page, &window);
    drawNanoseconds = draw.nsecsElapsed();
  });
  auto request = state->moveToTarget();
  PlanConfirmationDialog* dialog = nullptr;
  runUntil(
      [&]() {
        for (auto* open : page->findChildren<PlanConfirmationDialog*>())
          dialog = open->isVisible() ? open : dialog;
        return dialog != nullptr;
      },
      std::chrono::seconds(60));
  if (!dialog || drawNanoseconds < 0) {
    std::fprintf(stderr, "the plan did not arrive\n");
    return 1;
  }
  dialog->reject();
  runUntil([&]() { return !state->busy(); }, std::chrono::seconds(10));
  drawNow(page, &window);

  // A later redraw of the same state (as after every progress report or other change).
  QElapsedTimer again;
  again.start();
  const int redraws = 50;
  for (int index = 0; index < redraws; ++index)
    drawNow(page, &window);
  const double redrawMs = again.nsecsElapsed() / 1e6 / redraws;

  // Scroll the results pane from top to bottom, one page per frame.
  QScrollBar* scroll = page->rightPane()->verticalScrollBar();
  const int step = std::max(1, scroll->pageStep());
  std::vector<double> frames;
  int paintedFrames = 0;
  QElapsedTimer scrollTimer;
  scrollTimer.start();
  for (int value = 0; value <= scroll->maximum(); value += step) {
    QElapsedTimer frame;
    frame.start();
    scroll->setValue(value);
    window.repaint();
    frames.push_back(frame.nsecsElapsed() / 1e6);
    paintedFrames += page->scanGroups()->lastPaintedCardCount() > 0 ? 1 : 0;
  }
  const double scrollMs = scrollTimer.nsecsElapsed() / 1e6;
  std::sort(frames.begin(), frames.end());

  std::printf("first drawing with the plan: %.1f ms\n", drawNanoseconds / 1e6);
  std::printf("redraw of the same state: %.2f ms (mean of %d)\n", redrawMs, redraws);
  std::printf(
      "scroll top to bottom: %zu frames of %d px in %.0f ms; per frame median %.2f ms, "
      "95th percentile %.2f ms, worst %.2f ms\n",
      frames.size(), step, scrollMs, frames[frames.size() / 2], frames[frames.size() * 95 / 100],
      frames.back());
  std::printf("results pane height: %d px; frames that painted duplicate cards: %d\n",
              scroll->maximum() + scroll->pageStep(), paintedFrames);
  return 0;
}
