// Measures the screen where the user waits for it, with a plan of 100,000 moves and scan results
// of 50,000 duplicate groups:
//
// - the state update that applies a result, up to the first paint of the window that shows it:
//   after a local scan, a local target check, a scan of a scripted agent, a target check of the
//   agent and a finished agent scan taken over at start-up; closing the plan confirmation; and,
//   last, "Move files" on the local plan with a service that executes it at once, up to the
//   screen that follows the execution;
// - scrolling the results pane with real wheel events, over collapsed and over expanded groups,
//   each step up to its paint (and, beside them, the scroll bar moved a page at a time, which
//   repaints the whole pane at each step).
//
// Each figure is printed beside its goal. For the local cases the wait starts when the service
// hands its result over; for the agent's cases when the agent is asked for the job that carries
// the result, so the wait includes the transfer and the reading of the reply (which run off the
// UI thread). "UI busy" sums the stretches in which the UI thread answered no timer for more than
// a millisecond; "longest stall" is the longest of them.
//
// Usage: screen_draw [--moves N] [--groups N] [--steps N]
// (runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/in_memory_stores.h"
#include "support/run_until.h"
#include "support/test_agent.h"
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
using Clock = std::chrono::steady_clock;
using test_support::runUntil;

constexpr double kUpdateGoalMs = 100;
constexpr double kScrollGoalMs = 16;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// ---- the results ----

std::vector<velmarq::DuplicateGroup> largeGroups(int groups, const std::string& root) {
  std::vector<velmarq::DuplicateGroup> result;
  result.reserve(groups);
  for (int group = 0; group < groups; ++group) {
    velmarq::DuplicateGroup duplicate;
    for (int copy = 0; copy < 2 + group % 2; ++copy) {
      velmarq::MediaFile file;
      file.path = root + "/copies/" + std::to_string(copy) + "/2024/05/IMG_" +
                  std::to_string(group) + ".jpg";
      file.sizeBytes = 3'000'000;
      file.sha256 = std::string(64, 'b');
      duplicate.files.push_back(std::move(file));
    }
    result.push_back(std::move(duplicate));
  }
  return result;
}

PreparedPlan largePlan(int moves, int groups) {
  PreparedPlan plan;
  plan.targetPath = "/library";
  plan.moves.reserve(moves);
  for (int index = 0; index < moves; ++index) {
    velmarq::MoveAction move;
    move.source = "/photos/camera/2024/IMG_" + std::to_string(index) + ".jpg";
    move.destination = "/library/2024/2024-05/2024-05-18/IMG_" + std::to_string(index) + ".jpg";
    move.isDuplicate = index % 4 == 0;
    move.sizeBytes = 2'000'000 + index;
    plan.moves.push_back(std::move(move));
  }
  plan.scanResult.duplicateGroups = largeGroups(groups, "/photos");
  for (const velmarq::DuplicateGroup& group : plan.scanResult.duplicateGroups)
    plan.scanResult.files.insert(plan.scanResult.files.end(), group.files.begin(),
                                 group.files.end());
  return plan;
}

// The same results as an agent sends them: a job snapshot with "scanResult" and "plan".
std::string agentFileJson(const std::string& path) {
  return R"({"path":")" + path +
         R"(","sourcePath":"/volume1/In","sizeBytes":3000000,)"
         R"("modified":"2024-03-01T08:00:00Z","sha256":")" +
         std::string(64, 'b') + R"("})";
}

