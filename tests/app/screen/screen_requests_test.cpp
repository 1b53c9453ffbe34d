#include "tavrine/screen/screen_requests.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/gate.h"
#include "support/inventory_page_fakes.h"
#include "support/inventory_page_harness.h"
#include "support/run_until.h"
#include "support/screen_requests_fixture.h"
#include "tavrine/screen/processing_settings_dialog.h"

namespace tavrine {
namespace {

using test_support::Gate;
using test_support::planWith;

// The requests on their own, over a fake local service, two sources and the target /T.
using ScreenRequestsTest = test_support::ScreenRequestsFixture;

TEST_F(ScreenRequestsTest, ThePlanArrivesWithOneChangeAfterTheScanEnds) {
  factory->local->plan = planWith(2, 1, "/T");
  Gate scan;
  factory->local->scanGate = &scan;
  QSignalSpy changes(requests.get(), &ScreenRequests::changed);

  requests->moveToTarget();
  ASSERT_TRUE(requests->busy());
  EXPECT_EQ(requests->status(), QStringLiteral("Reading files and calculating SHA-256 hashes…"));
  changes.clear();
  scan.open();
  ASSERT_TRUE(changes.wait(5000));

  ASSERT_TRUE(requests->plan());
  EXPECT_FALSE(requests->busy());
  EXPECT_EQ(requests->moves().size(), 3u);
  EXPECT_EQ(requests->status(),
            QStringLiteral("Scan complete: 2 new files and 1 exact duplicates found."));
  // Declined: the plan stays for the next move.
  EXPECT_EQ(ui.confirmations.size(), 1u);
}

TEST_F(ScreenRequestsTest, FollowingWorkIsRefusedWhileARequestRuns) {
  Gate check;
  factory->local->targetGate = &check;
  requests->scanTargetForDuplicates();
  ASSERT_TRUE(requests->busy());

  bool workStarted = false;
  ASSERT_TRUE(test_support::finishes(
      requests->follow({}, QStringLiteral("Reconnected"), std::nullopt,
                       [&](velmarq::ProgressCallback) -> QCoro::Task<std::optional<QString>> {
                         workStarted = true;
                         co_return std::nullopt;
                       })));
  EXPECT_FALSE(workStarted);
  EXPECT_EQ(requests->status(), QStringLiteral("Scanning target folder for exact duplicates…"));

  QSignalSpy changes(requests.get(), &ScreenRequests::changed);
  check.open();
  ASSERT_TRUE(changes.wait(5000));
  EXPECT_FALSE(requests->busy());
}

TEST_F(ScreenRequestsTest, AMarkTakenBeforeARequestNoLongerHoldsAfterIt) {
  const uint64_t mark = requests->changeMark();
  EXPECT_TRUE(requests->unchangedSince(mark));
  QSignalSpy changes(requests.get(), &ScreenRequests::changed);
  requests->scanTargetForDuplicates();
  ASSERT_TRUE(changes.count() > 0 || changes.wait(5000));
  ASSERT_TRUE(test_support::runUntil([&]() { return !requests->busy(); }));
  // The request ended, but what an operation waited for may have changed under it.
  EXPECT_FALSE(requests->unchangedSince(mark));
  EXPECT_TRUE(requests->unchangedSince(requests->changeMark()));
}

velmarq::TargetIndexInfo indexOf(int64_t fileCount) {
  return velmarq::TargetIndexInfo{*velmarq::DateTime::utc(2024, 3, 5, 8, 7, 30), fileCount};
}

// Two reads of the summary, A then B, answer in either order: B's summary is shown, and A's
// answer changes nothing.
TEST_F(ScreenRequestsTest, TheLatestReadOfTheIndexSummaryWins) {
  for (const bool aAnswersFirst : {false, true}) {
    SCOPED_TRACE(aAnswersFirst ? "A answers first" : "B answers first");
    Gate a;
    Gate b;
    factory->local->indexReads = {{&a, indexOf(1)}, {&b, indexOf(2)}};
    QSignalSpy changes(requests.get(), &ScreenRequests::changed);
    QCoro::Task<void> readingA = requests->loadTargetIndexInfo();
    QCoro::Task<void> readingB = requests->loadTargetIndexInfo();
    ASSERT_EQ(a.waiting() + b.waiting(), 2);

    (aAnswersFirst ? a : b).open();
    ASSERT_TRUE(test_support::finishes(aAnswersFirst ? std::move(readingA) : std::move(readingB)));
    (aAnswersFirst ? b : a).open();
    ASSERT_TRUE(test_support::finishes(aAnswersFirst ? std::move(readingB) : std::move(readingA)));

    EXPECT_EQ(requests->targetIndexInfo(), indexOf(2));
    EXPECT_EQ(changes.count(), 1);
  }
}

// A read of the summary that began before a request that brings its own summary answers after
// that request ended: the request's summary stays.
TEST_F(ScreenRequestsTest, AReadOfTheIndexSummaryBegunBeforeARequestDoesNotOverwriteItsSummary) {
  struct Case {
    const char* name;
    std::function<QCoro::Task<void>(ScreenRequests&)> request;
  };
  const Case cases[] = {
      {"a target check", [](ScreenRequests& r) { return r.scanTargetForDuplicates(); }},
      {"a move", [](ScreenRequests& r) { return r.moveToTarget(); }},
  };
  factory->local->plan = planWith(1, 0, "/T");
  ui.confirmAnswer = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gate early;
    factory->local->indexReads = {{&early, indexOf(1)}, {nullptr, indexOf(2)}};
    QCoro::Task<void> reading = requests->loadTargetIndexInfo();
    ASSERT_EQ(early.waiting(), 1);

    ASSERT_TRUE(test_support::finishes(c.request(*requests)));
    ASSERT_EQ(requests->targetIndexInfo(), indexOf(2));
    early.open();
    ASSERT_TRUE(test_support::finishes(std::move(reading)));

    EXPECT_EQ(requests->targetIndexInfo(), indexOf(2));
    EXPECT_TRUE(factory->local->indexReads.empty());
  }
}

// A read that answers after the target changed is dropped, as is one through a service that is
// no longer the screen's (another mode's folder of the same path).
TEST_F(ScreenRequestsTest, AReadOfTheIndexSummaryForAnotherTargetIsDropped) {
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"another path", [this]() { target = "/U"; }},
      {"another service",
       [this]() { service = std::make_shared<test_support::FakeVelmarqService>(factory->remote); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target = "/T";
    service = std::make_shared<test_support::FakeVelmarqService>(factory->local);
    Gate late;
    factory->local->indexReads = {{&late, indexOf(1)}};
    QSignalSpy changes(requests.get(), &ScreenRequests::changed);
    QCoro::Task<void> reading = requests->loadTargetIndexInfo();
    c.change();
    late.open();
    ASSERT_TRUE(test_support::finishes(std::move(reading)));

    EXPECT_FALSE(requests->targetIndexInfo());
    EXPECT_EQ(changes.count(), 0);
  }
}

// A failure that escapes a request's work still ends the request, with the failure in the
// status, so that the next request runs; one that is no std::exception ends it too.
TEST_F(ScreenRequestsTest, ARequestWhoseWorkThrowsEndsAndTheNextOneRuns) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::optional<QString> status;
  };
  const Case cases[] = {
      {"out of memory", []() { throw std::bad_alloc(); },
       QStringLiteral("Operation stopped: std::bad_alloc")},
      {"a runtime error", []() { throw std::runtime_error("Dialog failed."); },
       QStringLiteral("Operation stopped: Dialog failed.")},
      {"no std::exception", []() { throw 42; }, QStringLiteral("Reconnected")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gate work;
    std::function<void()> fail = c.fail;
    QSignalSpy changes(requests.get(), &ScreenRequests::changed);
    QCoro::Task<void> following = requests->follow(
        {}, QStringLiteral("Reconnected"), std::nullopt,
        [&work, fail](velmarq::ProgressCallback) -> QCoro::Task<std::optional<QString>> {
          co_await work.pass();
          fail();
          co_return QStringLiteral("not reached");
        });
    ASSERT_TRUE(requests->busy());
    changes.clear();
    work.open();
    ASSERT_TRUE(test_support::finishes(std::move(following)));

    EXPECT_FALSE(requests->busy());
    EXPECT_EQ(requests->status(), c.status);
    EXPECT_GE(changes.count(), 1);
    ASSERT_TRUE(test_support::finishes(requests->scanTargetForDuplicates()));
    EXPECT_EQ(factory->local->targetScanCalls.size(), 1u);
    factory->local->targetScanCalls.clear();
  }
}

