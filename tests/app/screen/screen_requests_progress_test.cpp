/*
 * Checks how InventoryPageState turns progress reports into a label, a fraction and a file name.
 * It checks which reported phases offer the stop control (source hashing during a scan) or the
 * cancel control (the target phases of a scan or target check). It also checks that a press
 * reaches the service only while its control belongs to the running request. Reports are pushed
 * through the fake service's report() while a Gate holds the request, so busy() stays true between
 * them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "screen/one_source_screen.h"
#include "support/gate.h"
#include "support/inventory_page_harness.h"
#include "support/run_until.h"
#include "tavrine/screen/inventory_page_state.h"
#include "velmarq/base/errors.h"

namespace tavrine {
namespace {

using test_support::FakeServiceScript;
using test_support::finishes;
using test_support::Gate;
using test_support::InventoryPageHarness;
using test_support::planWith;
using test_support::runUntil;
using test_support::startScreen;
using velmarq::OperationProgress;

TEST(InventoryPageProgress, LabelAndFraction) {
  InventoryPageHarness h;
  // Before any request runs, the label falls back to "Working…". The state is then destroyed so
  // startScreen() can build a fresh one.
  EXPECT_EQ(h.create().progressLabel(), QStringLiteral("Working…"));
  h.destroyState();

  InventoryPageState& state = startScreen(h);
  Gate check;
  h.factory->local->targetGate = &check;
  state.scanTargetForDuplicates();
  ASSERT_TRUE(state.busy());
  // No report yet: the status stands in.
  EXPECT_EQ(state.progressLabel(), QStringLiteral("Scanning target folder for exact duplicates…"));
  // Without a report there is no fraction either.
  EXPECT_FALSE(state.progressValue());

  struct Case {
    OperationProgress progress;
    const char* label;
    std::optional<double> value;
  };
  // Worked values: 3 of 4 gives 0.75 and 0 of 4 gives 0.0. 12 of 8 is capped at 1.0. A total of 0
  // gives no fraction. A missing total gives "N found" and no fraction.
  const Case cases[] = {
      {{"Hashing source files", 5, std::nullopt, {}}, "Hashing source files: 5 found", {}},
      {{"Checking target library", 12, 8, {}}, "Checking target library: 12 of 8", 1.0},
      {{"Discovering target files", 3, 0, {}}, "Discovering target files: 3 of 0", {}},
      {{"Moving files", 3, 4, {}}, "Moving files: 3 of 4", 0.75},
      {{"Moving files", 0, 4, {}}, "Moving files: 0 of 4", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    h.factory->local->report(c.progress);
    // The stored progress is exactly the last report.
    EXPECT_EQ(state.progress(), c.progress);
    EXPECT_EQ(state.progressLabel(), QString::fromUtf8(c.label));
    EXPECT_EQ(state.progressValue(), c.value);
  }

  EXPECT_FALSE(state.progressFileName());
  // The file name is the last path component: "/P/A/2024/IMG_0001.JPG" shows as "IMG_0001.JPG".
  h.factory->local->report({"Hashing source files", 1, 2, "/P/A/2024/IMG_0001.JPG"});
  EXPECT_EQ(state.progressFileName(), QStringLiteral("IMG_0001.JPG"));
  check.open();
  EXPECT_TRUE(runUntil([&]() { return !state.busy(); }));
}

TEST(InventoryPageProgress, StopAndCancelAreOfferedByPhase) {
  struct Case {
    const char* phase;
    bool stop;
    bool cancel;
  };
  // Phases match exactly. "hashing source files" in lower case offers nothing, and "Moving files"
  // and "Scan stopped" offer neither control.
  const Case cases[] = {
      {"Discovering source files", false, false},
      {"Hashing source files", true, false},
      {"Scan stopped", false, false},
      {"Discovering target files", false, true},
      {"Organising unknown target files", false, true},
      {"Checking target library", false, true},
      {"Moving files", false, false},
      {"hashing source files", false, false},
  };
  InventoryPageHarness h;
  InventoryPageState& state = startScreen(h);
  Gate scan;
  h.factory->local->scanGate = &scan;
  state.moveToTarget();
  ASSERT_TRUE(state.busy());
  EXPECT_FALSE(state.stopControlVisible());
  EXPECT_FALSE(state.cancelControlVisible());

  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    h.factory->local->report({c.phase, 1, 3, {}});
    EXPECT_EQ(state.stopControlVisible(), c.stop);
    EXPECT_EQ(state.cancelControlVisible(), c.cancel);
  }

  // After the request neither is offered, whatever the last report said.
  h.factory->local->report({"Hashing source files", 1, 3, {}});
  scan.open();
  ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));
  EXPECT_FALSE(state.stopControlVisible());
}

TEST(InventoryPageProgress, StoppingTheScanOnce) {
  for (ProcessingMode mode : {ProcessingMode::local, ProcessingMode::remote}) {
    const bool remote = mode == ProcessingMode::remote;
    SCOPED_TRACE(remote ? "remote" : "local");
    InventoryPageHarness h;
    InventoryPageState& state = startScreen(h, mode);
    FakeServiceScript& service = h.factory->script(mode);
    Gate scan;
    service.scanGate = &scan;
    // A plan marked as stopped is what the scan returns once the gate opens, so the confirmation
    // that follows must report a partial scan.
    PreparedPlan stopped = planWith(1, 0, "/T");
    stopped.scanResult.wasStopped = true;
    service.plan = stopped;
    state.moveToTarget();
    service.report({"Hashing source files", 1, 3, "/P/A/a.jpg"});
    ASSERT_TRUE(state.stopControlVisible());
    EXPECT_TRUE(state.stopControlEnabled());
    EXPECT_EQ(state.stopControlLabel(), QStringLiteral("Stop and review scanned files"));

    state.stopAndReview();

    // A single press sends a single stop and disables the control, so a repeat press cannot reach
    // the service.
    EXPECT_EQ(service.stopCalls, 1);
    EXPECT_TRUE(state.stopRequested());
    EXPECT_FALSE(state.stopControlEnabled());
    EXPECT_EQ(state.stopControlLabel(), QStringLiteral("Stopping…"));
    // The status depends on the mode: a remote scan is cancelled, while a local one stops after
    // its current file.
    EXPECT_EQ(state.status(), remote ? QStringLiteral("Cancelling the remote scan…")
                                     : QStringLiteral("Stopping after the current file…"));
    // The stopped scan becomes a plan for review as usual.
    scan.open();
    ASSERT_TRUE(runUntil([&]() { return !h.ui.confirmations.empty(); }));
    EXPECT_TRUE(h.ui.confirmations[0].partialScan);
  }
}

TEST(InventoryPageProgress, AMoveNeverOffersTheControlsOfTheScanBeforeIt) {
  const char* lastScanPhases[] = {"Hashing source files", "Checking target library"};
  for (ProcessingMode mode : {ProcessingMode::local, ProcessingMode::remote}) {
    for (const char* phase : lastScanPhases) {
      const bool remote = mode == ProcessingMode::remote;
      SCOPED_TRACE(std::string(remote ? "remote, " : "local, ") + phase);
      InventoryPageHarness h;
      InventoryPageState& state = startScreen(h, mode);
      FakeServiceScript& service = h.factory->script(mode);
      service.plan = planWith(1, 0, "/T");
      // The scan reports a phase that would offer stop or cancel. The confirmation is then
      // accepted, and the move's execution waits at its gate.
      service.scanReports = {{phase, 1, 3, {}}};
      Gate execution;
      service.executeGate = &execution;
      h.ui.confirmAnswer = true;

      state.moveToTarget();
      // Execution is waiting, so the scan and its last report are over and only the move runs.
      ASSERT_TRUE(runUntil([&]() { return execution.waiting() == 1; }));
      const std::optional<QString> moving = state.status();
      EXPECT_FALSE(state.stopControlVisible());
      EXPECT_FALSE(state.cancelControlVisible());
      // Even a press that reaches the handlers sends nothing to the executing work.
      state.stopAndReview();
      state.cancelTargetCheck();
      EXPECT_EQ(service.stopCalls, 0);
      EXPECT_EQ(service.cancelCalls, 0);
      // The status still reads as it did while moving, so the presses left no trace.
      EXPECT_EQ(state.status(), moving);
      EXPECT_FALSE(state.stopRequested());
      EXPECT_FALSE(state.cancelTargetCheckRequested());

      execution.open();
      ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));
      EXPECT_EQ(state.status(), QStringLiteral("1 files moved successfully. Run a new scan."));
    }
  }
}

TEST(InventoryPageProgress, ATargetCheckOffersNoStopOfASourceScan) {
  InventoryPageHarness h;
  InventoryPageState& state = startScreen(h);
  Gate check;
  h.factory->local->targetGate = &check;
  state.scanTargetForDuplicates();
  // A hashing report during a target check offers no stop, because stopping belongs to the source
  // scan of a move.
  h.factory->local->report({"Hashing source files", 1, 3, {}});
  EXPECT_FALSE(state.stopControlVisible());
  h.factory->local->report({"Checking target library", 1, 3, {}});
  EXPECT_TRUE(state.cancelControlVisible());
  check.open();
  ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));
}

// A press that reaches its handler once its control is hidden (the redraw that hides it comes a
// moment later): the request it was shown for ended, or moved on to a phase the control does not
// belong to. The press changes nothing and sends nothing.
TEST(InventoryPageProgress, APressOfAControlNoLongerShownDoesNothing) {
  struct Case {
    const char* name;
    bool targetCheck;        // the request: a target check, else a scan and plan
    const char* shownPhase;  // the phase in which the control was shown
    const char* laterPhase;  // the phase at the press; none: the request ended before it
    bool stop;               // the stop control, else the cancel control
  };
  const Case cases[] = {
      {"stop after the scan ended", false, "Hashing source files", nullptr, true},
      {"cancel after the target check ended", true, "Checking target library", nullptr, false},
      {"cancel after the scan ended", false, "Checking target library", nullptr, false},
      {"stop once the scan checks the target", false, "Hashing source files",
       "Checking target library", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InventoryPageHarness h;
    InventoryPageState& state = startScreen(h);
    FakeServiceScript& service = *h.factory->local;
    Gate work;
    service.scanGate = &work;
    service.targetGate = &work;
    // The request is either a target check or a move, which scans first.
    c.targetCheck ? state.scanTargetForDuplicates() : state.moveToTarget();
    service.report({c.shownPhase, 1, 3, {}});
    ASSERT_TRUE(c.stop ? state.stopControlVisible() : state.cancelControlVisible());
    // Either the request moves on to a phase the control does not belong to, or it ends before the
    // press.
    if (c.laterPhase) {
      service.report({c.laterPhase, 2, 3, {}});
    } else {
      work.open();
      ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));
    }
    const std::optional<QString> status = state.status();
    // The change count is taken right before the press, so an equal count afterwards shows the
    // press emitted nothing.
    const int changes = h.changeCount();

    c.stop ? state.stopAndReview() : state.cancelTargetCheck();

    EXPECT_EQ(state.status(), status);
    EXPECT_EQ(h.changeCount(), changes);
    EXPECT_EQ(service.stopCalls, 0);
    EXPECT_EQ(service.cancelCalls, 0);
    EXPECT_FALSE(state.stopRequested());
    EXPECT_FALSE(state.cancelTargetCheckRequested());
    work.open();
    ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));
  }
}

TEST(InventoryPageProgress, CancellingTheTargetCheckInsideALocalScan) {
  InventoryPageHarness h;
  InventoryPageState& state = startScreen(h);
  Gate scan;
  h.factory->local->scanGate = &scan;
  // Once its gate opens, the scan fails with TargetCheckCancelled, as the service does after a
  // cancel.
  h.factory->local->scanFailure = std::make_exception_ptr(velmarq::TargetCheckCancelled());
  state.moveToTarget();
  h.factory->local->report({"Checking target library", 4, 10, {}});
  ASSERT_TRUE(state.cancelControlVisible());
  EXPECT_EQ(state.cancelControlLabel(), QStringLiteral("Cancel target check"));

  state.cancelTargetCheck();

  // The cancel reached the service exactly once, and the control turns into a disabled
  // "Cancelling…".
  EXPECT_EQ(h.factory->local->cancelCalls, 1);
  EXPECT_FALSE(state.cancelControlEnabled());
  EXPECT_EQ(state.cancelControlLabel(), QStringLiteral("Cancelling…"));
  EXPECT_EQ(state.status(), QStringLiteral("Cancelling target library check…"));
  scan.open();
  ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));
  // The cancellation ends with this status, and no notice is shown for it.
  EXPECT_EQ(state.status(), QStringLiteral("Target library check cancelled. No files were moved."));
  EXPECT_TRUE(h.ui.notices.empty());
}

}  // namespace
}  // namespace tavrine