QByteArray agentJobJson(const std::string& id, const std::string& type, const std::string& state,
                        int moves, int groups) {
  std::string extra = R"("scanResult":{"files":[)";
  std::string groupsJson;
  bool firstFile = true;
  for (int group = 0; group < groups; ++group) {
    groupsJson += group ? "," : "";
    groupsJson += R"({"sha256":")" + std::string(64, 'b') + R"(","files":[)";
    for (int copy = 0; copy < 2 + group % 2; ++copy) {
      const std::string file = agentFileJson("/volume1/In/copies/" + std::to_string(copy) +
                                             "/2024/05/IMG_" + std::to_string(group) + ".jpg");
      groupsJson += (copy ? "," : "") + file;
      extra += (firstFile ? "" : ",") + file;
      firstFile = false;
    }
    groupsJson += "]}";
  }
  extra += R"(],"duplicateGroups":[)" + groupsJson + "]}";
  if (moves > 0) {
    extra += R"(,"plan":[)";
    for (int move = 0; move < moves; ++move) {
      extra += move ? "," : "";
      extra += R"({"source":"/volume1/In/camera/IMG_)" + std::to_string(move) +
               R"(.jpg","destination":"/volume1/Library/2024/2024-05/IMG_)" + std::to_string(move) +
               R"(.jpg","sha256":")" + std::string(64, 'a') + R"(","isDuplicate":)" +
               (move % 4 == 0 ? "true" : "false") + R"(,"sizeBytes":2000000})";
    }
    extra += "]";
  }
  return test_support::jobJson(id, type, state, "2024-03-07T10:15:00Z", "/volume1/Library", extra);
}

// ---- a local service whose results wait until released ----

// Holds an operation back until opened; opening resumes it at once.
class Release {
 public:
  // What an operation awaits (copied freely: it refers to the release).
  struct Awaiter {
    Release* release;
    bool await_ready() const noexcept { return release->open_; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { release->waiting_ = waiting; }
    void await_resume() const noexcept {}
  };
  Awaiter wait() { return Awaiter{this}; }

  bool holding() const { return static_cast<bool>(waiting_); }
  void open() {
    open_ = true;
    if (std::coroutine_handle<> waiting = std::exchange(waiting_, {}))
      waiting.resume();
  }
  void close() { open_ = false; }

 private:
  bool open_ = false;
  std::coroutine_handle<> waiting_;
};

struct HeldResults {
  std::shared_ptr<const PreparedPlan> plan;
  std::shared_ptr<const velmarq::ScanResult> targetResult;
  Release release;
};

class HeldService : public VelmarqService {
 public:
  explicit HeldService(std::shared_ptr<HeldResults> held) : held_(std::move(held)) {}
  QCoro::Task<PreparedPlan> scanAndPlan(std::vector<velmarq::PhotoSource>, std::string,
                                        velmarq::TargetDateFolderFormat,
                                        velmarq::ProgressCallback) override {
    // The copy is made before the wait: the service hands over a finished result.
    PreparedPlan plan = *held_->plan;
    co_await held_->release.wait();
    co_return std::move(plan);
  }
  QCoro::Task<velmarq::ScanResult> scanTarget(std::string, velmarq::ProgressCallback) override {
    velmarq::ScanResult result = *held_->targetResult;
    co_await held_->release.wait();
    co_return std::move(result);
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
  std::shared_ptr<HeldResults> held_;
};

class HeldServiceFactory : public ProcessingServiceFactory {
 public:
  explicit HeldServiceFactory(std::shared_ptr<HeldResults> held)
      : ProcessingServiceFactory(velmarq::defaultEnv()), held_(std::move(held)) {}
  std::unique_ptr<VelmarqService> createService(ProcessingMode mode, const QString& url,
                                                const QString& token) override {
    if (mode == ProcessingMode::remote)
      return ProcessingServiceFactory::createService(mode, url, token);
    return std::make_unique<HeldService>(held_);
  }

