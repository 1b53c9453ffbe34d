#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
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
using test_support::planWith;
using test_support::runUntil;
using test_support::settingsWithWorkspace;
using velmarq::OperationProgress;

InventoryPageState& startScreen(InventoryPageHarness& h,
                                ProcessingMode mode = ProcessingMode::local) {
  h.store(settingsWithWorkspace(mode, {"/P/A"}, "/T"));
  return h.start();
}

velmarq::TargetIndexInfo indexInfo(int64_t fileCount) {
  return velmarq::TargetIndexInfo{*velmarq::DateTime::utc(2024, 3, 5, 8, 7, 30), fileCount};
}

TEST(InventoryPageProgress, LabelAndFraction) {
  InventoryPageHarness h;
  EXPECT_EQ(h.create().progressLabel(), QStringLiteral("Working…"));
  h.destroyState();

  InventoryPageState& state = startScreen(h);
  Gate check;
  h.factory->local->targetGate = &check;
  state.scanTargetForDuplicates();
  ASSERT_TRUE(state.busy());
  // No report yet: the status stands in.
  EXPECT_EQ(state.progressLabel(), QStringLiteral("Scanning target folder for exact duplicates…"));
  EXPECT_FALSE(state.progressValue());

  struct Case {
    OperationProgress progress;
    const char* label;
    std::optional<double> value;
  };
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
    EXPECT_EQ(state.progress(), c.progress);
    EXPECT_EQ(state.progressLabel(), QString::fromUtf8(c.label));
    EXPECT_EQ(state.progressValue(), c.value);
  }

  EXPECT_FALSE(state.progressFileName());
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
    FakeServiceScript& service = remote ? *h.factory->remote : *h.factory->local;
    Gate scan;
    service.scanGate = &scan;
    PreparedPlan stopped = planWith(1, 0, "/T");
    stopped.scanResult.wasStopped = true;
    service.plan = stopped;
    state.moveToTarget();
    service.report({"Hashing source files", 1, 3, "/P/A/a.jpg"});
    ASSERT_TRUE(state.stopControlVisible());
    EXPECT_TRUE(state.stopControlEnabled());
    EXPECT_EQ(state.stopControlLabel(), QStringLiteral("Stop and review scanned files"));

    state.stopAndReview();

    EXPECT_EQ(service.stopCalls, 1);
    EXPECT_TRUE(state.stopRequested());
    EXPECT_FALSE(state.stopControlEnabled());
    EXPECT_EQ(state.stopControlLabel(), QStringLiteral("Stopping…"));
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
      FakeServiceScript& service = remote ? *h.factory->remote : *h.factory->local;
      service.plan = planWith(1, 0, "/T");
      service.scanReports = {{phase, 1, 3, {}}};
      Gate execution;
      service.executeGate = &execution;
      h.ui.confirmAnswer = true;

      state.moveToTarget();
      ASSERT_TRUE(runUntil([&]() { return execution.waiting() == 1; }));
      const std::optional<QString> moving = state.status();
      EXPECT_FALSE(state.stopControlVisible());
      EXPECT_FALSE(state.cancelControlVisible());
      // Even a press that reaches the handlers sends nothing to the executing work.
      state.stopAndReview();
      state.cancelTargetCheck();
      EXPECT_EQ(service.stopCalls, 0);
      EXPECT_EQ(service.cancelCalls, 0);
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
  h.factory->local->report({"Hashing source files", 1, 3, {}});
  EXPECT_FALSE(state.stopControlVisible());
  h.factory->local->report({"Checking target library", 1, 3, {}});
  EXPECT_TRUE(state.cancelControlVisible());
  check.open();
  ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));
}

TEST(InventoryPageProgress, CancellingTheTargetCheckInsideALocalScan) {
  InventoryPageHarness h;
  InventoryPageState& state = startScreen(h);
  Gate scan;
  h.factory->local->scanGate = &scan;
  h.factory->local->scanFailure = std::make_exception_ptr(velmarq::TargetCheckCancelled());
  state.moveToTarget();
  h.factory->local->report({"Checking target library", 4, 10, {}});
  ASSERT_TRUE(state.cancelControlVisible());
  EXPECT_EQ(state.cancelControlLabel(), QStringLiteral("Cancel target check"));

  state.cancelTargetCheck();

  EXPECT_EQ(h.factory->local->cancelCalls, 1);
  EXPECT_FALSE(state.cancelControlEnabled());
  EXPECT_EQ(state.cancelControlLabel(), QStringLiteral("Cancelling…"));
  EXPECT_EQ(state.status(), QStringLiteral("Cancelling target library check…"));
  scan.open();
  ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));
  EXPECT_EQ(state.status(), QStringLiteral("Target library check cancelled. No files were moved."));
  EXPECT_TRUE(h.ui.notices.empty());
}