// A dialog that fails instead of answering is counted closed (a job found later is taken over)
// and its failure is said in the status; nothing it would have led to happens.
TEST_F(ScreenRequestsTest, ADialogThatFailsIsCountedClosedAndSaysSoInTheStatus) {
  struct Case {
    const char* name;
    std::function<QCoro::Task<void>()> open;
    QString status;
  };
  QObject caller;
  const Case cases[] = {
      {"the plan confirmation", [this]() { return requests->moveToTarget(); },
       QStringLiteral("Operation stopped: Dialog failed.")},
      {"the processing settings",
       [this, &caller]() -> QCoro::Task<void> {
         QCoro::Task<std::optional<ConfirmedProcessingSettings>> asking =
             askProcessingSettings(dependencies, *requests, AgentConfiguration{}, &caller);
         EXPECT_FALSE(co_await asking);
       },
       QStringLiteral("Processing settings could not be applied: Dialog failed.")},
  };
  factory->local->plan = planWith(1, 0, "/T");
  ui.confirmAnswer = true;
  ui.dialogFailure = std::make_exception_ptr(std::runtime_error("Dialog failed."));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gate answer;
    ui.confirmGate = &answer;
    ui.settingsGate = &answer;
    QCoro::Task<void> opening = c.open();
    ASSERT_TRUE(requests->dialogOpen());
    answer.open();
    ASSERT_TRUE(test_support::finishes(std::move(opening)));

    EXPECT_FALSE(requests->dialogOpen());
    EXPECT_EQ(requests->status(), c.status);
    EXPECT_FALSE(requests->busy());
    EXPECT_TRUE(factory->local->executeCalls.empty());
  }
}

}  // namespace
}  // namespace tavrine