 private:
  std::shared_ptr<HeldResults> held_;
};

// ---- a scripted agent on its own thread ----

// An agent with one finished scan "ready-1" to take over, which answers a new scan ("scan-1")
// and a target check ("check-1") at their first poll. Its replies are made before it starts; it
// notes when a job carrying results is asked for.
class ThreadedAgent {
 public:
  ThreadedAgent(int moves, int groups) {
    readyList_ = "{\"jobs\":[" +
                 test_support::jobJson("ready-1", "scanAndPlan", "ready", "2024-03-07T10:15:00Z",
                                       "/volume1/Library") +
                 "]}";
    readyJob_ = agentJobJson("ready-1", "scanAndPlan", "ready", moves, groups);
    scanJob_ = agentJobJson("scan-1", "scanAndPlan", "ready", moves, groups);
    checkJob_ = agentJobJson("check-1", "targetScan", "completed", 0, groups);
    thread_.start();
    context_.moveToThread(&thread_);
    QMetaObject::invokeMethod(
        &context_,
        [this]() {
          agent_ = std::make_unique<test_support::TestAgent>();
          agent_->setHandler(
              [this](const test_support::RecordedRequest& request) { return answer(request); });
        },
        Qt::BlockingQueuedConnection);
  }
  ~ThreadedAgent() {
    QMetaObject::invokeMethod(
        &context_, [this]() { agent_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }

  QString baseUrl() const { return agent_->baseUrl(); }
  size_t replyBytes() const { return static_cast<size_t>(scanJob_.size()); }
  // When a job carrying results was last asked for.
  Clock::time_point resultsAskedAt() const {
    return Clock::time_point(Clock::duration(resultsAskedAt_.load()));
  }

 private:
  test_support::CannedReply answer(const test_support::RecordedRequest& request) {
    const std::string target = request.target.toStdString();
    if (target == "/v1/info") {
      return test_support::jsonReply(
          R"({"name":"Scripted agent","version":"1.0","apiVersion":1,"allowedRoots":["/volume1"],)"
          R"("capabilities":["target-date-folder-hierarchy-v2","source-organization-modes-v1",)"
          R"("canonical-duplicate-folders-v1","event-folder-date-policy-v2"]})");
    }
    if (target == "/v1/jobs")
      return test_support::jsonReply(readyList_);
    if (target == "/v1/jobs/scan-and-plan")
      return test_support::jsonReply(R"({"id":"scan-1"})");
    if (target == "/v1/jobs/target-scan")
      return test_support::jsonReply(R"({"id":"check-1"})");
    if (target.starts_with("/v1/target-index?"))
      return test_support::targetIndexOfFiveReply();
    const std::pair<std::string, QByteArray> jobs[] = {{"/v1/jobs/ready-1", readyJob_},
                                                       {"/v1/jobs/scan-1", scanJob_},
                                                       {"/v1/jobs/check-1", checkJob_}};
    for (const auto& [path, body] : jobs) {
      if (target == path) {
        resultsAskedAt_ = Clock::now().time_since_epoch().count();
        return test_support::jsonReply(body);
      }
    }
    return test_support::jsonReply(R"({"error":"Unknown request."})", 404);
  }

  QByteArray readyList_;
  QByteArray readyJob_;
  QByteArray scanJob_;
  QByteArray checkJob_;
  std::atomic<Clock::rep> resultsAskedAt_{0};
  QThread thread_;
  QObject context_;
  std::unique_ptr<test_support::TestAgent> agent_;
};

// ---- the window and the clock of the UI thread ----

// The top-level window; notes when each paint of it has ended.
class MeasuredWindow : public QWidget {
 public:
  bool event(QEvent* event) override {
    const bool painting = event->type() == QEvent::UpdateRequest;
    const Clock::time_point start = Clock::now();
    const bool handled = QWidget::event(event);
    if (painting) {
      lastPaintMs_ = millisecondsBetween(start, Clock::now());
      ++paints_;
      if (afterPaint)
        afterPaint();
    }
    return handled;
  }
  int paints() const { return paints_; }
  // How long the last paint took.
  double lastPaintMs() const { return lastPaintMs_; }
  std::function<void()> afterPaint;

 private:
  int paints_ = 0;
  double lastPaintMs_ = 0;
};

// Notes every turn of the UI thread's event loop (a zero timer), to tell how long it answered
// nothing.
class LoopClock {
 public:
  LoopClock() {
    timer_.setInterval(0);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this]() { turns_.push_back(Clock::now()); });
  }
  void start() {
    turns_.clear();
    timer_.start();
  }
  void stop() { timer_.stop(); }

  struct Figures {
    double busyMs = 0;
    double longestMs = 0;
  };
  // The gaps between turns in [from, to], counting the ends as turns.
  Figures between(Clock::time_point from, Clock::time_point to) const {
    Figures figures;
    Clock::time_point previous = from;
    auto account = [&](Clock::time_point turn) {
      const double gap = millisecondsBetween(previous, turn);
      if (gap > 1.0)
        figures.busyMs += gap;
      figures.longestMs = std::max(figures.longestMs, gap);
      previous = turn;
    };
    for (Clock::time_point turn : turns_) {
      if (turn > from && turn < to)
        account(turn);
    }
    account(to);
    return figures;
  }