TEST(InventoryPageTargetCheck, ACompletedCheckShowsItsCountsAndLeavesThePlan) {
  InventoryPageHarness h;
  InventoryPageState& state = startScreen(h);
  h.factory->local->plan = planWith(1, 0, "/T");
  ASSERT_TRUE(finishes(state.moveToTarget()));  // declined: the plan stays
  state.stopAndReview();                        // leaves the stop flag set
  velmarq::ScanResult result;
  result.organizedTargetFiles = 4;
  result.duplicateGroups.resize(2);
  h.factory->local->targetResult = result;
  h.factory->local->indexInfo["/T"] = indexInfo(12);
  Gate check;
  h.factory->local->targetGate = &check;

  state.scanTargetForDuplicates();
  EXPECT_TRUE(state.busy());
  EXPECT_FALSE(state.progress());
  EXPECT_FALSE(state.targetScanResult());
  EXPECT_TRUE(state.stopRequested());
  check.open();
  ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));

  EXPECT_EQ(h.factory->local->targetScanCalls, std::vector<std::string>{"/T"});
  EXPECT_EQ(
      state.status(),
      QStringLiteral("Target scan complete: 4 files organised from _unknown and 2 duplicate groups "
                     "found."));
  EXPECT_EQ(state.targetScanResult(), result);
  EXPECT_EQ(state.targetIndexInfo(), indexInfo(12));
  EXPECT_TRUE(state.plan());
  EXPECT_EQ(state.moves().size(), 1u);
  EXPECT_TRUE(h.ui.notices.empty());
}

TEST(InventoryPageTargetCheck, CancellationsAndFailures) {
  struct Case {
    const char* name;
    ProcessingMode mode;
    std::exception_ptr checkFailure;
    std::exception_ptr indexFailure;
    const char* status;
    bool notice;
  };
  const Case cases[] = {
      {"cancelled locally", ProcessingMode::local,
       std::make_exception_ptr(velmarq::TargetCheckCancelled()), nullptr,
       "Target duplicate scan cancelled.", false},
      {"cancelled on the agent", ProcessingMode::remote,
       std::make_exception_ptr(AgentJobCancelled()), nullptr, "Target duplicate scan cancelled.",
       false},
      {"the check fails", ProcessingMode::local,
       std::make_exception_ptr(velmarq::StateError("Worker failed.")), nullptr,
       "Target duplicate scan failed: Bad state: Worker failed.", true},
      {"the summary read fails", ProcessingMode::remote, nullptr,
       std::make_exception_ptr(velmarq::FormatException("Invalid date")),
       "Target duplicate scan failed: FormatException: Invalid date", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InventoryPageHarness h;
    InventoryPageState& state = startScreen(h, c.mode);
    FakeServiceScript& service =
        c.mode == ProcessingMode::local ? *h.factory->local : *h.factory->remote;
    service.targetFailure = c.checkFailure;
    service.indexFailure = c.indexFailure;

    ASSERT_TRUE(finishes(state.scanTargetForDuplicates()));

    EXPECT_EQ(state.status(), QString::fromUtf8(c.status));
    EXPECT_EQ(h.ui.notices, c.notice ? std::vector<QString>{QString::fromUtf8(c.status)}
                                     : std::vector<QString>{});
    EXPECT_FALSE(state.targetScanResult());
    EXPECT_FALSE(state.busy());
  }
}

TEST(InventoryPageTargetCheck, WithoutATargetOnlyANoticeIsShown) {
  InventoryPageHarness h;
  InventoryPageState& state = h.start();
  const int changes = h.changeCount();

  ASSERT_TRUE(finishes(state.scanTargetForDuplicates()));

  EXPECT_EQ(h.ui.notices, std::vector<QString>{QStringLiteral("Choose a target folder first.")});
  EXPECT_EQ(h.changeCount(), changes);
  EXPECT_TRUE(h.factory->local->targetScanCalls.empty());
}

// Sets the process's time zone for the life of the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ"))
      old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(InventoryPageTargetCheck, IndexDatesAreShownInLocalTime) {
  ScopedTimeZone berlin("Europe/Berlin");
  struct Case {
    velmarq::DateTime value;
    const char* text;
  };
  const Case cases[] = {
      {*velmarq::DateTime::utc(2023, 12, 31, 23, 30), "2024-01-01 00:30"},
      {*velmarq::DateTime::utc(2024, 3, 5, 8, 7, 30), "2024-03-05 09:07"},
      {*velmarq::DateTime::utc(2024, 7, 1, 22, 15, 59), "2024-07-02 00:15"},
      {*velmarq::DateTime::utc(2024, 10, 27, 0, 59), "2024-10-27 02:59"},
      {*velmarq::DateTime::utc(2024, 10, 27, 1, 0), "2024-10-27 02:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InventoryPageState::formatIndexDate(c.value), QString::fromUtf8(c.text)) << c.text;

  InventoryPageHarness h;
  h.factory->local->indexInfo["/T"] = indexInfo(12);
  InventoryPageState& state = startScreen(h);
  EXPECT_EQ(state.targetIndexLine(),
            QStringLiteral("Target index last updated: 2024-03-05 09:07 · 12 indexed files"));
}

}  // namespace
}  // namespace tavrine
