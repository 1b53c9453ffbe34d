/*
 * Wires ScreenRequests, ScreenSettings, SourcesAndTarget and AgentJobRecovery to each other,
 * backed by in-memory stores and fakes, and observes each part separately without the whole
 * screen. The fixture builds requests first; the lambdas it hands over read settings and folders
 * only when called, so those may be built later. Settings are restored before each test starts.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/in_memory_stores.h"
#include "support/inventory_page_fakes.h"
#include "support/inventory_page_harness.h"
#include "support/run_until.h"
#include "tavrine/screen/agent_job_recovery.h"
#include "tavrine/screen/sources_and_target.h"

namespace tavrine {
namespace {

using test_support::FakeFolderChooser;
using test_support::FakeInventoryPageUi;
using test_support::FakeServiceFactory;
using test_support::finishes;
using test_support::pathsOf;

// The four parts of the screen wired to each other as the screen wires them, without its
// composition, each watched on its own.
class ScreenPartsTest : public ::testing::Test {
 protected:
  ScreenPartsTest() {
    dependencies.settingsStore =
        std::make_shared<SettingsStore>(std::make_unique<test_support::InMemoryPreferencesStore>());
    dependencies.agentCredentialStore = std::make_shared<AgentCredentialStore>(
        std::make_unique<test_support::InMemorySecureStore>());
    dependencies.serviceFactory = factory;
    dependencies.folderAccessChannel = &channel;
    dependencies.folderChooser = &chooser;
    dependencies.ui = &ui;
    // Every folder-access channel call answers with success, so storing access for a chosen folder
    // cannot fail.
    channel.setMethodCallHandler(
        [](const QString&, const QVariant&) { return MethodResult::success(); });
    // The subject is built from settings and folders each time it is asked for, so it reflects
    // their state at that moment.
    requests = std::make_unique<ScreenRequests>(dependencies, [this] {
      return RequestSubject{settings->service(), folders->sources(), folders->target(), {}};
    });
    settings = std::make_unique<ScreenSettings>(dependencies, *requests,
                                                [this] { return folders->workspace(); });
    folders = std::make_unique<SourcesAndTarget>(dependencies, *settings, *requests);
    recovery = std::make_unique<AgentJobRecovery>(*settings, *requests,
                                                  [this] { return folders->target(); });
    // restore() is awaited to the end here, so each test begins with settings loaded.
    EXPECT_TRUE(finishes([this]() -> QCoro::Task<void> { co_await settings->restore(); }()));
  }

  std::shared_ptr<FakeServiceFactory> factory = std::make_shared<FakeServiceFactory>();
  MethodChannel channel{QStringLiteral("com.velmarq/folder_access")};
  FakeFolderChooser chooser;
  FakeInventoryPageUi ui;
  InventoryPageDependencies dependencies;
  // The members are declared in build order, so they are destroyed in reverse: recovery, folders
  // and settings go before requests, which each was given by reference.
  std::unique_ptr<ScreenRequests> requests;
  std::unique_ptr<ScreenSettings> settings;
  std::unique_ptr<SourcesAndTarget> folders;
  std::unique_ptr<AgentJobRecovery> recovery;
};

TEST_F(ScreenPartsTest, AnAddedSourceIsShownOnceAndDropsThePlan) {
  QSignalSpy changes(folders.get(), &SourcesAndTarget::changed);
  // The change mark is taken before the addition. unchangedSince() turning false shows that adding
  // a source counts as a change, which drops the plan.
  const uint64_t mark = requests->changeMark();
  chooser.answers = {QStringLiteral("/P/A")};

  ASSERT_TRUE(finishes(folders->addSource()));

  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(pathsOf(folders->sources()), std::vector<std::string>{"/P/A"});
  EXPECT_FALSE(requests->unchangedSince(mark));
  // The added source also reaches the local workspace held by settings.
  EXPECT_EQ(pathsOf(settings->localWorkspace().sources), std::vector<std::string>{"/P/A"});
}

TEST_F(ScreenPartsTest, ALocalServiceHasNoJobToTakeOver) {
  QSignalSpy changes(recovery.get(), &AgentJobRecovery::changed);
  ASSERT_TRUE(finishes(recovery->resumeJob()));
  ASSERT_TRUE(finishes(recovery->refreshAgentInfo()));
  EXPECT_EQ(changes.count(), 0);
  EXPECT_FALSE(requests->busy());
  // No agent client URL was requested, so a local service never contacts an agent.
  EXPECT_TRUE(factory->clientUrls.empty());
}

}  // namespace
}  // namespace tavrine