 private:
  QTimer timer_;
  std::vector<Clock::time_point> turns_;
};

// ---- one screen ----

struct Screen {
  std::unique_ptr<MethodChannel> channel;
  std::unique_ptr<MeasuredWindow> window;
  InventoryPage* page = nullptr;

  InventoryPageState* state() const { return page->state(); }
};

std::unique_ptr<Screen> openScreen(const AppSettings& settings,
                                   std::shared_ptr<ProcessingServiceFactory> factory) {
  auto preferences = std::make_unique<test_support::InMemoryPreferencesStore>();
  auto settingsStore = std::make_shared<SettingsStore>(std::move(preferences));
  test_support::finishes(settingsStore->save(settings), std::chrono::seconds(5));

  auto screen = std::make_unique<Screen>();
  screen->channel = std::make_unique<MethodChannel>(QStringLiteral("com.velmarq/folder_access"));
  screen->channel->setMethodCallHandler(
      [](const QString&, const QVariant&) { return MethodResult::success(); });
  InventoryPageDependencies dependencies;
  dependencies.settingsStore = settingsStore;
  dependencies.agentCredentialStore =
      std::make_shared<AgentCredentialStore>(std::make_unique<test_support::InMemorySecureStore>());
  dependencies.serviceFactory = std::move(factory);
  dependencies.folderAccessChannel = screen->channel.get();

  screen->window = std::make_unique<MeasuredWindow>();
  screen->page = new InventoryPage(std::move(dependencies), screen->window.get());
  auto* layout = new QVBoxLayout(screen->window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(screen->page);
  screen->window->resize(900, 650);
  screen->window->show();
  runUntil([&]() { return screen->window->windowHandle()->isExposed(); }, std::chrono::seconds(5));
  return screen;
}

PlanConfirmationDialog* openConfirmation(const Screen& screen) {
  for (auto* dialog : screen.page->findChildren<PlanConfirmationDialog*>()) {
    if (dialog->isVisible())
      return dialog;
  }
  return nullptr;
}

bool showsScanResults(const Screen& screen, int groups) {
  return screen.page->scanResults()->isVisible() && screen.page->planPreview()->isVisible() &&
         screen.page->scanGroups()->groupCount() == groups;
}

bool showsTargetResults(const Screen& screen, int groups) {
  return screen.page->targetResults()->isVisible() &&
         screen.page->targetGroups()->groupCount() == groups;
}

struct Wait {
  double waitMs = -1;
  double paintMs = 0;  // the first paint that shows the result
  LoopClock::Figures loop;
};

// Runs until the first paint of the window after which `shown` holds (and `alsoDone`, checked
// after it), and measures from `from` (read once the paint has happened) to that paint.
Wait waitForFirstPaint(
    Screen& screen, LoopClock& loop, const std::function<Clock::time_point()>& from,
    const std::function<bool()>& shown,
    const std::function<bool()>& alsoDone = [] { return true; }) {
  std::optional<Clock::time_point> painted;
  double paintMs = 0;
  screen.window->afterPaint = [&]() {
    if (!painted && shown()) {
      painted = Clock::now();
      paintMs = screen.window->lastPaintMs();
    }
  };
  const bool done =
      runUntil([&]() { return painted.has_value() && alsoDone(); }, std::chrono::seconds(120));
  screen.window->afterPaint = nullptr;
  Wait wait;
  if (!done || !painted)
    return wait;
  const Clock::time_point start = from();
  wait.waitMs = millisecondsBetween(start, *painted);
  wait.paintMs = paintMs;
  wait.loop = loop.between(start, *painted);
  return wait;
}

void printWait(const char* what, const Wait& wait, bool uiBusyIsTheUpdate) {
  if (wait.waitMs < 0) {
    std::printf("%-46s did not happen\n", what);
    return;
  }
  const double update = uiBusyIsTheUpdate ? wait.loop.busyMs : wait.waitMs;
  std::printf(
      "%-46s %7.1f ms   (goal <= %.0f ms: %s)   wait %.1f ms, UI busy %.1f ms, "
      "longest stall %.1f ms, the paint %.1f ms\n",
      what, update, kUpdateGoalMs, update <= kUpdateGoalMs ? "met" : "MISSED", wait.waitMs,
      wait.loop.busyMs, wait.loop.longestMs, wait.paintMs);
}

// The part of a wait that the handler took before it first waited again (the rest is the redraw
// of the screen and the paint).
void printHandlerShare(double handlerMs, const char* what) {
  std::printf("%-46s %7.1f ms   (%s)\n", "  of which the handler, synchronously", handlerMs, what);
}

// Closes the plan confirmation, with "Cancel" or with "Move files", and measures until the
// window has painted and no request runs any longer.
Wait closeConfirmation(Screen& screen, LoopClock& loop, bool moveFiles = false) {
  PlanConfirmationDialog* dialog = openConfirmation(screen);
  if (!dialog)
    return {};
  const int paintsBefore = screen.window->paints();
  const Clock::time_point start = Clock::now();
  if (moveFiles)
    dialog->accept();
  else
    dialog->reject();
  screen.window->update();
  runUntil([&]() { return screen.window->paints() > paintsBefore && !screen.state()->busy(); },
           std::chrono::seconds(60));
  const Clock::time_point end = Clock::now();
  Wait wait;
  wait.waitMs = millisecondsBetween(start, end);
  wait.loop = loop.between(start, end);
  return wait;
}

// ---- scrolling ----

struct ScrollFigures {
  int steps = 0;
  double medianMs = 0;
  double p95Ms = 0;
  double worstMs = 0;
  int paintedCards = 0;
};

ScrollFigures figuresOf(std::vector<double> times, int cards) {
  ScrollFigures figures;
  if (times.empty())
    return figures;
  std::sort(times.begin(), times.end());
  figures.steps = static_cast<int>(times.size());
  figures.medianMs = times[times.size() / 2];
  figures.p95Ms = times[std::min(times.size() - 1, times.size() * 95 / 100)];
  figures.worstMs = times.back();
  figures.paintedCards = cards;
  return figures;
}

// Hands a notch of the mouse wheel to the widget under `position` (in the window), and on to its
// parents while none accepts it, as the application does with the wheel of a mouse.
void wheelNotch(QWidget* window, const QPoint& position) {
  QWidget* receiver = window->childAt(position);
  QPoint local = receiver ? receiver->mapFrom(window, position) : position;
  if (!receiver)
    receiver = window;
  const QPointF global = window->mapToGlobal(QPointF(position));
  for (; receiver; receiver = receiver->parentWidget()) {
    QWheelEvent wheel(local, global, QPoint(), QPoint(0, -QWheelEvent::DefaultDeltasPerStep),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(receiver, &wheel);
    if (wheel.isAccepted() || receiver->isWindow())
      return;
    local = receiver->mapToParent(local);
  }
}

// Sends `steps` wheel notches down over the middle of the results pane, from scroll position
// `top`, each followed by the paint it causes.
ScrollFigures wheelDown(Screen& screen, DuplicateGroupList* list, int top, int steps) {
  QScrollArea* pane = screen.page->rightPane();
  pane->verticalScrollBar()->setValue(top);
  QCoreApplication::processEvents();
  const QPoint inside =
      pane->viewport()->mapTo(screen.window.get(), pane->viewport()->rect().center());
  std::vector<double> times;
  int cards = 0;
  for (int step = 0; step < steps; ++step) {
    const int paintsBefore = screen.window->paints();
    const int valueBefore = pane->verticalScrollBar()->value();
    const Clock::time_point start = Clock::now();
    wheelNotch(screen.window.get(), inside);
    if (pane->verticalScrollBar()->value() == valueBefore)
      break;  // the end of the pane, or the notch went nowhere
    while (screen.window->paints() == paintsBefore)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    times.push_back(millisecondsBetween(start, Clock::now()));
    cards = std::max(cards, list->lastPaintedCardCount());
  }
  return figuresOf(std::move(times), cards);
}

// Moves the scroll bar a page at a time from `top`, as a drag of its handle does, each move
// followed by its paint (every move repaints the whole pane).
ScrollFigures pageDown(Screen& screen, DuplicateGroupList* list, int top, int steps) {
  QScrollBar* bar = screen.page->rightPane()->verticalScrollBar();
  bar->setValue(top);
  QCoreApplication::processEvents();
  std::vector<double> times;
  int cards = 0;
  for (int step = 0; step < steps && bar->value() < bar->maximum(); ++step) {
    const int paintsBefore = screen.window->paints();
    const Clock::time_point start = Clock::now();
    bar->setValue(bar->value() + bar->pageStep());
    while (screen.window->paints() == paintsBefore)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    times.push_back(millisecondsBetween(start, Clock::now()));
    cards = std::max(cards, list->lastPaintedCardCount());
  }
  return figuresOf(std::move(times), cards);
}

void printScroll(const char* what, const ScrollFigures& figures, int stepPixels) {
  std::printf(
      "%-46s %7.2f ms   (goal <= %.0f ms at the 95th percentile: %s)   %d steps of "
      "%d px, median %.2f ms, worst %.2f ms, at most %d cards painted\n",
      what, figures.p95Ms, kScrollGoalMs, figures.p95Ms <= kScrollGoalMs ? "met" : "MISSED",
      figures.steps, stepPixels, figures.medianMs, figures.worstMs, figures.paintedCards);
}

// The scroll position at which `y` of `list` stands at the top of the results pane.
int scrollPositionOf(Screen& screen, DuplicateGroupList* list, int y) {
  return list->mapTo(screen.page->rightPane()->widget(), QPoint(0, y)).y();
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
  const int scrollSteps = intOption(argc, argv, "--steps", 300);

  QElapsedTimer preparing;
  preparing.start();
  auto held = std::make_shared<HeldResults>();
  held->plan = std::make_shared<const PreparedPlan>(largePlan(moveCount, groupCount));
  auto target = std::make_shared<velmarq::ScanResult>();
  target->duplicateGroups = largeGroups(groupCount, "/library");
  held->targetResult = target;
  ThreadedAgent agent(moveCount, groupCount);
  std::printf("prepared %d moves and %d duplicate groups (agent reply %.1f MB) in %lld ms\n",
              moveCount, groupCount, agent.replyBytes() / 1e6,
              static_cast<long long>(preparing.elapsed()));

  LoopClock loop;
  loop.start();

  // ---- local ----
  AppSettings localSettings;
  localSettings.localWorkspace.sources.push_back(velmarq::PhotoSource{"/photos"});
  localSettings.localWorkspace.targetPath = "/library";
  std::unique_ptr<Screen> local =
      openScreen(localSettings, std::make_shared<HeldServiceFactory>(held));
  if (!runUntil(
          [&]() {
            return local->state()->restorePhase() != InventoryPageState::RestorePhase::pending &&
                   !local->state()->busy();
          },
          std::chrono::seconds(10))) {
    std::fprintf(stderr, "the local settings were not restored\n");
    return 1;
  }

  std::printf("\nState update that applies a result, up to its first paint:\n");
  Clock::time_point released;
  auto request = local->state()->moveToTarget();
  runUntil([&]() { return held->release.holding(); }, std::chrono::seconds(10));
  released = Clock::now();
  held->release.open();
  double handlerMs = millisecondsBetween(released, Clock::now());
  const Wait localScan = waitForFirstPaint(
      *local, loop, [&]() { return released; },
      [&]() { return showsScanResults(*local, groupCount); },
      [&]() { return openConfirmation(*local) != nullptr; });
  printWait("local scan, results on screen", localScan, false);
  printHandlerShare(handlerMs, "the state update and the opening of the confirmation");
  printWait("closing the plan confirmation (local)", closeConfirmation(*local, loop), false);

  held->release.close();
  auto check = local->state()->scanTargetForDuplicates();
  runUntil([&]() { return held->release.holding(); }, std::chrono::seconds(10));
  released = Clock::now();
  held->release.open();
  handlerMs = millisecondsBetween(released, Clock::now());
  printWait("local target check, results on screen",
            waitForFirstPaint(
                *local, loop, [&]() { return released; },
                [&]() { return showsTargetResults(*local, groupCount); }),
            false);
  printHandlerShare(handlerMs, "the state update");

  // ---- the agent ----
  AppSettings remoteSettings;
  remoteSettings.processingMode = ProcessingMode::remote;
  remoteSettings.agentUrl = agent.baseUrl().toStdString();
  remoteSettings.remoteWorkspace.sources.push_back(velmarq::PhotoSource{"/volume1/In"});
  remoteSettings.remoteWorkspace.targetPath = "/volume1/Library";
  // The start-up finds the finished scan "ready-1" and takes it over.
  std::unique_ptr<Screen> remote =
      openScreen(remoteSettings, std::make_shared<HeldServiceFactory>(held));
  printWait("agent scan taken over at start-up",
            waitForFirstPaint(
                *remote, loop, [&]() { return agent.resultsAskedAt(); },
                [&]() { return showsScanResults(*remote, groupCount); },
                [&]() { return !remote->state()->busy(); }),
            true);

  // A changed option drops the plan, so the next move scans again.
  remote->state()->setDeleteEmptyDirectories(0,
                                             !remote->state()->sources()[0].deleteEmptyDirectories);
  runUntil([&]() { return !remote->state()->plan(); }, std::chrono::seconds(5));
  auto remoteRequest = remote->state()->moveToTarget();
  printWait("agent scan, results on screen",
            waitForFirstPaint(
                *remote, loop, [&]() { return agent.resultsAskedAt(); },
                [&]() { return showsScanResults(*remote, groupCount); },
                [&]() { return openConfirmation(*remote) != nullptr; }),
            true);
  printWait("closing the plan confirmation (agent)", closeConfirmation(*remote, loop), false);

  auto remoteCheck = remote->state()->scanTargetForDuplicates();
  printWait("agent target check, results on screen",
            waitForFirstPaint(
                *remote, loop, [&]() { return agent.resultsAskedAt(); },
                [&]() { return showsTargetResults(*remote, groupCount); },
                [&]() { return !remote->state()->busy(); }),
            true);
  loop.stop();
  remote.reset();

  // ---- scrolling the local results: both blocks of 50,000 groups ----
  std::printf("\nScrolling the results pane with the wheel, each step up to its paint:\n");
  DuplicateGroupList* groups = local->page->scanGroups();
  const int stepPixels = QApplication::wheelScrollLines() *
                         local->page->rightPane()->verticalScrollBar()->singleStep();
  const int collapsedTop = scrollPositionOf(*local, groups, groups->cardRect(groupCount / 4).top());
  printScroll("over collapsed groups", wheelDown(*local, groups, collapsedTop, scrollSteps),
              stepPixels);

  // Every other group of the middle half expanded.
  QElapsedTimer expanding;
  expanding.start();
  int expandedCount = 0;
  for (int index = groupCount / 4; index < groupCount * 3 / 4; index += 2, ++expandedCount)
    groups->setExpanded(index, true);
  const double expandMs = expanding.nsecsElapsed() / 1e6;
  const int expandedTop = scrollPositionOf(*local, groups, groups->cardRect(groupCount / 2).top());
  printScroll("over expanded and collapsed groups",
              wheelDown(*local, groups, expandedTop, scrollSteps), stepPixels);
  printScroll("scroll bar a page at a time, expanded groups",
              pageDown(*local, groups, expandedTop, scrollSteps),
              local->page->rightPane()->verticalScrollBar()->pageStep());
  std::printf("(%d groups expanded in %.1f ms; results pane %d px tall)\n", expandedCount, expandMs,
              local->page->rightPane()->widget()->height());

  // ---- "Move files": the local plan executed by a service that is done at once ----
  std::printf("\nConfirming the plan, up to the screen after the execution:\n");
  loop.start();
  auto moving = local->state()->moveToTarget();
  runUntil([&]() { return openConfirmation(*local) != nullptr; }, std::chrono::seconds(10));
  printWait("\"Move files\", an execution done at once (local)",
            closeConfirmation(*local, loop, true), false);
  loop.stop();
  return 0;
}
