/*
 * Tests the settings part of the screen on its own. The fixture wires a gated preferences store
 * over a shared in-memory value map, a secure store in memory, a fake service factory and a fake
 * UI into one set of dependencies. It builds the requests and then the settings over them, and the
 * settings read `onScreen` as the workspace the screen shows. One test checks that stores queue
 * behind each other and each takes the workspace as it is when its turn comes. The other checks
 * what a confirmed switch to remote mode answers and what it remembers.
 */
#include "tavrine/screen/screen_settings.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "support/gate.h"
#include "support/in_memory_stores.h"
#include "support/inventory_page_fakes.h"
#include "support/inventory_page_harness.h"
#include "support/run_until.h"
#include "support/wait_for.h"

namespace tavrine {
namespace {

using test_support::FakeInventoryPageUi;
using test_support::FakeServiceFactory;
using test_support::InMemoryPreferencesStore;
using test_support::InMemorySecureStore;
using test_support::newSource;

// The settings on their own, over stores in memory; the requests only carry the status.
class ScreenSettingsTest : public ::testing::Test {
 protected:
  ScreenSettingsTest() {
    // `preferences` keeps a plain pointer to the gated store, so tests can set gates and count
    // writes after ownership has moved into the SettingsStore.
    auto preferencesStore = std::make_unique<test_support::GatedPreferencesStore>(values);
    preferences = preferencesStore.get();
    dependencies.settingsStore = std::make_shared<SettingsStore>(std::move(preferencesStore));
    dependencies.agentCredentialStore =
        std::make_shared<AgentCredentialStore>(std::make_unique<InMemorySecureStore>());
    dependencies.serviceFactory = factory;
    dependencies.ui = &ui;
    // The requests are built first because the settings take them by reference; their subject
    // function always answers an empty RequestSubject.
    requests = std::make_unique<ScreenRequests>(dependencies, [] { return RequestSubject{}; });
    // The lambda captures the fixture, so a test that changes `onScreen` later changes what the
    // settings read, with no further call.
    settings =
        std::make_unique<ScreenSettings>(dependencies, *requests, [this] { return onScreen; });
  }

  // Reads the values back through a fresh SettingsStore over a plain in-memory store on the same
  // map, so a check sees what the saves wrote and never waits on a gate.
  AppSettings stored() {
    SettingsStore store(std::make_unique<InMemoryPreferencesStore>(values));
    return test_support::waitForTask(store.load());
  }

  std::shared_ptr<InMemoryPreferencesStore::Values> values =
      std::make_shared<InMemoryPreferencesStore::Values>();
  std::shared_ptr<FakeServiceFactory> factory = std::make_shared<FakeServiceFactory>();
  FakeInventoryPageUi ui;
  test_support::GatedPreferencesStore* preferences = nullptr;
  InventoryPageDependencies dependencies;
  WorkspaceSettings onScreen;
  std::unique_ptr<ScreenRequests> requests;
  std::unique_ptr<ScreenSettings> settings;
};

TEST_F(ScreenSettingsTest, AStoreTakesTheWorkspaceOnScreenWhenItsTurnComes) {
  QSignalSpy changes(settings.get(), &ScreenSettings::changed);
  ASSERT_TRUE(test_support::finishes([&]() -> QCoro::Task<void> {
    std::optional<ScreenSettings::Shown> shown = co_await settings->restore();
    EXPECT_TRUE(shown);
  }()));
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(settings->restorePhase(), ScreenSettings::RestorePhase::applied);

  // A first store holds the turn while its write waits; a second waits for the turn.
  test_support::Gate write;
  preferences->writeGates = {&write};
  onScreen.sources = {newSource("/P/A")};
  settings->markActiveWorkspaceChanged();
  settings->startSave();
  // The event loop runs until the first store is held at its write, so the second save below is
  // asked for while that write is in flight.
  ASSERT_TRUE(test_support::runUntil([&]() { return write.waiting() == 1; }));
  QCoro::Task<void> second = settings->save();
  // The sources change again before the second store's turn has come.
  onScreen.sources.push_back(newSource("/P/B"));
  write.open();
  ASSERT_TRUE(test_support::finishes(std::move(second)));

  // Both paths are stored although /P/B was added after the second save was asked for, so the
  // second store read the workspace on screen only when its turn came.
  EXPECT_EQ(test_support::pathsOf(stored().localWorkspace.sources),
            (std::vector<std::string>{"/P/A", "/P/B"}));
  // Two writes show that neither store was dropped or merged into the other.
  EXPECT_EQ(preferences->writes, 2);
}

TEST_F(ScreenSettingsTest, AConfirmedDialogAnswersTheNewModesWorkspace) {
  ASSERT_TRUE(
      test_support::finishes([&]() -> QCoro::Task<void> { co_await settings->restore(); }()));
  onScreen.sources = {newSource("/L/A")};
  AgentConfiguration remote;
  remote.processingMode = ProcessingMode::remote;
  remote.agentUrl = QStringLiteral("http://127.0.0.1:1");
  remote.agentToken = QStringLiteral("tok");
  ui.settingsAnswer = remote;

  std::optional<ScreenSettings::Shown> shown;
  ASSERT_TRUE(test_support::finishes(
      [&]() -> QCoro::Task<void> { shown = co_await settings->configure(); }()));

  ASSERT_TRUE(shown);
  // The answered workspace is the remote one, which starts empty, not the local sources that were
  // on screen.
  EXPECT_TRUE(shown->workspace.sources.empty());
  EXPECT_TRUE(shown->storeAfterwards);  // the token changed
  // After the switch the settings hand out a service that reports itself remote.
  EXPECT_TRUE(settings->service()->isRemote());
  // The local workspace on screen was remembered before the switch.
  EXPECT_EQ(test_support::pathsOf(settings->localWorkspace().sources),
            std::vector<std::string>{"/L/A"});
}

}  // namespace
}  // namespace tavrine
