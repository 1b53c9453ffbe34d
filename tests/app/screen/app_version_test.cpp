/*
 * Tests how the inventory page state forms its app version text: version and build joined by "+",
 * the version alone when the build is empty, and "unknown" when package information is missing.
 * Each case builds a fresh harness and loads the version. A second test checks that starting the
 * page sets the version with no separate load.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "support/inventory_page_harness.h"
#include "support/run_until.h"
#include "tavrine/screen/inventory_page_state.h"

namespace tavrine {
namespace {

using test_support::finishes;
using test_support::InventoryPageHarness;

TEST(InventoryPageRestore, VersionTexts) {
  struct Case {
    // Left empty, the harness provider reports no package information.
    std::optional<PackageInfo> info;
    bool providerPresent;
    const char* expected;
  };
  const Case cases[] = {
      {PackageInfo{QStringLiteral("1.4.0"), QStringLiteral("27")}, true, "1.4.0+27"},
      {PackageInfo{QStringLiteral("1.4.0"), QString()}, true, "1.4.0"},
      {std::nullopt, true, "unknown"},
      {std::nullopt, false, "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    InventoryPageHarness h;
    h.packageInfo.info = c.info;
    InventoryPageState& state = h.create();
    // With no provider registered the text matches the empty-information case: "unknown".
    if (!c.providerPresent) {
      // A state over the production wiring of a registry without package information.
      PlatformServices platform;
      platform.registerPreferencesStore(std::make_unique<test_support::InMemoryPreferencesStore>());
      platform.registerSecureStore(std::make_unique<test_support::InMemorySecureStore>());
      InventoryPageState bare(
          InventoryPageState::productionDependencies(platform, h.channel, h.ui));
      EXPECT_TRUE(finishes(bare.loadAppVersion()));
      EXPECT_EQ(bare.appVersion(), QString::fromUtf8(c.expected));
      continue;
    }
    EXPECT_TRUE(finishes(state.loadAppVersion()));
    EXPECT_EQ(state.appVersion(), QString::fromUtf8(c.expected));
  }
}

TEST(InventoryPageRestore, StartingReadsTheVersionAndRestoresTogether) {
  InventoryPageHarness h;
  h.packageInfo.info = PackageInfo{QStringLiteral("2.0.1"), QStringLiteral("3")};
  // There is no loadAppVersion call here: start() alone must set the version, so 2.0.1 with build
  // 3 gives 2.0.1+3.
  InventoryPageState& state = h.start();
  EXPECT_EQ(state.appVersion(), QStringLiteral("2.0.1+3"));
}

}  // namespace
}  // namespace tavrine
