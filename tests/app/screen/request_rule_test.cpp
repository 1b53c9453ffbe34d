/*
 * Checks that once a move has started, a folder or settings operation the user began earlier
 * changes nothing when it resumes, and that two clicks handled in one batch start only one
 * request. Each test drives an InventoryPageState through an InventoryPageHarness whose fake
 * services, chooser, dialogs and channel can each be held at a Gate. runUntil waits for a
 * condition, and with a condition that never holds it just gives queued work a fixed time to run.
 * The checks then compare what is shown, scanned and stored.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/gate.h"
#include "support/inventory_page_harness.h"
#include "support/run_until.h"
#include "support/temp_dir.h"
#include "tavrine/screen/inventory_page_state.h"

namespace tavrine {
namespace {

using test_support::finishes;
using test_support::Gate;
using test_support::InventoryPageHarness;
using test_support::pathsOf;
using test_support::planWith;
using test_support::runUntil;
using test_support::settingsWithWorkspace;
using Paths = std::vector<std::string>;

// A local screen with the sources /P/A and /P/B and the target /T1.
InventoryPageState& startLocal(InventoryPageHarness& h) {
  // The settings are stored before start() so the screen opens on these sources and this target.
  h.store(settingsWithWorkspace(ProcessingMode::local, {"/P/A", "/P/B"}, "/T1"));
  InventoryPageState& state = h.start();
  // This is the plan the fake local service returns for a scan aimed at /T1. It is set after
  // start() because the harness creates the fake service only then.
  h.factory->local->plan = planWith(2, 0, "/T1");
  return state;
}

// A folder operation that the user started waits at `late` while a move starts; the operation
// then changes nothing, and the move acts on what the screen showed when it started.
void expectNothingChangedOnceARequestRan(InventoryPageHarness& h, Gate& late,
                                         const std::function<void()>& startOperation) {
  InventoryPageState& state = *h.state;
  Gate scan;
  // The scan is gated so the move stays busy while the held operation resumes and every check
  // below runs.
  h.factory->local->scanGate = &scan;
  // The count of preference writes is taken before the operation starts. An equal count afterwards
  // shows the late operation stored nothing.
  const int writes = h.preferences->writes;
  startOperation();
  // A waiting count of 1 means the operation has reached its gate and is suspended there.
  ASSERT_TRUE(runUntil([&]() { return late.waiting() == 1; }));

  // The move starts while the folder operation waits; its button is still enabled.
  ASSERT_TRUE(state.canStartWork());
  // The move's scan waits at `scan`, so busy() holds from here until scan.open().
  state.moveToTarget();
  ASSERT_TRUE(state.busy());
  // Letting the operation resume only now means its result arrives after the move started, and it
  // must be dropped.
  late.open();
  // Nothing is awaited here; the 30 ms only let the resumed operation finish before the checks.
  runUntil([] { return false; }, std::chrono::milliseconds(30));

  EXPECT_EQ(pathsOf(state.sources()), (Paths{"/P/A", "/P/B"}));
  EXPECT_EQ(state.targetPath(), QStringLiteral("/T1"));
  EXPECT_EQ(h.preferences->writes, writes);
  scan.open();
  ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));
  // Exactly one scan ran, and it used /T1, the target shown when the move started.
  ASSERT_EQ(h.factory->local->scanCalls.size(), 1u);
  EXPECT_EQ(h.factory->local->scanCalls[0].targetPath, "/T1");
  // The plan of the scan stays: it belongs to what the screen shows.
  ASSERT_TRUE(state.plan());
  EXPECT_EQ(state.plan()->targetPath, "/T1");
  // The stored workspace is also untouched, not only the state on screen.
  EXPECT_EQ(h.stored().localWorkspace.targetPath, "/T1");
  EXPECT_EQ(pathsOf(h.stored().localWorkspace.sources), (Paths{"/P/A", "/P/B"}));
}

TEST(InventoryPageBusyRule, ATargetWhoseAccessIsSavedLateIsNotAppliedOnceAMoveStarted) {
  InventoryPageHarness h;
  InventoryPageState& state = startLocal(h);
  Gate access;
  // The chooser has already answered /T2. Only the "saveAccess" channel call is held, so the
  // target waits on storing its access.
  h.gatedChannelMethod = QStringLiteral("saveAccess");
  h.channelGate = &access;
  h.chooser.answers = {QStringLiteral("/T2")};
  expectNothingChangedOnceARequestRan(h, access, [&]() { state.chooseTarget(); });
}

TEST(InventoryPageBusyRule, ASourceChosenLateIsNotAddedOnceAMoveStarted) {
  InventoryPageHarness h;
  InventoryPageState& state = startLocal(h);
  Gate chooser;
  // Here it is the chooser's answer that is held, so /P/C arrives late.
  h.chooser.gate = &chooser;
  h.chooser.answers = {QStringLiteral("/P/C")};
  expectNothingChangedOnceARequestRan(h, chooser, [&]() { state.addSource(); });
}

TEST(InventoryPageBusyRule, ASourceRemovedWhileItsFolderIsLookedAtStaysOnceAMoveStarted) {
  InventoryPageHarness h;
  InventoryPageState& state = startLocal(h);
  Gate scan;
  h.factory->local->scanGate = &scan;

  // The removal looks at the folder on a background thread; the move starts meanwhile.
  state.removeSource(state.sources()[0]);
  // The move starts right after the removal, before the removal's background work has completed.
  state.moveToTarget();
  ASSERT_TRUE(state.busy());
  runUntil([] { return false; }, std::chrono::milliseconds(50));
  // The sources are unchanged after 50 ms, while the move is still held at its scan.
  EXPECT_EQ(pathsOf(state.sources()), (Paths{"/P/A", "/P/B"}));

  scan.open();
  ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));
  ASSERT_EQ(h.factory->local->scanCalls.size(), 1u);
  // The scan was given both sources, so the removal never reached what the move acts on.
  EXPECT_EQ(pathsOf(h.factory->local->scanCalls[0].sources), (Paths{"/P/A", "/P/B"}));
  EXPECT_EQ(pathsOf(state.sources()), (Paths{"/P/A", "/P/B"}));
  EXPECT_TRUE(state.plan());
}

TEST(InventoryPageBusyRule,
     AFolderKeptWhileItsDeletionDialogWasOpenDeletesNothingOnceAMoveStarted) {
  // Both answers of the deletion dialog are tried, and in each case the folder must survive.
  for (bool deleteFolder : {true, false}) {
    SCOPED_TRACE(deleteFolder ? "Delete folder from disk" : "Keep folder on disk");
    velmarq::test::TempDir dir;
    const std::string folder = dir.file("Emptied");
    std::filesystem::create_directories(folder);
    // This file is checked afterwards, so it shows whether anything was deleted from disk.
    std::ofstream(folder + "/.DS_Store") << "metadata";
    InventoryPageHarness h;
    h.store(settingsWithWorkspace(ProcessingMode::local, {folder, "/P/B"}, "/T1"));
    InventoryPageState& state = h.start();
    h.factory->local->plan = planWith(2, 0, "/T1");
    Gate scan;
    h.factory->local->scanGate = &scan;
    // The fake deletion dialog gives this answer once the move has started inside it.
    h.ui.deletionAnswer = deleteFolder;
    // The move starts while the deletion dialog is open.
    h.ui.whileDeletionDialogOpen = [&]() { state.moveToTarget(); };

    // The removal must complete; finishes() fails if its task does not finish.
    ASSERT_TRUE(finishes(state.removeSource(state.sources()[0])));

    ASSERT_EQ(h.ui.deletionOffers.size(), 1u);
    EXPECT_TRUE(state.busy());
    // The file still exists even when the answer was to delete the folder.
    EXPECT_TRUE(std::filesystem::exists(folder + "/.DS_Store"));
    EXPECT_EQ(pathsOf(state.sources()), (Paths{folder, "/P/B"}));
    scan.open();
    ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));
    EXPECT_EQ(pathsOf(h.factory->local->scanCalls[0].sources), (Paths{folder, "/P/B"}));
    EXPECT_EQ(pathsOf(h.stored().localWorkspace.sources), (Paths{folder, "/P/B"}));
  }
}

TEST(InventoryPageBusyRule, ProcessingSettingsConfirmedAfterAMoveStartedAreNotApplied) {
  InventoryPageHarness h;
  InventoryPageState& state = startLocal(h);
  Gate dialog;
  h.ui.settingsGate = &dialog;
  AgentConfiguration configuration;
  configuration.processingMode = ProcessingMode::local;
  configuration.agentUrl = QStringLiteral("http://127.0.0.1:8765");
  // This format differs from the yearMonthDay the screen starts with, so applying it would be
  // visible in the two checks below.
  configuration.targetDateFolderFormat = velmarq::TargetDateFolderFormat::yearDayMonth;
  h.ui.settingsAnswer = configuration;
  expectNothingChangedOnceARequestRan(h, dialog, [&]() { state.configureProcessing(); });
  EXPECT_EQ(state.targetDateFolderFormat(), velmarq::TargetDateFolderFormat::yearMonthDay);
  EXPECT_EQ(h.factory->local->scanCalls[0].dateFolderFormat,
            velmarq::TargetDateFolderFormat::yearMonthDay);
}

TEST(InventoryPageBusyRule, TwoClicksHandledInOneBatchStartOneRequest) {
  struct Case {
    const char* name;
    std::function<void(InventoryPageState&)> first;
    std::function<void(InventoryPageState&)> second;
  };
  const auto move = [](InventoryPageState& s) { s.moveToTarget(); };
  // A refresh starts a target scan, which is counted in targetScanCalls and not in scanCalls.
  const auto refresh = [](InventoryPageState& s) { s.scanTargetForDuplicates(); };
  const Case cases[] = {
      {"move twice", move, move},
      {"refresh twice", refresh, refresh},
      {"move then refresh", move, refresh},
      {"refresh then move", refresh, move},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InventoryPageHarness h;
    InventoryPageState& state = startLocal(h);
    Gate work;
    h.factory->local->scanGate = &work;
    // One gate holds both kinds of request, so whichever click comes first stays busy while the
    // second is handled.
    h.factory->local->targetGate = &work;
    c.first(state);
    c.second(state);
    // The two call lists are summed because the order of clicks decides which kind starts.
    EXPECT_EQ(h.factory->local->scanCalls.size() + h.factory->local->targetScanCalls.size(), 1u);
    work.open();
    ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));
    // The extra 20 ms would let a second request queued behind the first start and show up as busy
    // or as a second call.
    runUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(h.factory->local->scanCalls.size() + h.factory->local->targetScanCalls.size(), 1u);
  }
}

}  // namespace
}  // namespace tavrine
