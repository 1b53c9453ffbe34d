/*
 * Tests the processing settings dialog and the requests around it. Each mode keeps its own
 * workspace in the stored settings, and confirming the dialog, even with no change, creates a new
 * service, clears plans, scans and progress, and reads the index again. A dialog closed without an
 * answer changes nothing, and a token that cannot be stored stays in use for the session. Local
 * mode never contacts the agent, and a late index summary from the previous mode is ignored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gate.h"
#include "support/inventory_page_harness.h"
#include "support/processing_settings.h"
#include "support/run_until.h"
#include "tavrine/screen/inventory_page_state.h"

namespace tavrine {
namespace {

using test_support::configurationFor;
using test_support::finishes;
using test_support::Gate;
using test_support::InventoryPageHarness;
using test_support::kClosedAgentUrl;
using test_support::kLocalStatus;
using test_support::kRemoteStatus;
using test_support::newSource;
using test_support::pathsOf;
using test_support::planWith;
using test_support::settingsWithWorkspace;
using Paths = std::vector<std::string>;

// ---- Processing settings with fake services ----

// The summary of the local target, read at start-up, answers after the switch to remote mode,
// whose target has the same path: that is another folder, and the agent's summary stays.
TEST(InventoryPageProcessingSettings, TheOtherModesSummaryOfTheSamePathAnsweringLateIsDropped) {
  const velmarq::TargetIndexInfo localInfo{*velmarq::DateTime::utc(2024, 3, 5, 8, 0), 1};
  const velmarq::TargetIndexInfo remoteInfo{*velmarq::DateTime::utc(2024, 3, 7, 11, 0), 5};
  InventoryPageHarness h;
  AppSettings settings = settingsWithWorkspace(ProcessingMode::local, {"/P/A"}, "/T");
  settings.remoteWorkspace.targetPath = "/T";
  h.store(settings);
  Gate localRead;
  // The local index read is held at a gate so it answers only after the switch to remote mode.
  h.factory->local->indexReads = {{&localRead, localInfo}};
  h.factory->remote->indexInfo["/T"] = remoteInfo;
  // create without start, so restoreSettings can be driven and held by hand.
  InventoryPageState& state = h.create();
  QCoro::Task<void> restoring = state.restoreSettings();
  ASSERT_TRUE(test_support::runUntil([&]() { return localRead.waiting() == 1; }));

  h.ui.settingsAnswer = configurationFor(ProcessingMode::remote);
  ASSERT_TRUE(finishes(state.configureProcessing()));
  ASSERT_EQ(state.targetIndexInfo(), remoteInfo);
  localRead.open();
  // The late local summary arrives for the same path but must not replace the remote one.
  ASSERT_TRUE(finishes(std::move(restoring)));

  EXPECT_EQ(state.targetIndexInfo(), remoteInfo);
  EXPECT_EQ(state.targetPath(), QStringLiteral("/T"));
}

TEST(InventoryPageProcessingSettings, SwitchingModesKeepsEachWorkspace) {
  InventoryPageHarness h;
  AppSettings settings;
  settings.localWorkspace.sources = {newSource("/L/A"), newSource("/L/B")};
  settings.localWorkspace.targetPath = "/L/T";
  h.store(settings);
  InventoryPageState& state = h.start();

  h.ui.settingsAnswer = configurationFor(ProcessingMode::remote);
  ASSERT_TRUE(finishes(state.configureProcessing()));
  EXPECT_EQ(state.processingMode(), ProcessingMode::remote);
  EXPECT_TRUE(state.isRemoteService());
  // The remote workspace has no sources and no target yet, while the local workspace stays in
  // storage unchanged.
  EXPECT_TRUE(state.sources().empty());
  EXPECT_FALSE(state.targetPath());
  EXPECT_EQ(state.status(), kRemoteStatus);
  // The token from the answer is saved in the secret store under this key.
  EXPECT_EQ((*h.secretValues)[QStringLiteral("tavrine_agent_token")], QStringLiteral("tok"));
  EXPECT_EQ(h.stored().processingMode, ProcessingMode::remote);
  EXPECT_EQ(h.stored().agentUrl, kClosedAgentUrl.toStdString());
  EXPECT_EQ(h.stored().localWorkspace, settings.localWorkspace);

  h.ui.pickerAnswers = {QStringLiteral("/volume1/In")};
  ASSERT_TRUE(finishes(state.addSource()));

  h.ui.settingsAnswer = configurationFor(ProcessingMode::local);
  ASSERT_TRUE(finishes(state.configureProcessing()));
  EXPECT_EQ(state.status(), kLocalStatus);
  EXPECT_FALSE(state.isRemoteService());
  EXPECT_EQ(pathsOf(state.sources()), (Paths{"/L/A", "/L/B"}));
  EXPECT_EQ(state.targetPath(), QStringLiteral("/L/T"));
  // The source added in remote mode was stored in the remote workspace and comes back on the next
  // switch to remote.
  EXPECT_EQ(pathsOf(h.stored().remoteWorkspace.sources), Paths{"/volume1/In"});

  h.ui.settingsAnswer = configurationFor(ProcessingMode::remote);
  ASSERT_TRUE(finishes(state.configureProcessing()));
  EXPECT_EQ(pathsOf(state.sources()), Paths{"/volume1/In"});
  // The dialog always opened with the values in use.
  ASSERT_EQ(h.ui.settingsDialogs.size(), 3u);
  EXPECT_EQ(h.ui.settingsDialogs[0].processingMode, ProcessingMode::local);
  EXPECT_EQ(h.ui.settingsDialogs[0].agentUrl, QStringLiteral("http://127.0.0.1:8765"));
  EXPECT_EQ(h.ui.settingsDialogs[2].processingMode, ProcessingMode::local);
  EXPECT_EQ(h.ui.settingsDialogs[2].agentToken, QStringLiteral("tok"));
}

TEST(InventoryPageProcessingSettings, ConfirmingWithoutChangesStillStartsOver) {
  InventoryPageHarness h;
  AppSettings settings;
  settings.localWorkspace.sources = {newSource("/L/A")};
  settings.localWorkspace.targetPath = "/L/T";
  h.store(settings);
  InventoryPageState& state = h.start();
  h.factory->local->plan = planWith(1, 0, "/L/T");
  h.factory->local->scanReports = {{"Hashing source files", 1, 1, {}}};
  ASSERT_TRUE(finishes(state.scanTargetForDuplicates()));
  ASSERT_TRUE(finishes(state.moveToTarget()));
  ASSERT_TRUE(state.plan());
  ASSERT_TRUE(state.progress());
  // Counts taken before, to prove the confirm created one more service and read the index again.
  const size_t creations = h.factory->creations.size();
  const size_t indexCalls = h.factory->local->indexCalls.size();

  const AgentConfiguration unchanged =
      configurationFor(ProcessingMode::local, QStringLiteral("http://127.0.0.1:8765"), {});
  h.ui.settingsAnswer = unchanged;
  ASSERT_TRUE(finishes(state.configureProcessing()));

  EXPECT_EQ(h.ui.settingsDialogs, std::vector<AgentConfiguration>{unchanged});
  EXPECT_EQ(h.factory->creations.size(), creations + 1);
  EXPECT_FALSE(state.plan());
  EXPECT_FALSE(state.scanResult());
  EXPECT_FALSE(state.targetScanResult());
  EXPECT_FALSE(state.progress());
  EXPECT_EQ(state.status(), kLocalStatus);
  EXPECT_EQ(pathsOf(state.sources()), Paths{"/L/A"});
  EXPECT_GT(h.factory->local->indexCalls.size(), indexCalls);
}

TEST(InventoryPageProcessingSettings, ADialogClosedWithoutSavingChangesNothing) {
  InventoryPageHarness h;
  InventoryPageState& state = h.start();
  // settingsAnswer is unset, so the dialog closes without saving: no change, no preference write,
  // no secret.
  const int changes = h.changeCount();
  ASSERT_TRUE(finishes(state.configureProcessing()));
  EXPECT_EQ(h.ui.settingsDialogs.size(), 1u);
  EXPECT_EQ(h.changeCount(), changes);
  EXPECT_EQ(h.preferences->writes, 0);
  EXPECT_TRUE(h.secretValues->empty());
}

TEST(InventoryPageProcessingSettings, ATokenThatCannotBeStoredStaysInUse) {
  InventoryPageHarness h;
  InventoryPageState& state = h.start();
  // Makes storing the token fail; the status then warns it must be entered again, yet the new
  // service still gets it.
  h.secrets->failOn(test_support::InMemorySecureStore::Operation::write,
                    QStringLiteral("tavrine_agent_token"));
  h.ui.settingsAnswer = configurationFor(ProcessingMode::remote);

  ASSERT_TRUE(finishes(state.configureProcessing()));

  EXPECT_EQ(state.status(),
            QStringLiteral("Remote agent enabled. The system keyring (Secret Service) is "
                           "unavailable, so the API token must be entered again after restarting "
                           "the app."));
  EXPECT_EQ(state.agentToken(), QStringLiteral("tok"));
  EXPECT_EQ(h.factory->creations.back().agentToken, QStringLiteral("tok"));
  EXPECT_EQ(h.stored().processingMode, ProcessingMode::remote);
}

TEST(InventoryPageProcessingSettings, LocalModeAsksTheAgentNothing) {
  InventoryPageHarness h;
  InventoryPageState& state = h.start();
  ASSERT_TRUE(finishes(state.refreshAgentInfo()));
  ASSERT_TRUE(finishes(state.resumeRemoteAgentJob()));
  // No agent client was created for any URL.
  EXPECT_TRUE(h.factory->clientUrls.empty());
  EXPECT_FALSE(state.agentInfo());
  EXPECT_FALSE(state.busy());
}

}  // namespace
}  // namespace tavrine
