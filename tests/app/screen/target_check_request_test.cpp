/*
 * Tests how the inventory screen checks its target folder for duplicates. Each test scripts the
 * fake processing service with results, failures, index summaries and gates, then calls
 * scanTargetForDuplicates or formatIndexDate. It then checks the status text, the stored result
 * and index info, the busy and stop flags, and any notices. A Gate holds a scripted call open so
 * the test can look at the screen mid-run, while finishes and runUntil drive the work until a task
 * ends or a condition holds. Tests that need a chosen target start the screen with startScreen.
 * The time zone test pins TZ so that UTC index dates turn into fixed local text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "screen/one_source_screen.h"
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
using test_support::startScreen;

// Builds the index summary the fake service hands back. The fixed UTC time 08:07:30 on 2024-03-05
// shows as 09:07 in the Berlin test below, since Berlin is UTC+1 in March.
velmarq::TargetIndexInfo indexInfo(int64_t fileCount) {
  return velmarq::TargetIndexInfo{*velmarq::DateTime::utc(2024, 3, 5, 8, 7, 30), fileCount};
}

// A check run after a declined move must show only its own counts, and must keep both the earlier
// plan and the stop flag set during that move.
TEST(InventoryPageTargetCheck, ACompletedCheckShowsItsCountsAndLeavesThePlan) {
  InventoryPageHarness h;
  InventoryPageState& state = startScreen(h);
  h.factory->local->plan = planWith(1, 0, "/T");
  h.factory->local->scanReports = {{"Hashing source files", 1, 3, {}}};
  Gate scan;
  h.factory->local->scanGate = &scan;
  // The move is started but held at the scan gate, so the stop below lands while the scan is still
  // hashing.
  QCoro::Task<void> moving = state.moveToTarget();
  state.stopAndReview();  // pressed while the scan hashes: the flag stays set after it
  scan.open();
  ASSERT_TRUE(finishes(std::move(moving)));  // declined: the plan stays
  ASSERT_TRUE(state.stopRequested());
  velmarq::ScanResult result;
  result.organizedTargetFiles = 4;
  result.duplicateGroups.resize(2);
  h.factory->local->targetResult = result;
  h.factory->local->indexInfo["/T"] = indexInfo(12);
  Gate check;
  h.factory->local->targetGate = &check;

  // The target gate holds the check open, so the screen is caught mid-check: busy, with no
  // progress report and no result yet, and the stop flag still set.
  state.scanTargetForDuplicates();
  EXPECT_TRUE(state.busy());
  EXPECT_FALSE(state.progress());
  EXPECT_FALSE(state.targetScanResult());
  EXPECT_TRUE(state.stopRequested());
  // Opening the gate lets the check end; runUntil then waits until busy clears.
  check.open();
  ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));

  EXPECT_EQ(h.factory->local->targetScanCalls, std::vector<std::string>{"/T"});
  // The counts come from the scripted result: organizedTargetFiles is 4 and duplicateGroups has 2
  // entries, giving "4 files" and "2 duplicate groups".
  EXPECT_EQ(
      state.status(),
      QStringLiteral("Target scan complete: 4 files organised from _unknown and 2 duplicate groups "
                     "found."));
  EXPECT_EQ(state.targetScanResult(), result);
  EXPECT_EQ(state.targetIndexInfo(), indexInfo(12));
  // The plan from the declined move survives the check with its single move, and a successful
  // check raises no notice.
  EXPECT_TRUE(state.plan());
  EXPECT_EQ(state.moves().size(), 1u);
  EXPECT_TRUE(h.ui.notices.empty());
}

// What the check could not read is said after its counts, as after a plan; a check that read
// everything says nothing of it.
TEST(InventoryPageTargetCheck, TheStatusOfACheckSaysHowManyFilesCouldNotBeRead) {
  struct Case {
    std::vector<std::string> errors;
    const char* status;
  };
  // An empty error list adds nothing to the status. Two errors add the sentence "2 files could not
  // be read." after the counts, as errors.size() gives the number.
  const Case cases[] = {
      {{}, "Target scan complete: 1 files organised from _unknown and 0 duplicate groups found."},
      {{"/T/2023/x.jpg: Cannot open file", "/T/_unknown: Directory listing failed"},
       "Target scan complete: 1 files organised from _unknown and 0 duplicate groups found. 2 "
       "files could not be read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    InventoryPageHarness h;
    InventoryPageState& state = startScreen(h);
    h.factory->local->targetResult.organizedTargetFiles = 1;
    h.factory->local->targetResult.errors = c.errors;

    // No gate is set here, so the check is expected to run straight through to its end.
    ASSERT_TRUE(finishes(state.scanTargetForDuplicates()));

    EXPECT_EQ(state.status(), QString::fromUtf8(c.status));
    ASSERT_TRUE(state.targetScanResult());
    EXPECT_EQ(state.targetScanResult()->errors, c.errors);
    EXPECT_TRUE(h.ui.notices.empty());
  }
}

// Each case makes either the check itself or the index summary read throw, in local or remote
// mode. It then checks the status and whether that same text also appears as a notice.
TEST(InventoryPageTargetCheck, CancellationsAndFailures) {
  struct Case {
    const char* name;
    ProcessingMode mode;
    std::exception_ptr checkFailure;
    std::exception_ptr indexFailure;
    const char* status;
    bool notice;
  };
  // Both kinds of cancellation, the local one and the one from the agent, give the same quiet
  // status with no notice. Other failures put the exception's own text after "Target duplicate
  // scan failed: " and raise that status as a notice.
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
    // The failures are scripted on the service for the case's mode, so the mode decides which fake
    // service throws.
    FakeServiceScript& service = h.factory->script(c.mode);
    service.targetFailure = c.checkFailure;
    service.indexFailure = c.indexFailure;

    ASSERT_TRUE(finishes(state.scanTargetForDuplicates()));

    EXPECT_EQ(state.status(), QString::fromUtf8(c.status));
    EXPECT_EQ(h.ui.notices, c.notice ? std::vector<QString>{QString::fromUtf8(c.status)}
                                     : std::vector<QString>{});
    // After a failure or cancellation no result is kept and the screen is idle again.
    EXPECT_FALSE(state.targetScanResult());
    EXPECT_FALSE(state.busy());
  }
}

// With no target chosen, only a notice appears: the change count stays where it was and the
// service is never asked for a check.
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
  // Remembers any TZ already set so the destructor can put it back; when TZ was unset, old_ stays
  // empty and the destructor unsets it again.
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ"))
      old_ = old;
    setenv("TZ", zone, 1);
    // tzset makes the C library read TZ again; without it, local time conversions could keep using
    // the previous zone.
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    // Calls tzset again so later tests see the restored zone.
    tzset();
  }

 private:
  // The TZ value from before construction, or nothing if TZ was not set.
  std::optional<std::string> old_;
};

TEST(InventoryPageTargetCheck, IndexDatesAreShownInLocalTime) {
  ScopedTimeZone berlin("Europe/Berlin");
  struct Case {
    velmarq::DateTime value;
    const char* text;
  };
  // The cases cover a year rollover, where 23:30 UTC on 31 December is 00:30 on 1 January at
  // UTC+1. They cover summer time, where 22:15:59 UTC is 00:15 the next day at UTC+2, with seconds
  // dropped rather than rounded. They also cover the end of summer time on 2024-10-27: 00:59 UTC
  // is still UTC+2 and shows as 02:59, while 01:00 UTC is already UTC+1 and shows as 02:00.
  const Case cases[] = {
      {*velmarq::DateTime::utc(2023, 12, 31, 23, 30), "2024-01-01 00:30"},
      {*velmarq::DateTime::utc(2024, 3, 5, 8, 7, 30), "2024-03-05 09:07"},
      {*velmarq::DateTime::utc(2024, 7, 1, 22, 15, 59), "2024-07-02 00:15"},
      {*velmarq::DateTime::utc(2024, 10, 27, 0, 59), "2024-10-27 02:59"},
      {*velmarq::DateTime::utc(2024, 10, 27, 1, 0), "2024-10-27 02:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InventoryPageState::formatIndexDate(c.value), QString::fromUtf8(c.text)) << c.text;

  // The same local formatting feeds the screen's index line, followed by the indexed file count.
  InventoryPageHarness h;
  h.factory->local->indexInfo["/T"] = indexInfo(12);
  InventoryPageState& state = startScreen(h);
  EXPECT_EQ(state.targetIndexLine(),
            QStringLiteral("Target index last updated: 2024-03-05 09:07 · 12 indexed files"));
}

}  // namespace
}  // namespace tavrine
