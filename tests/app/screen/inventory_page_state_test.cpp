/*
 * Tests InventoryPageState through InventoryPageHarness, which supplies fake preferences, a fake
 * folder chooser, a fake UI and a service factory whose local service answers from canned data.
 * `store` seeds the stored settings before `start` builds the state and runs the restore. Each
 * `Gate` holds a fake call until `open()`, which lets a test keep a request running or make
 * answers arrive out of order. `runUntil` polls the event loop until a condition holds or its
 * timeout passes. The cases cover the initial values, what each settings change clears and stores,
 * the restore, blocking while busy, stale index answers, failing reads and writes, and the
 * production wiring.
 */
#include "tavrine/screen/inventory_page_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/gate.h"
#include "support/inventory_page_harness.h"
#include "support/run_until.h"

namespace tavrine {
namespace {

using test_support::finishes;
using test_support::Gate;
using test_support::InventoryPageHarness;
using test_support::newSource;
using test_support::pathsOf;
using test_support::planWith;
using test_support::runUntil;
using velmarq::TargetIndexInfo;

// Every summary shares one UTC timestamp, so two summaries differ only by file count; the count
// marks which target was read, for example 40 for "/T" and 2 for "/T2".
TargetIndexInfo indexInfo(int64_t fileCount) {
  return TargetIndexInfo{*velmarq::DateTime::utc(2024, 5, 1, 12, 0), fileCount};
}

// Two sources and a target; tests reach the sources by index, 0 for "/P/A" and 1 for "/P/B".
AppSettings localWorkspaceSettings() {
  AppSettings settings;
  settings.localWorkspace.sources = {newSource("/P/A"), newSource("/P/B")};
  settings.localWorkspace.targetPath = "/T";
  return settings;
}

// Only `create` runs here, not `start`, so the stored settings are never applied and the values
// are the ones the state starts with.
TEST(InventoryPageState, StartsWithTheInitialValues) {
  InventoryPageHarness h;
  InventoryPageState& state = h.create();

  EXPECT_EQ(state.appVersion(), QStringLiteral("…"));
  EXPECT_EQ(state.processingMode(), ProcessingMode::local);
  EXPECT_FALSE(state.isRemoteService());
  EXPECT_EQ(state.agentUrl(), QStringLiteral("http://127.0.0.1:8765"));
  EXPECT_TRUE(state.agentToken().isEmpty());
  EXPECT_EQ(state.targetDateFolderFormat(), velmarq::TargetDateFolderFormat::yearMonthDay);
  EXPECT_TRUE(state.sources().empty());
  EXPECT_FALSE(state.targetPath());
  EXPECT_FALSE(state.plan());
  EXPECT_TRUE(state.moves().empty());
  EXPECT_FALSE(state.status());
  EXPECT_FALSE(state.busy());
  EXPECT_FALSE(state.agentInfo());
  EXPECT_EQ(state.targetIndexLine(), QStringLiteral("Target index last updated: not available"));
  // Until the stored settings are applied nothing may change them.
  EXPECT_EQ(state.restorePhase(), InventoryPageState::RestorePhase::pending);
  EXPECT_FALSE(state.canChangeSettings());
  // Starting work is allowed even while changing settings is not.
  EXPECT_TRUE(state.canStartWork());
  // Building the state creates exactly one service, in the default local mode.
  ASSERT_EQ(h.factory->creations.size(), 1u);
  EXPECT_EQ(h.factory->creations[0].mode, ProcessingMode::local);
}

// A started state with two local sources and a target, a plan kept after a declined
// confirmation, a target check result and the target's index summary.
std::unique_ptr<InventoryPageHarness> stateWithResults() {
  // A fresh harness on the heap, so each caller gets its own state and fakes.
  auto h = std::make_unique<InventoryPageHarness>();
  h->store(localWorkspaceSettings());
  h->factory->local->indexInfo["/T"] = indexInfo(40);
  h->factory->local->indexInfo["/T2"] = indexInfo(2);
  // The test expects this plan to yield three moves.
  h->factory->local->plan = planWith(2, 1, "/T");
  h->factory->local->targetResult.organizedTargetFiles = 1;
  h->start();
  // The confirmation is declined, so the plan and its moves stay in the state.
  EXPECT_TRUE(finishes(h->state->moveToTarget()));
  EXPECT_TRUE(finishes(h->state->scanTargetForDuplicates()));
  EXPECT_TRUE(h->state->plan());
  EXPECT_TRUE(h->state->scanResult());
  EXPECT_EQ(h->state->moves().size(), 3u);
  EXPECT_TRUE(h->state->targetScanResult());
  // The restore read the summary of "/T", which the fake answers with 40 files.
  EXPECT_EQ(h->state->targetIndexInfo(), indexInfo(40));
  return h;
}

// Each row builds its own prepared state, applies one change and checks that the plan, moves and
// scan result are gone, whether the target results survive, and that the store matches the screen.
TEST(InventoryPageState, EachChangeDropsWhatItInvalidatesAndStoresTheSettings) {
  struct Row {
    const char* change;
    std::function<void(InventoryPageHarness&)> apply;
    bool targetResultsKept;  // the target check result and the index summary
    // Choosing "/T2" rereads its summary of 2 files; applying processing settings rereads "/T" and
    // gets 40 again; source edits keep the old 40.
    std::optional<TargetIndexInfo> indexAfter;
  };
  const Row rows[] = {
      {"a source added",
       [](InventoryPageHarness& h) {
         h.chooser.answers = {QStringLiteral("/P/C")};
         ASSERT_TRUE(finishes(h.state->addSource()));
         ASSERT_EQ(h.state->sources().size(), 3u);
       },
       true, indexInfo(40)},
      {"sources reordered", [](InventoryPageHarness& h) { h.state->reorderSources(0, 2); }, true,
       indexInfo(40)},
      {"a source removed",
       [](InventoryPageHarness& h) {
         ASSERT_TRUE(finishes(h.state->removeSource(newSource("/P/A"))));
         ASSERT_EQ(pathsOf(h.state->sources()), std::vector<std::string>{"/P/B"});
       },
       true, indexInfo(40)},
      {"organisation mode changed",
       [](InventoryPageHarness& h) {
         h.state->setOrganizationMode(1, velmarq::SourceOrganizationMode::eventFolders);
       },
       true, indexInfo(40)},
      {"parent folder date mode changed",
       [](InventoryPageHarness& h) {
         h.state->setParentFolderDateMode(0, velmarq::ParentFolderDateMode::replaceWithCaptureDate);
       },
       true, indexInfo(40)},
      {"delete empty folders changed",
       [](InventoryPageHarness& h) { h.state->setDeleteEmptyDirectories(0, false); }, true,
       indexInfo(40)},
      {"target folder chosen",
       [](InventoryPageHarness& h) {
         h.chooser.answers = {QStringLiteral("/T2")};
         ASSERT_TRUE(finishes(h.state->chooseTarget()));
       },
       false, indexInfo(2)},
      {"processing settings applied",
       [](InventoryPageHarness& h) {
         AgentConfiguration configuration;
         configuration.targetDateFolderFormat = velmarq::TargetDateFolderFormat::yearDayMonth;
         h.ui.settingsAnswer = configuration;
         ASSERT_TRUE(finishes(h.state->configureProcessing()));
       },
       false, indexInfo(40)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.change);
    // A new harness per row, so no row sees what an earlier row changed.
    std::unique_ptr<InventoryPageHarness> prepared = stateWithResults();
    InventoryPageHarness& h = *prepared;
    // Writes and index reads are counted from here, so only the row's own change is measured.
    const int writesBefore = h.preferences->writes;
    const size_t indexCallsBefore = h.factory->local->indexCalls.size();

    row.apply(h);
    InventoryPageState& state = *h.state;
    EXPECT_FALSE(state.plan());
    EXPECT_TRUE(state.moves().empty());
    EXPECT_FALSE(state.scanResult());
    EXPECT_EQ(state.targetScanResult().has_value(), row.targetResultsKept);
    EXPECT_EQ(state.targetIndexInfo(), row.indexAfter);
    // The summary is read again exactly when the target results are dropped.
    EXPECT_EQ(h.factory->local->indexCalls.size() > indexCallsBefore, !row.targetResultsKept);
    // Stored afterwards: the store holds what the screen shows.
    EXPECT_TRUE(runUntil([&]() { return h.preferences->writes > writesBefore; }));
    const AppSettings stored = h.stored();
    EXPECT_EQ(stored.localWorkspace.sources, state.sources());
    // `targetPath()` is dereferenced, which holds here because every row ends with a target set.
    EXPECT_EQ(stored.localWorkspace.targetPath, state.targetPath()->toStdString());
    EXPECT_EQ(stored.targetDateFolderFormat, state.targetDateFolderFormat());
  }
}

// Applying the stored settings reads the target's summary once and writes nothing back to the
// store.
TEST(InventoryPageState, TheRestoreKeepsResultsClearsTheMovesRereadsTheIndexAndStoresNothing) {
  InventoryPageHarness h;
  h.store(localWorkspaceSettings());
  h.factory->local->indexInfo["/T"] = indexInfo(7);

  InventoryPageState& state = h.start();

  EXPECT_EQ(state.restorePhase(), InventoryPageState::RestorePhase::applied);
  EXPECT_TRUE(state.moves().empty());
  // Exactly one index read, for the restored target "/T".
  EXPECT_EQ(h.factory->local->indexCalls, std::vector<std::string>{"/T"});
  EXPECT_EQ(state.targetIndexInfo(), indexInfo(7));
  EXPECT_EQ(h.preferences->writes, 0);
  EXPECT_TRUE(state.canChangeSettings());
}

// The scan gate keeps the move request running, so the state stays busy while each kind of change
// is tried.
TEST(InventoryPageState, WhileARequestRunsTheSettingsCannotChange) {
  InventoryPageHarness h;
  h.store(localWorkspaceSettings());
  Gate scan;
  h.factory->local->scanGate = &scan;
  InventoryPageState& state = h.start();
  const int writes = h.preferences->writes;

  // Not awaited: the request stays parked at the gate.
  state.moveToTarget();
  ASSERT_TRUE(state.busy());
  EXPECT_FALSE(state.canChangeSettings());
  EXPECT_FALSE(state.canStartWork());

  // Every change below is tried while busy; none may alter the sources, open a chooser or dialog,
  // or write to the store.
  state.reorderSources(0, 2);
  state.setDeleteEmptyDirectories(0, false);
  h.chooser.answers = {QStringLiteral("/P/C")};
  EXPECT_TRUE(finishes(state.addSource()));
  EXPECT_TRUE(finishes(state.chooseTarget()));
  EXPECT_TRUE(finishes(state.configureProcessing()));

  EXPECT_EQ(pathsOf(state.sources()), (std::vector<std::string>{"/P/A", "/P/B"}));
  EXPECT_TRUE(state.sources()[0].deleteEmptyDirectories);
  // The chooser was never shown, so the prepared answer "/P/C" was never used.
  EXPECT_TRUE(h.chooser.confirmButtonTexts.empty());
  EXPECT_TRUE(h.ui.settingsDialogs.empty());
  EXPECT_EQ(h.preferences->writes, writes);

  // Releasing the scan lets the request finish, after which settings may change again.
  scan.open();
  EXPECT_TRUE(runUntil([&]() { return !state.busy(); }));
  EXPECT_TRUE(state.canChangeSettings());
}

// The index read for "/T1" is held at a gate while "/T2" is chosen, so the "/T1" answer arrives
// after the "/T2" answer.
TEST(InventoryPageState, ALateIndexAnswerForAnEarlierTargetIsDropped) {
  InventoryPageHarness h;
  Gate firstAnswer;
  h.factory->local->indexGates["/T1"] = &firstAnswer;
  h.factory->local->indexInfo["/T1"] = indexInfo(111);
  h.factory->local->indexInfo["/T2"] = indexInfo(222);
  InventoryPageState& state = h.start();

  h.chooser.answers = {QStringLiteral("/T1"), QStringLiteral("/T2")};
  state.chooseTarget();
  // One caller parked at the gate shows the "/T1" read has begun.
  ASSERT_EQ(firstAnswer.waiting(), 1);
  ASSERT_TRUE(finishes(state.chooseTarget()));
  EXPECT_EQ(state.targetIndexInfo(), indexInfo(222));

  firstAnswer.open();
  EXPECT_TRUE(runUntil([&]() { return firstAnswer.waiting() == 0; }));
  // A 20 ms pause gives the late "/T1" answer time to be applied if the state accepted it.
  runUntil([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_EQ(state.targetIndexInfo(), indexInfo(222));
  EXPECT_EQ(state.targetPath(), QStringLiteral("/T2"));
}

// A failing index read leaves no summary and sets no status message.
TEST(InventoryPageState, AnIndexThatCannotBeReadShowsNone) {
  InventoryPageHarness h;
  h.store(localWorkspaceSettings());
  h.factory->local->indexFailure = std::make_exception_ptr(std::runtime_error("unreadable"));
  InventoryPageState& state = h.start();

  EXPECT_FALSE(state.targetIndexInfo());
  EXPECT_FALSE(state.status());
}

// With every write failing, the change stays on screen, the store keeps the old value and the
// status reports the failure.
TEST(InventoryPageState, AFailingStoreKeepsTheChangeAndSaysSo) {
  InventoryPageHarness h;
  h.store(localWorkspaceSettings());
  InventoryPageState& state = h.start();
  h.preferences->failWrites();

  state.setDeleteEmptyDirectories(0, false);
  EXPECT_TRUE(runUntil([&]() { return state.status().has_value(); }));

  EXPECT_EQ(state.status(),
            QStringLiteral("Folder settings could not be saved: preferences write failed"));
  // In memory the flag is off, while the store below still holds the restored value, on.
  EXPECT_FALSE(state.sources()[0].deleteEmptyDirectories);
  EXPECT_TRUE(h.stored().localWorkspace.sources[0].deleteEmptyDirectories);
}

// Two changes start two writes, and the test makes them finish in the reverse order; the store
// must end up holding both changes.
TEST(InventoryPageState, AnEarlierStoreFinishingLateDoesNotUndoALaterChange) {
  InventoryPageHarness h;
  h.store(localWorkspaceSettings());
  InventoryPageState& state = h.start();
  Gate firstWrite;
  Gate secondWrite;
  h.preferences->writeGates = {&firstWrite, &secondWrite};
  const int writesBefore = h.preferences->writes;

  state.setDeleteEmptyDirectories(0, false);
  state.setOrganizationMode(1, velmarq::SourceOrganizationMode::eventFolders);
  // The store of the later change finishes first, the earlier one after it.
  secondWrite.open();
  // A 20 ms pause lets the second write settle before the first is released.
  runUntil([] { return false; }, std::chrono::milliseconds(20));
  firstWrite.open();
  // Waits for both writes to be counted.
  ASSERT_TRUE(runUntil([&]() { return h.preferences->writes >= writesBefore + 2; }));
  // A further 20 ms, so anything done after the first write finishes shows up before the checks.
  runUntil([] { return false; }, std::chrono::milliseconds(20));

  const AppSettings stored = h.stored();
  EXPECT_FALSE(stored.localWorkspace.sources[0].deleteEmptyDirectories);
  EXPECT_EQ(stored.localWorkspace.sources[1].organizationMode,
            velmarq::SourceOrganizationMode::eventFolders);
  EXPECT_FALSE(state.status());
}

// Builds the state from `productionDependencies` over in-memory stores, a fake chooser and a
// channel that answers every call with success, then checks that adding a source goes through that
// chooser and writes the settings under "app_settings_v2".
TEST(InventoryPageState, ProductionDependenciesBorrowThePlatformServices) {
  PlatformServices platform;
  auto values = std::make_shared<test_support::InMemoryPreferencesStore::Values>();
  platform.registerPreferencesStore(
      std::make_unique<test_support::InMemoryPreferencesStore>(values));
  platform.registerSecureStore(std::make_unique<test_support::InMemorySecureStore>());
  auto chooser = std::make_unique<test_support::FakeFolderChooser>();
  chooser->answers = {QStringLiteral("/Photos")};
  // A raw pointer is kept before ownership moves to `platform`; it stays usable while `platform`
  // lives.
  test_support::FakeFolderChooser* chooserSeen = chooser.get();
  platform.registerFolderChooser(std::move(chooser));
  MethodChannel channel(QStringLiteral("com.velmarq/folder_access"));
  channel.setMethodCallHandler(
      [](const QString&, const QVariant&) { return MethodResult::success(); });
  test_support::FakeInventoryPageUi ui;

  InventoryPageState state(InventoryPageState::productionDependencies(platform, channel, ui));
  state.initState();
  // There is no harness `start` here, so the test itself waits until the restore has left the
  // pending phase.
  ASSERT_TRUE(runUntil(
      [&]() { return state.restorePhase() != InventoryPageState::RestorePhase::pending; }));
  ASSERT_TRUE(finishes(state.addSource()));

  EXPECT_EQ(chooserSeen->confirmButtonTexts, std::vector<QString>{QStringLiteral("Add folder")});
  EXPECT_EQ(pathsOf(state.sources()), std::vector<std::string>{"/Photos"});
  EXPECT_TRUE(values->count(QStringLiteral("app_settings_v2")));
  EXPECT_FALSE(state.isRemoteService());
}

}  // namespace
}  // namespace tavrine
