/*
 * Tests the inventory page's move request. moveToTarget scans the sources against the target, asks
 * for confirmation with the plan's counts, and on a yes runs the moves. Each test drives it
 * against scripted fake services through a harness. Gates hold the fake scan, execution or dialog
 * at a point so a test can check busy state, status and progress mid-run, and runUntil and
 * finishes pump the event loop until the coroutine settles. The cases cover missing input,
 * declined and empty plans, stopped scans, failures and cancellations in both modes, a target
 * index that lags behind, and the screen state going away while work is pending.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gate.h"
#include "support/inventory_page_harness.h"
#include "support/run_until.h"
#include "tavrine/agent/agent_errors.h"
#include "tavrine/screen/inventory_page_state.h"
#include "velmarq/base/errors.h"

namespace tavrine {
namespace {

using test_support::FakeServiceScript;
using test_support::finishes;
using test_support::Gate;
using test_support::InventoryPageHarness;
using test_support::newSource;
using test_support::planWith;
using test_support::runUntil;
using test_support::settingsWithWorkspace;
using velmarq::OperationProgress;

// The notice raised for a plan with no moves; the status set at the same time is a shorter text.
const QString kNoMediaNotice = QStringLiteral(
    "No supported media files were found. Check the selected folders and "
    "permissions.");

// A target index summary with a fixed time and the given file count; tests compare the state's
// summary with it to see whether the index was read again after the moves.
velmarq::TargetIndexInfo indexInfo(int64_t fileCount) {
  return velmarq::TargetIndexInfo{*velmarq::DateTime::utc(2024, 6, 1, 8, 0), fileCount};
}

// Starts `h` with two sources and a target, in local mode or (with fake services) in remote
// mode.
InventoryPageState& startScreen(InventoryPageHarness& h,
                                ProcessingMode mode = ProcessingMode::local) {
  // The date folder format is set on purpose so the test can check that the scan call carries it.
  AppSettings settings = settingsWithWorkspace(mode, {"/P/A", "/P/B"}, "/T");
  settings.targetDateFolderFormat = velmarq::TargetDateFolderFormat::slashYearDayMonth;
  h.store(settings);
  return h.start();
}

// Shares one harness across a test; service(mode) returns the fake script for that mode, so it
// must be asked with the same mode the screen was started in.
class InventoryPageMoveTest : public ::testing::Test {
 protected:
  InventoryPageState& start(ProcessingMode mode = ProcessingMode::local) {
    return startScreen(h, mode);
  }
  FakeServiceScript& service(ProcessingMode mode = ProcessingMode::local) {
    return h.factory->script(mode);
  }

  InventoryPageHarness h;
};

// The source check comes first: with neither sources nor a target, only the source notice shows.
// Nothing is scanned, no status is set and the screen never turns busy.
TEST(InventoryPageMove, MissingSourcesOrTargetOnlyShowANotice) {
  struct Case {
    std::vector<velmarq::PhotoSource> sources;
    std::optional<std::string> target;
    const char* notice;
  };
  const Case cases[] = {
      {{}, std::nullopt, "Add at least one source folder first."},
      {{}, "/T", "Add at least one source folder first."},
      {{newSource("/P/A")}, std::nullopt, "Choose a target folder first."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    // A fresh harness for each case, so notices from one case don't carry into the next.
    InventoryPageHarness h;
    AppSettings settings;
    settings.localWorkspace.sources = c.sources;
    settings.localWorkspace.targetPath = c.target;
    h.store(settings);
    InventoryPageState& state = h.start();

    // finishes passes only if the task completes without anything left to wait on.
    ASSERT_TRUE(finishes(state.moveToTarget()));

    EXPECT_EQ(h.ui.notices, std::vector<QString>{QString::fromUtf8(c.notice)});
    EXPECT_TRUE(h.factory->local->scanCalls.empty());
    EXPECT_FALSE(state.status());
    EXPECT_FALSE(state.busy());
  }
}

// The execution gate pauses the fake execute, so the test can see the screen busy with the moving
// status before letting it finish.
TEST_F(InventoryPageMoveTest, ScansConfirmsAndMovesSevenNewFilesAndThreeDuplicates) {
  InventoryPageState& state = start();
  service().plan = planWith(7, 3, "/T");
  service().indexInfo["/T"] = indexInfo(107);
  Gate execution;
  service().executeGate = &execution;
  h.ui.confirmAnswer = true;
  std::vector<velmarq::MoveAction> movesWhileConfirming;
  // Records the screen's moves while the dialog is up, which shows the plan is already held during
  // confirmation.
  h.ui.whileConfirming = [&](const PlanConfirmation&) { movesWhileConfirming = state.moves(); };

  state.moveToTarget();
  // The scan and the confirmation have already passed once the execution is waiting at its gate.
  ASSERT_TRUE(runUntil([&]() { return execution.waiting() == 1; }));
  EXPECT_TRUE(state.busy());
  EXPECT_EQ(state.status(), QStringLiteral("Moving files to the target folder…"));
  execution.open();
  ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));

  // The scan got a copy of the sources, the target and the date folder format.
  ASSERT_EQ(service().scanCalls.size(), 1u);
  EXPECT_EQ(service().scanCalls[0].sources, state.sources());
  EXPECT_EQ(service().scanCalls[0].targetPath, "/T");
  EXPECT_EQ(service().scanCalls[0].dateFolderFormat,
            velmarq::TargetDateFolderFormat::slashYearDayMonth);
  // The confirmation got the counts and sums of the plan, and was open over its moves.
  ASSERT_EQ(h.ui.confirmations.size(), 1u);
  const PlanConfirmation& confirmation = h.ui.confirmations[0];
  EXPECT_EQ(movesWhileConfirming, planWith(7, 3, "/T").moves);
  // The move count is new plus duplicates, 7 + 3 = 10: duplicates are moved too, not skipped.
  EXPECT_EQ(confirmation.moveCount, 10u);
  EXPECT_EQ(confirmation.newCount, 7u);
  EXPECT_EQ(confirmation.duplicateCount, 3u);
  EXPECT_EQ(confirmation.newBytes, 7000);
  EXPECT_EQ(confirmation.duplicateBytes, 30);
  EXPECT_FALSE(confirmation.partialScan);
  // The execution got the plan and the current sources.
  ASSERT_EQ(service().executeCalls.size(), 1u);
  EXPECT_EQ(service().executeCalls[0].plan, planWith(7, 3, "/T"));
  EXPECT_EQ(service().executeCalls[0].sources, state.sources());

  // statusHistory keeps every status in order: scanning, the scan summary with its counts, moving,
  // and the final count.
  EXPECT_EQ(h.statusHistory(),
            (std::vector<QString>{
                QStringLiteral("Reading files and calculating SHA-256 hashes…"),
                QStringLiteral("Scan complete: 7 new files and 3 exact duplicates found."),
                QStringLiteral("Moving files to the target folder…"),
                QStringLiteral("10 files moved successfully. Run a new scan.")}));
  // After a full success the plan, moves and both scan results are cleared, and the index summary
  // is read again, giving the fake's 107 files.
  EXPECT_FALSE(state.plan());
  EXPECT_TRUE(state.moves().empty());
  EXPECT_FALSE(state.scanResult());
  EXPECT_FALSE(state.targetScanResult());
  EXPECT_EQ(state.targetIndexInfo(), indexInfo(107));
  EXPECT_TRUE(h.ui.notices.empty());
}

// An earlier run can leave the stop and cancel-check flags set. A new request must clear them at
// its start, together with progress and the scan result, while its scan is still waiting at the
// gate.
TEST_F(InventoryPageMoveTest, TheScanStartClearsTheScanStateAndTheFlags) {
  InventoryPageState& state = start();
  // An earlier scan in which both controls were pressed ends without a plan; the flags stay.
  Gate earlier;
  service().scanGate = &earlier;
  // The earlier scan ends with a cancelled target check, so no plan is made and the two flags
  // survive into the next request.
  service().scanFailure = std::make_exception_ptr(velmarq::TargetCheckCancelled());
  QCoro::Task<void> earlierScan = state.moveToTarget();
  service().report({"Hashing source files", 1, 3, {}});
  state.stopAndReview();
  service().report({"Checking target library", 1, 3, {}});
  state.cancelTargetCheck();
  earlier.open();
  // Waits for the earlier request to end before the flags are checked.
  ASSERT_TRUE(finishes(std::move(earlierScan)));
  ASSERT_FALSE(state.plan());
  ASSERT_TRUE(state.stopRequested());
  ASSERT_TRUE(state.cancelTargetCheckRequested());
  Gate scan;
  service().scanGate = &scan;
  service().scanFailure = nullptr;

  state.moveToTarget();

  EXPECT_TRUE(state.busy());
  EXPECT_EQ(state.status(), QStringLiteral("Reading files and calculating SHA-256 hashes…"));
  EXPECT_FALSE(state.progress());
  EXPECT_FALSE(state.stopRequested());
  EXPECT_FALSE(state.cancelTargetCheckRequested());
  EXPECT_FALSE(state.scanResult());
  scan.open();
  EXPECT_TRUE(runUntil([&]() { return !state.busy(); }));
}

// A declined plan is kept. The next request skips the scan (still one scan call) and asks again,
// and a second decline leaves the status as the first one left it.
TEST_F(InventoryPageMoveTest, ADeclinedPlanStaysAndGoesStraightToConfirmationNextTime) {
  InventoryPageState& state = start();
  service().plan = planWith(2, 0, "/T");
  h.ui.confirmAnswer = false;

  ASSERT_TRUE(finishes(state.moveToTarget()));
  const std::optional<QString> statusAfterDecline = state.status();
  ASSERT_TRUE(finishes(state.moveToTarget()));

  EXPECT_EQ(service().scanCalls.size(), 1u);
  EXPECT_EQ(h.ui.confirmations.size(), 2u);
  EXPECT_TRUE(service().executeCalls.empty());
  EXPECT_EQ(state.status(), statusAfterDecline);
  EXPECT_EQ(state.plan(), planWith(2, 0, "/T"));
  EXPECT_EQ(state.moves().size(), 2u);
  EXPECT_FALSE(state.busy());
}

// A plan with no moves raises the notice each time, but the plan is still held, so the second
// request reuses it without scanning again.
TEST_F(InventoryPageMoveTest, NoMediaFoundTwiceWithoutASecondScan) {
  InventoryPageState& state = start();
  service().plan = planWith(0, 0, "/T");

  ASSERT_TRUE(finishes(state.moveToTarget()));
  EXPECT_FALSE(state.busy());
  ASSERT_TRUE(finishes(state.moveToTarget()));

  EXPECT_EQ(service().scanCalls.size(), 1u);
  EXPECT_TRUE(h.ui.confirmations.empty());
  EXPECT_EQ(state.status(), QStringLiteral("No supported media files were found."));
  EXPECT_EQ(h.ui.notices, (std::vector<QString>{kNoMediaNotice, kNoMediaNotice}));
  EXPECT_TRUE(state.plan());
}

// A stopped scan is shown as partialScan. With no new files, both the new count and the new bytes
// are zero while duplicates are still counted.
TEST_F(InventoryPageMoveTest, ConfirmationInputsForStoppedScansAndDuplicatesOnly) {
  InventoryPageState& state = start();
  PreparedPlan plan = planWith(0, 3, "/T");
  plan.scanResult.wasStopped = true;
  service().plan = plan;

  ASSERT_TRUE(finishes(state.moveToTarget()));

  ASSERT_EQ(h.ui.confirmations.size(), 1u);
  EXPECT_TRUE(h.ui.confirmations[0].partialScan);
  EXPECT_EQ(h.ui.confirmations[0].newCount, 0u);
  EXPECT_EQ(h.ui.confirmations[0].newBytes, 0);
  EXPECT_EQ(h.ui.confirmations[0].duplicateCount, 3u);
  EXPECT_EQ(h.ui.confirmations[0].duplicateBytes, 30);
}

// Runs four combinations. Either the execution fails after two moves or an index read fails. In
// each one the status is "Operation stopped: " followed by the failure text, and no notice is
// raised. Local mode keeps the five-move plan; remote mode drops it.
TEST(InventoryPageMove, AFailedExecutionKeepsALocalPlanAndDropsARemoteOne) {
  for (ProcessingMode mode : {ProcessingMode::local, ProcessingMode::remote}) {
    for (bool indexReadFails : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (mode == ProcessingMode::local ? "local" : "remote")
                                        << (indexReadFails ? ", index read fails" : ""));
      InventoryPageHarness h;
      InventoryPageState& state = startScreen(h, mode);
      FakeServiceScript& script = h.factory->script(mode);
      script.plan = planWith(5, 0, "/T");
      const std::string failure =
          "FileSystemException: Cannot delete file, path = '/P/A/IMG_2.jpg' (OS Error: "
          "Permission denied, errno = 13)";
      if (indexReadFails) {
        script.indexFailure = std::make_exception_ptr(std::runtime_error(failure));
      } else {
        // Two moves are done, the third fails.
        script.executeReports = {OperationProgress{"Moving files", 1, 5, {}},
                                 OperationProgress{"Moving files", 2, 5, {}}};
        // The test expects this permission-denied exception to be rendered as the failure string
        // above.
        script.executeFailure = std::make_exception_ptr(
            velmarq::FileSystemException("Cannot delete file", "/P/A/IMG_2.jpg", EACCES));
      }
      h.ui.confirmAnswer = true;

      ASSERT_TRUE(finishes(state.moveToTarget()));

      EXPECT_EQ(state.status(), QString::fromStdString("Operation stopped: " + failure));
      EXPECT_FALSE(state.busy());
      const bool planKept = mode == ProcessingMode::local;
      EXPECT_EQ(state.plan().has_value(), planKept);
      EXPECT_EQ(state.moves().size(), planKept ? 5u : 0u);
      EXPECT_TRUE(h.ui.notices.empty());
      if (planKept) {
        // The kept local plan goes straight back to confirmation: still one scan, now two
        // confirmations.
        ASSERT_TRUE(finishes(state.moveToTarget()));
        EXPECT_EQ(script.scanCalls.size(), 1u);
        EXPECT_EQ(h.ui.confirmations.size(), 2u);
      }
    }
  }
}

// Every move was done but the target index could not be brought up to date with them (the
// next run does): the execution is complete, and its status says what lags behind.
TEST(InventoryPageMove, AnExecutionWhoseIndexCouldNotBeUpdatedIsComplete) {
  // The cause is embedded in the status followed by ". Run a new scan."; the third case shows that
  // a cause already ending in a period gets no second one.
  const std::string cause =
      "FileSystemException: Cannot open file, path = '/T/.velmarq/index.json' (OS Error: "
      "Permission denied, errno = 13)";
  struct Case {
    const char* name;
    std::string cause;
    bool indexReadFails;
    const char* status;
  };
  const Case cases[] = {
      {"the summary is read", cause, false,
       "5 files moved successfully, but the target index could not be updated: "
       "FileSystemException: Cannot open file, path = '/T/.velmarq/index.json' (OS Error: "
       "Permission denied, errno = 13). Run a new scan."},
      {"the summary cannot be read either", cause, true,
       "5 files moved successfully, but the target index could not be updated: "
       "FileSystemException: Cannot open file, path = '/T/.velmarq/index.json' (OS Error: "
       "Permission denied, errno = 13). Run a new scan."},
      {"a cause that ends its sentence", "Bad state: The index is locked.", false,
       "5 files moved successfully, but the target index could not be updated: Bad state: The "
       "index is locked. Run a new scan."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InventoryPageHarness h;
    InventoryPageState& state = startScreen(h);
    FakeServiceScript& script = h.factory->script(ProcessingMode::local);
    script.plan = planWith(5, 0, "/T");
    // TargetIndexNotUpdated from the execution means every move was done, so the screen treats the
    // run as complete rather than stopped.
    script.executeFailure = std::make_exception_ptr(velmarq::TargetIndexNotUpdated(c.cause));
    script.indexInfo["/T"] = indexInfo(3);
    h.ui.confirmAnswer = true;
    // The target check runs first, so a target scan result exists and can be seen cleared after
    // the moves.
    ASSERT_TRUE(finishes(state.scanTargetForDuplicates()));
    ASSERT_TRUE(state.targetScanResult());
    // The index read is made to fail only after the check, so only the read after the moves fails
    // and the summary ends up empty.
    if (c.indexReadFails)
      script.indexFailure = std::make_exception_ptr(velmarq::TargetIndexNotUpdated(c.cause));

    ASSERT_TRUE(finishes(state.moveToTarget()));

    EXPECT_EQ(state.status(), QString::fromStdString(c.status));
    EXPECT_FALSE(state.busy());
    EXPECT_FALSE(state.plan());
    EXPECT_TRUE(state.moves().empty());
    EXPECT_FALSE(state.scanResult());
    EXPECT_FALSE(state.targetScanResult());
    EXPECT_EQ(state.targetIndexInfo(),
              c.indexReadFails ? std::nullopt : std::optional(indexInfo(3)));
    // Three index reads: at start-up, after the target check, and after the moves.
    EXPECT_EQ(script.indexCalls.size(), 3u);  // at start-up, after the check, after the moves
    EXPECT_TRUE(h.ui.notices.empty());
  }
}

// Cancellations only set a status. Failures also raise a notice with the same text. The first
// status differs between local and remote mode.
TEST(InventoryPageMove, ScanFailuresAndCancellations) {
  struct Case {
    const char* name;
    ProcessingMode mode;
    std::exception_ptr failure;
    const char* status;
    bool notice;
  };
  const Case cases[] = {
      {"target check cancelled", ProcessingMode::local,
       std::make_exception_ptr(velmarq::TargetCheckCancelled()),
       "Target library check cancelled. No files were moved.", false},
      {"agent job cancelled", ProcessingMode::remote, std::make_exception_ptr(AgentJobCancelled()),
       "Remote scan cancelled. No files were moved.", false},
      {"worker failure", ProcessingMode::local,
       std::make_exception_ptr(velmarq::StateError("Scan failed.")),
       "Scan and plan failed: Bad state: Scan failed.", true},
      {"agent refusal", ProcessingMode::remote,
       std::make_exception_ptr(velmarq::StateError("Agent request failed.")),
       "Scan and plan failed: Bad state: Agent request failed.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InventoryPageHarness h;
    InventoryPageState& state = startScreen(h, c.mode);
    h.factory->script(c.mode).scanFailure = c.failure;

    ASSERT_TRUE(finishes(state.moveToTarget()));

    EXPECT_EQ(h.statusHistory().front(),
              c.mode == ProcessingMode::local
                  ? QStringLiteral("Reading files and calculating SHA-256 hashes…")
                  : QStringLiteral("Starting scan on the remote agent…"));
    EXPECT_EQ(state.status(), QString::fromUtf8(c.status));
    EXPECT_EQ(h.ui.notices, c.notice ? std::vector<QString>{QString::fromUtf8(c.status)}
                                     : std::vector<QString>{});
    EXPECT_FALSE(state.plan());
    EXPECT_TRUE(state.moves().empty());
    EXPECT_FALSE(state.busy());
    EXPECT_TRUE(h.ui.confirmations.empty());
  }
}

// Remote mode has its own texts for starting the scan and for moving; 1 new + 1 duplicate gives "2
// files moved".
TEST_F(InventoryPageMoveTest, RemoteStatusTexts) {
  InventoryPageState& state = start(ProcessingMode::remote);
  service(ProcessingMode::remote).plan = planWith(1, 1, "/T");
  h.ui.confirmAnswer = true;

  ASSERT_TRUE(finishes(state.moveToTarget()));

  EXPECT_EQ(h.statusHistory(),
            (std::vector<QString>{
                QStringLiteral("Starting scan on the remote agent…"),
                QStringLiteral("Scan complete: 1 new files and 1 exact duplicates found."),
                QStringLiteral("The remote agent is moving files…"),
                QStringLiteral("2 files moved successfully. Run a new scan.")}));
}

// What a scan and plan could not read (source files, folders, the target's when it had to be
// hashed whole) is said in the status before the confirmation, beside the plan's counts.
TEST_F(InventoryPageMoveTest, TheStatusOfAPlanSaysHowManyFilesCouldNotBeRead) {
  InventoryPageState& state = start();
  PreparedPlan plan = planWith(1, 1, "/T");
  // Two unreadable entries add "2 files could not be read." to the summary. The plan is declined,
  // so nothing is executed and the scan result keeps its errors.
  plan.scanResult.errors = {"/P/A/locked: Directory listing failed",
                            "/T/2023/x.jpg: Cannot open file"};
  service().plan = plan;
  h.ui.confirmAnswer = false;

  ASSERT_TRUE(finishes(state.moveToTarget()));

  EXPECT_EQ(h.statusHistory(),
            (std::vector<QString>{QStringLiteral("Reading files and calculating SHA-256 hashes…"),
                                  QStringLiteral("Scan complete: 1 new files and 1 exact "
                                                 "duplicates found. 2 files could not be read.")}));
  ASSERT_TRUE(state.scanResult());
  EXPECT_EQ(state.scanResult()->errors, plan.scanResult.errors);
  EXPECT_TRUE(service().executeCalls.empty());
}

// The last scan report stays as progress through the confirmation and is replaced only when the
// execution sends its own first report.
TEST_F(InventoryPageMoveTest, TheLastScanReportStaysUntilTheExecutionReports) {
  InventoryPageState& state = start();
  service().plan = planWith(1, 0, "/T");
  const OperationProgress lastScanReport{"Hashing source files", 1, 1, "/P/A/IMG_0.jpg"};
  service().scanReports = {lastScanReport};
  Gate execution;
  service().executeGate = &execution;
  h.ui.confirmAnswer = true;

  state.moveToTarget();
  ASSERT_TRUE(runUntil([&]() { return execution.waiting() == 1; }));
  EXPECT_EQ(state.progress(), lastScanReport);
  const OperationProgress moving{"Moving files", 0, 1, {}};
  service().report(moving);
  EXPECT_EQ(state.progress(), moving);
  execution.open();
  EXPECT_TRUE(runUntil([&]() { return !state.busy(); }));
}

// After the state is destroyed, a late progress report and a late scan failure must not reach the
// UI.
TEST_F(InventoryPageMoveTest, TheScreenGoingAwayMidScanTouchesNothing) {
  InventoryPageState& state = start();
  Gate scan;
  service().scanGate = &scan;
  service().scanFailure = std::make_exception_ptr(velmarq::StateError("late failure"));
  state.moveToTarget();
  ASSERT_EQ(scan.waiting(), 1);

  h.destroyState();
  service().report(OperationProgress{"Hashing source files", 1, 2, {}});
  scan.open();
  runUntil([&]() { return scan.waiting() == 0; });
  // Pumps the loop another 20 ms with a condition that never holds, so any late continuation gets
  // the chance to run.
  runUntil([] { return false; }, std::chrono::milliseconds(20));

  EXPECT_TRUE(h.ui.notices.empty());
}

// A yes that arrives after the state has gone must not start an execution.
TEST_F(InventoryPageMoveTest, TheScreenGoingAwayDuringTheConfirmationMovesNothing) {
  InventoryPageState& state = start();
  service().plan = planWith(1, 0, "/T");
  Gate dialog;
  h.ui.confirmGate = &dialog;
  h.ui.confirmAnswer = true;
  state.moveToTarget();
  ASSERT_EQ(dialog.waiting(), 1);

  h.destroyState();
  dialog.open();
  runUntil([&]() { return dialog.waiting() == 0; });

  EXPECT_TRUE(service().executeCalls.empty());
}

}  // namespace
}  // namespace tavrine
