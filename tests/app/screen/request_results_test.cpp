/*
 * Tests how ScreenRequests holds the plan and the scan shown on screen. The shown scan points into
 * the plan's own scan result rather than a copy. When the plan is dropped or trimmed, that scan
 * keeps both its address and its value, until it is dropped itself, the moves complete, or a new
 * plan replaces it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/inventory_page_fakes.h"
#include "support/inventory_page_harness.h"
#include "support/screen_requests_fixture.h"
#include "tavrine/screen/screen_requests.h"

namespace tavrine {
namespace {

using test_support::newSource;
using test_support::planWith;

// A plan of three moves whose scan also found one duplicate group.
PreparedPlan planWithGroup() {
  PreparedPlan plan = planWith(2, 1, "/T");
  velmarq::DuplicateGroup group;
  // A duplicate group made of two copies of the first file, the second at another path.
  group.files = {plan.scanResult.files[0], plan.scanResult.files[0]};
  group.files[1].path = "/Photos/copy/IMG_0.jpg";
  plan.scanResult.duplicateGroups.push_back(group);
  return plan;
}

// How the plan and the scan on screen are held, over the requests on their own.
class ScreenRequestsResultsTest : public test_support::ScreenRequestsFixture {
 protected:
  ScreenRequestsResultsTest() { sources = {newSource("/P/A")}; }
};

TEST_F(ScreenRequestsResultsTest, TheScanOnScreenIsThePlansOwnNotACopy) {
  requests->takePlan(planWithGroup());

  ASSERT_TRUE(requests->plan());
  ASSERT_NE(requests->scanResult(), nullptr);
  // Compares addresses, not just values: the shown scan is the plan's own member.
  EXPECT_EQ(requests->scanResult(), &requests->plan()->scanResult);
  EXPECT_EQ(*requests->scanResult(), planWithGroup().scanResult);
  EXPECT_EQ(&requests->moves(), &requests->plan()->moves);
}

// The widgets borrow the scan on screen: whatever happens to the plan, a scan that stays on screen
// stays where it was and as it was.
TEST_F(ScreenRequestsResultsTest, AScanThatStaysOnScreenNeverMoves) {
  velmarq::MoveAction kept = planWithGroup().moves[1];
  struct Case {
    const char* name;
    std::function<void(ScreenRequests&)> change;
    std::optional<std::vector<velmarq::MoveAction>> planMoves;  // none: no plan
    bool scanShown;
  };
  const std::vector<Case> cases = {
      {"the plan goes", [](ScreenRequests& r) { r.dropPlan(); }, std::nullopt, true},
      {"no moves are left", [](ScreenRequests& r) { r.keepOnlyMoves({}); }, std::nullopt, true},
      {"one move is left", [&](ScreenRequests& r) { r.keepOnlyMoves({kept}); },
       std::vector<velmarq::MoveAction>{kept}, true},
      {"the plan goes, then a new scan starts",
       [](ScreenRequests& r) {
         r.dropPlan();
         r.dropScanResult();
       },
       std::nullopt, false},
      {"the sources change", [](ScreenRequests& r) { r.dropPlanAndScanResult(); }, std::nullopt,
       false},
      {"the moves completed", [](ScreenRequests& r) { r.takeCompletedMoves(std::nullopt); },
       std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    requests->takePlan(planWithGroup());
    // The address before the change; it must be unchanged afterwards whenever the scan stays
    // shown.
    const velmarq::ScanResult* before = requests->scanResult();

    c.change(*requests);

    EXPECT_EQ(requests->plan().has_value(), c.planMoves.has_value());
    EXPECT_EQ(requests->moves(), c.planMoves.value_or(std::vector<velmarq::MoveAction>()));
    if (c.planMoves) {
      EXPECT_EQ(requests->plan()->targetPath, "/T");
    }
    if (!c.scanShown) {
      EXPECT_EQ(requests->scanResult(), nullptr);
      continue;
    }
    EXPECT_EQ(requests->scanResult(), before);
    ASSERT_NE(requests->scanResult(), nullptr);
    EXPECT_EQ(*requests->scanResult(), planWithGroup().scanResult);
  }
}

TEST_F(ScreenRequestsResultsTest, ANewPlanReplacesTheScanLeftOnScreen) {
  requests->takePlan(planWithGroup());
  // The old scan is left on screen without a plan; taking a new plan must replace it with the new
  // plan's own scan.
  requests->dropPlan();
  PreparedPlan next = planWith(1, 0, "/T");

  requests->takePlan(next);

  ASSERT_TRUE(requests->plan());
  EXPECT_EQ(*requests->plan(), next);
  ASSERT_NE(requests->scanResult(), nullptr);
  EXPECT_EQ(*requests->scanResult(), next.scanResult);
  EXPECT_EQ(requests->scanResult(), &requests->plan()->scanResult);
}

}  // namespace
}  // namespace tavrine
