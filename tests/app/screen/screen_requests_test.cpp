#include "tavrine/screen/screen_requests.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/gate.h"
#include "support/inventory_page_fakes.h"
#include "support/inventory_page_harness.h"
#include "support/run_until.h"
#include "support/screen_requests_fixture.h"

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

}  // namespace
}  // namespace tavrine
