/*
 * Tests how the inventory page state restores stored settings at start. It reads the settings from
 * the preferences store and the token from the secure store, and asks the channel to restore
 * access to each stored local folder in order, the target last. It then makes the service for the
 * stored mode, shows that mode's workspace and reads the target's index summary. The harness
 * records channel calls, service creations, dialogs and store writes, and gates let a test hold
 * the settings read. Later tests check that settings controls wait for the restore, and that
 * stores made after a failed restore keep what the user did not change.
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
using test_support::newSource;
using test_support::pathsOf;
using test_support::runUntil;
using Call = InventoryPageHarness::ChannelCall;
using RestorePhase = InventoryPageState::RestorePhase;

// Builds the call the harness records for restoring access to one folder, so expected call lists
// can be written as paths.
Call restoreCall(const char* path) {
  return Call{QStringLiteral("restoreAccess"), QString::fromUtf8(path)};
}

// Stored: remote mode, three local sources and a local target, and a remote workspace of its
// own.
AppSettings storedRemoteSettings(const std::string& agentUrl = "http://127.0.0.1:1") {
  // Mode, address and date folder format all differ from the defaults checked in the first-start
  // test, so a restored value cannot be mistaken for a default.
  AppSettings settings;
  settings.processingMode = ProcessingMode::remote;
  // The address is a parameter so that one test can store an address without a scheme.
  settings.agentUrl = agentUrl;
  settings.localWorkspace.sources = {newSource("/L/One"), newSource("/L/Two"),
                                     newSource("/L/Three")};
  settings.localWorkspace.targetPath = "/L/Target";
  settings.remoteWorkspace.sources = {newSource("/volume1/Inbox")};
  settings.remoteWorkspace.targetPath = "/volume1/Library";
  settings.targetDateFolderFormat = velmarq::TargetDateFolderFormat::compactYearMonthDay;
  return settings;
}

TEST(InventoryPageRestore, FirstStartAppliesTheDefaultsWithoutChannelCalls) {
  InventoryPageHarness h;
  InventoryPageState& state = h.start();

  EXPECT_EQ(state.restorePhase(), RestorePhase::applied);
  EXPECT_TRUE(h.channelCalls.empty());
  EXPECT_EQ(state.processingMode(), ProcessingMode::local);
  EXPECT_EQ(state.agentUrl(), QStringLiteral("http://127.0.0.1:8765"));
  EXPECT_TRUE(state.agentToken().isEmpty());
  EXPECT_EQ(state.targetDateFolderFormat(), velmarq::TargetDateFolderFormat::yearMonthDay);
  EXPECT_FALSE(state.isRemoteService());
  // Even with nothing stored, one local service is made; later tests count this first creation, so
  // a stored remote mode gives two creations.
  EXPECT_EQ(h.factory->creations.back().mode, ProcessingMode::local);
  EXPECT_TRUE(state.sources().empty());
  EXPECT_FALSE(state.targetPath());
  EXPECT_FALSE(state.status());
  // The defaults are applied without being written back to the store.
  EXPECT_EQ(h.preferences->writes, 0);
}

TEST(InventoryPageRestore, StoredRemoteModeRestoresLocalFolderAccessThenShowsTheRemoteWorkspace) {
  InventoryPageHarness h;
  h.store(storedRemoteSettings());
  h.storeToken(QStringLiteral("secret"));
  // What the screen shows when each channel call goes out.
  std::vector<std::vector<std::string>> shownAtCall;
  // The hook records the sources on screen at each channel call.
  h.onChannelCall = [&](const Call&) { shownAtCall.push_back(pathsOf(h.state->sources())); };

  InventoryPageState& state = h.start();

  // Local folders are restored even though the stored mode is remote, the sources in stored order
  // and then the target.
  EXPECT_EQ(h.channelCalls, (std::vector<Call>{restoreCall("/L/One"), restoreCall("/L/Two"),
                                               restoreCall("/L/Three"), restoreCall("/L/Target")}));
  for (const auto& shown : shownAtCall)
    EXPECT_TRUE(shown.empty());
  EXPECT_EQ(state.restorePhase(), RestorePhase::applied);
  EXPECT_EQ(state.processingMode(), ProcessingMode::remote);
  EXPECT_TRUE(state.isRemoteService());
  EXPECT_EQ(pathsOf(state.sources()), std::vector<std::string>{"/volume1/Inbox"});
  EXPECT_EQ(state.targetPath(), QStringLiteral("/volume1/Library"));
  EXPECT_EQ(state.agentUrl(), QStringLiteral("http://127.0.0.1:1"));
  EXPECT_EQ(state.agentToken(), QStringLiteral("secret"));
  EXPECT_EQ(state.targetDateFolderFormat(), velmarq::TargetDateFolderFormat::compactYearMonthDay);
  // The stored local workspace is kept in the state, unchanged, while the remote one is on screen.
  EXPECT_EQ(state.localWorkspace(), storedRemoteSettings().localWorkspace);
  // The remote service was made with the stored address and the stored token.
  ASSERT_EQ(h.factory->creations.size(), 2u);
  EXPECT_EQ(h.factory->creations[1].mode, ProcessingMode::remote);
  EXPECT_EQ(h.factory->creations[1].agentUrl, QStringLiteral("http://127.0.0.1:1"));
  EXPECT_EQ(h.factory->creations[1].agentToken, QStringLiteral("secret"));
  // The index summary of the remote target was read; nothing was stored.
  EXPECT_EQ(h.factory->remote->indexCalls, std::vector<std::string>{"/volume1/Library"});
  EXPECT_EQ(h.preferences->writes, 0);
}

TEST(InventoryPageRestore, AChannelErrorOnTheSecondOfThreeFoldersKeepsEveryOtherSetting) {
  InventoryPageHarness h;
  AppSettings settings;
  settings.localWorkspace.sources = {newSource("/L/One"), newSource("/L/Two"),
                                     newSource("/L/Three")};
  settings.localWorkspace.targetPath = "/L/Target";
  settings.targetDateFolderFormat = velmarq::TargetDateFolderFormat::compactYearMonthDay;
  h.store(settings);
  // Only the call for /L/Two fails; the harness answers it with this error code and message.
  h.channelErrors[QStringLiteral("/L/Two")] = MethodResult::error(
      QStringLiteral("folder_access_failed"), QStringLiteral("The folder could not be opened."));

  InventoryPageState& state = h.start();

  // Every folder is tried; the unavailable one stays in the list and is named.
  EXPECT_EQ(h.channelCalls, (std::vector<Call>{restoreCall("/L/One"), restoreCall("/L/Two"),
                                               restoreCall("/L/Three"), restoreCall("/L/Target")}));
  // One failing folder marks the whole restore failed, yet the remaining folders and settings are
  // all applied.
  EXPECT_EQ(state.restorePhase(), RestorePhase::failed);
  EXPECT_EQ(pathsOf(state.sources()), (std::vector<std::string>{"/L/One", "/L/Two", "/L/Three"}));
  EXPECT_EQ(state.targetPath(), QStringLiteral("/L/Target"));
  EXPECT_EQ(state.localWorkspace(), settings.localWorkspace);
  EXPECT_EQ(state.targetDateFolderFormat(), velmarq::TargetDateFolderFormat::compactYearMonthDay);
  EXPECT_EQ(state.status(), QStringLiteral("Saved folders could not be restored: /L/Two: The "
                                           "folder could not be opened."));
  // The failure is reported only in the status, with the folder's path and message, and not in a
  // notice dialog.
  EXPECT_TRUE(h.ui.notices.empty());
  EXPECT_EQ(h.preferences->writes, 0);
  // The index summary is still read for the target, whose own access was restored.
  EXPECT_EQ(h.factory->local->indexCalls, std::vector<std::string>{"/L/Target"});
  // The user can go on.
  EXPECT_TRUE(state.canChangeSettings());
}

TEST(InventoryPageRestore, StoredRemoteModeWithATokenSurvivesAnUnavailableLocalFolder) {
  InventoryPageHarness h;
  const AppSettings original = storedRemoteSettings();
  h.store(original);
  h.storeToken(QStringLiteral("secret"));
  h.channelErrors[QStringLiteral("/L/Two")] =
      MethodResult::error(QStringLiteral("folder_access_failed"), QStringLiteral("gone"));

  InventoryPageState& state = h.start();

  EXPECT_EQ(state.status(), QStringLiteral("Saved folders could not be restored: /L/Two: gone"));
  EXPECT_EQ(state.processingMode(), ProcessingMode::remote);
  EXPECT_TRUE(state.isRemoteService());
  EXPECT_EQ(state.agentToken(), QStringLiteral("secret"));
  EXPECT_EQ(pathsOf(state.sources()), std::vector<std::string>{"/volume1/Inbox"});
  EXPECT_EQ(state.targetDateFolderFormat(), velmarq::TargetDateFolderFormat::compactYearMonthDay);
  EXPECT_EQ(state.localWorkspace(), original.localWorkspace);

  // Confirming the settings dialog as it opens stores nothing new and deletes no token.
  AgentConfiguration asOpened =
      configurationFor(ProcessingMode::remote, kClosedAgentUrl, QStringLiteral("secret"));
  asOpened.targetDateFolderFormat = velmarq::TargetDateFolderFormat::compactYearMonthDay;
  h.ui.settingsAnswer = asOpened;
  ASSERT_TRUE(finishes(state.configureProcessing()));
  ASSERT_EQ(h.ui.settingsDialogs.size(), 1u);
  // The dialog opened with the restored settings, and confirming them unchanged leaves the store
  // as it was and keeps the token.
  EXPECT_EQ(h.ui.settingsDialogs[0], asOpened);
  EXPECT_EQ(h.stored(), original);
  EXPECT_EQ((*h.secretValues)[QStringLiteral("tavrine_agent_token")], QStringLiteral("secret"));

  // A remote source added keeps the stored local workspace, target included.
  h.ui.pickerAnswers = {QStringLiteral("/volume1/More")};
  ASSERT_TRUE(finishes(state.addSource()));
  // The store written after the add keeps the local workspace restored from storage, target
  // included, although the screen shows the remote one.
  AppSettings expected = original;
  expected.remoteWorkspace.sources.push_back(newSource("/volume1/More"));
  EXPECT_EQ(h.stored(), expected);
}

TEST(InventoryPageRestore, AnUnusableStoredAgentAddressKeepsEveryOtherSetting) {
  InventoryPageHarness h;
  // The stored address has no scheme, so the remote service cannot be made during the restore.
  const AppSettings original = storedRemoteSettings("127.0.0.1:1");
  h.store(original);
  h.storeToken(QStringLiteral("secret"));

  InventoryPageState& state = h.start();

  // That failure ends the restore as failed and is worded through the same status prefix as a
  // folder error.
  EXPECT_EQ(state.restorePhase(), RestorePhase::failed);
  EXPECT_EQ(state.status(), QStringLiteral("Saved folders could not be restored: FormatException: "
                                           "Agent address must be a complete http:// or https:// "
                                           "URL."));
  // Without a usable address the screen works in local mode, over the local workspace; the
  // address, the token and the date folder format are kept for the settings dialog.
  EXPECT_EQ(state.processingMode(), ProcessingMode::local);
  EXPECT_FALSE(state.isRemoteService());
  EXPECT_EQ(pathsOf(state.sources()), (std::vector<std::string>{"/L/One", "/L/Two", "/L/Three"}));
  EXPECT_EQ(state.agentUrl(), QStringLiteral("127.0.0.1:1"));
  EXPECT_EQ(state.agentToken(), QStringLiteral("secret"));
  EXPECT_EQ(state.targetDateFolderFormat(), velmarq::TargetDateFolderFormat::compactYearMonthDay);
  EXPECT_EQ(state.remoteWorkspace(), original.remoteWorkspace);

  // A change of the local workspace is stored; the stored remote mode and address stay.
  h.chooser.answers = {QStringLiteral("/L/Four")};
  ASSERT_TRUE(finishes(state.addSource()));
  // Only the local sources grow in the store; the stored remote mode, address and remote workspace
  // stay, although the screen runs in local mode.
  AppSettings expected = original;
  expected.localWorkspace.sources.push_back(newSource("/L/Four"));
  EXPECT_EQ(h.stored(), expected);
  EXPECT_EQ((*h.secretValues)[QStringLiteral("tavrine_agent_token")], QStringLiteral("secret"));
}

TEST(InventoryPageRestore, ATokenThatCouldNotBeReadIsNotDeletedByConfirmingTheDialog) {
  InventoryPageHarness h;
  h.store(storedRemoteSettings());
  h.storeToken(QStringLiteral("secret"));
  h.create();
  // The token read is made to fail after create() and before initState(), so the restore gets no
  // token while the token itself stays stored.
  h.secrets->failOn(test_support::InMemorySecureStore::Operation::read,
                    QStringLiteral("tavrine_agent_token"));
  h.state->initState();
  ASSERT_TRUE(runUntil([&]() { return h.state->restorePhase() != RestorePhase::pending; }));
  ASSERT_TRUE(h.state->agentToken().isEmpty());

  // No token: the one stored could not be read.
  AgentConfiguration asOpened =
      configurationFor(ProcessingMode::remote, kClosedAgentUrl, QString());
  asOpened.targetDateFolderFormat = velmarq::TargetDateFolderFormat::compactYearMonthDay;
  h.ui.settingsAnswer = asOpened;
  ASSERT_TRUE(finishes(h.state->configureProcessing()));

  // The stored token is still there after confirming a dialog whose token field was empty because
  // the read had failed.
  EXPECT_EQ((*h.secretValues)[QStringLiteral("tavrine_agent_token")], QStringLiteral("secret"));
}

TEST(InventoryPageRestore, FoldersFoundUnderANewNameAreShownAndStoredUnderIt) {
  InventoryPageHarness h;
  AppSettings settings;
  settings.localWorkspace.sources = {newSource("/L/One"), newSource("/L/Two")};
  // A non-default option on the second source shows that a source found under a new path keeps its
  // options.
  settings.localWorkspace.sources[1].deleteEmptyDirectories = false;
  settings.localWorkspace.targetPath = "/L/Target";
  h.store(settings);
  // The harness answers these two paths with a new location.
  h.channelMovedFolders[QStringLiteral("/L/Two")] = QStringLiteral("/L/Second");
  h.channelMovedFolders[QStringLiteral("/L/Target")] = QStringLiteral("/L/Library");
  // Index info exists only under the new target path, so a filled summary shows that it was read
  // there.
  h.factory->local->indexInfo["/L/Library"] =
      velmarq::TargetIndexInfo{*velmarq::DateTime::utc(2024, 6, 1, 8, 0), 7};

  InventoryPageState& state = h.start();

  EXPECT_EQ(state.restorePhase(), RestorePhase::applied);
  EXPECT_FALSE(state.status());
  EXPECT_EQ(pathsOf(state.sources()), (std::vector<std::string>{"/L/One", "/L/Second"}));
  EXPECT_FALSE(state.sources()[1].deleteEmptyDirectories);
  EXPECT_EQ(state.targetPath(), QStringLiteral("/L/Library"));
  // The index line belongs to the folder where it is now.
  EXPECT_EQ(h.factory->local->indexCalls, std::vector<std::string>{"/L/Library"});
  ASSERT_TRUE(state.targetIndexInfo());
  EXPECT_EQ(state.targetIndexInfo()->fileCount, 7);
  // The write of the new paths may come after start() returns, so the loop runs until one is seen.
  ASSERT_TRUE(runUntil([&]() { return h.preferences->writes > 0; }));
  AppSettings expected = settings;
  expected.localWorkspace.sources[1].path = "/L/Second";
  expected.localWorkspace.targetPath = "/L/Library";
  EXPECT_EQ(h.stored(), expected);
}

TEST(InventoryPageRestore, AFailingSettingsStoreIsReported) {
  InventoryPageHarness h;
  InventoryPageState& state = h.create();
  // Only reads of the settings key fail, and the store's failure message follows the common status
  // prefix.
  h.preferences->failReadsOf(QStringLiteral("app_settings_v2"));
  state.initState();
  ASSERT_TRUE(runUntil([&]() { return state.restorePhase() != RestorePhase::pending; }));

  EXPECT_EQ(state.restorePhase(), RestorePhase::failed);
  EXPECT_EQ(state.status(),
            QStringLiteral("Saved folders could not be restored: preferences read failed"));
}

TEST(InventoryPageRestore, TheScreenGoingAwayDuringTheChannelCallsEndsTheRestoreQuietly) {
  InventoryPageHarness h;
  h.store(storedRemoteSettings());
  h.create();
  QPointer<InventoryPageState> watched(h.state.get());
  // The first channel call destroys the state.
  h.onChannelCall = [&](const Call&) { h.destroyState(); };

  watched->initState();
  // The condition never holds, so the event loop runs for the full 30 ms, giving any restore work
  // still queued the chance to go on.
  runUntil([] { return false; }, std::chrono::milliseconds(30));

  // The QPointer is null, so the state was deleted; the restore stopped after that one call,
  // showing no notice and making no further service.
  EXPECT_FALSE(watched);
  EXPECT_EQ(h.channelCalls.size(), 1u);
  EXPECT_TRUE(h.ui.notices.empty());
  EXPECT_EQ(h.factory->creations.size(), 1u);  // no service made for the stored mode
}

TEST(InventoryPageRestore, TheScreenGoingAwayWhileTheSettingsLoadEndsTheRestoreQuietly) {
  InventoryPageHarness h;
  h.store(storedRemoteSettings());
  Gate load;
  h.create();
  // The gate holds the settings read, so the restore stays pending until it is opened.
  h.preferences->readGate = &load;
  h.state->initState();
  ASSERT_EQ(load.waiting(), 1);

  // The state is destroyed while the read is held; opening the gate afterwards lets that read
  // finish with no screen to apply to.
  h.destroyState();
  load.open();
  runUntil([&]() { return load.waiting() == 0; });
  runUntil([] { return false; }, std::chrono::milliseconds(20));

  // No folder was restored and no service beyond the first was made.
  EXPECT_TRUE(h.channelCalls.empty());
  EXPECT_EQ(h.factory->creations.size(), 1u);
}

// ---- Settings held back until the restore has applied or failed ----

TEST(InventoryPageRestore, SettingsControlsWaitForTheRestore) {
  InventoryPageHarness h;
  AppSettings settings;
  settings.localWorkspace.sources = {newSource("/L/One")};
  h.store(settings);
  Gate load;
  h.create();
  h.preferences->readGate = &load;
  InventoryPageState& state = *h.state;
  state.initState();
  ASSERT_EQ(load.waiting(), 1);

  // While the restore is pending, adding a source, choosing a target and configuring each finish
  // at once, without asking the chooser, opening a dialog or writing.
  EXPECT_FALSE(state.canChangeSettings());
  h.chooser.answers = {QStringLiteral("/L/New")};
  EXPECT_TRUE(finishes(state.addSource()));
  EXPECT_TRUE(finishes(state.chooseTarget()));
  EXPECT_TRUE(finishes(state.configureProcessing()));
  EXPECT_TRUE(h.chooser.confirmButtonTexts.empty());
  EXPECT_TRUE(h.ui.settingsDialogs.empty());
  EXPECT_EQ(h.preferences->writes, 0);

  load.open();
  ASSERT_TRUE(runUntil([&]() { return state.restorePhase() == RestorePhase::applied; }));
  EXPECT_TRUE(state.canChangeSettings());
  EXPECT_EQ(pathsOf(state.sources()), std::vector<std::string>{"/L/One"});
  // The answer queued while pending was not used: only the stored source is shown, and it is what
  // the store holds.
  EXPECT_EQ(pathsOf(h.stored().localWorkspace.sources), std::vector<std::string>{"/L/One"});
}

// Starts `h` with the stored settings unreadable, so that nothing of them reaches the screen,
// and makes them readable again afterwards.
InventoryPageState& startWithAFailedRead(InventoryPageHarness& h) {
  InventoryPageState& state = h.create();
  h.preferences->failReadsOf(QStringLiteral("app_settings_v2"));
  state.initState();
  // The helper returns a reference, so it checks with EXPECT rather than ASSERT; reads work again
  // afterwards, so later stores can read the original settings.
  EXPECT_TRUE(runUntil([&]() { return state.restorePhase() == RestorePhase::failed; }));
  h.preferences->stopFailingReads();
  return state;
}

TEST(InventoryPageRestore, AfterAFailedRestoreAStoreKeepsWhatTheUserDidNotChange) {
  InventoryPageHarness h;
  const AppSettings original = storedRemoteSettings();
  h.store(original);
  InventoryPageState& state = startWithAFailedRead(h);
  // Nothing stored reached the screen, which shows local mode and no sources.
  ASSERT_EQ(state.processingMode(), ProcessingMode::local);
  ASSERT_TRUE(state.sources().empty());

  // The user adds a folder to the (empty) local workspace on screen.
  h.chooser.answers = {QStringLiteral("/L/New")};
  ASSERT_TRUE(finishes(state.addSource()));
  AppSettings stored = h.stored();
  // The store keeps the stored mode, address, format and remote workspace, and replaces the local
  // workspace with the one on screen, whose target was never set.
  AppSettings expected = original;
  expected.localWorkspace.sources = {newSource("/L/New")};
  expected.localWorkspace.targetPath = std::nullopt;
  EXPECT_EQ(stored, expected);

  // Then applies new processing settings: those replace the stored ones; the stored remote
  // workspace stays, although the screen never showed it.
  AgentConfiguration configuration =
      configurationFor(ProcessingMode::local, QStringLiteral("http://other:1"), QString());
  configuration.targetDateFolderFormat = velmarq::TargetDateFolderFormat::yearDayMonth;
  h.ui.settingsAnswer = configuration;
  ASSERT_TRUE(finishes(state.configureProcessing()));
  stored = h.stored();
  // The processing settings replace the stored ones, while the remote workspace the screen never
  // showed stays.
  expected.processingMode = ProcessingMode::local;
  expected.agentUrl = "http://other:1";
  expected.targetDateFolderFormat = velmarq::TargetDateFolderFormat::yearDayMonth;
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(stored.remoteWorkspace, original.remoteWorkspace);
}

TEST(InventoryPageRestore, AfterAFailedRestoreChangingOnlyTheProcessingSettingsKeepsTheFolders) {
  InventoryPageHarness h;
  const AppSettings original = storedRemoteSettings();
  h.store(original);
  h.storeToken(QStringLiteral("secret"));
  InventoryPageState& state = startWithAFailedRead(h);

  AgentConfiguration configuration = configurationFor(
      ProcessingMode::remote, QStringLiteral("http://other:1"), QStringLiteral("secret"));
  configuration.targetDateFolderFormat = velmarq::TargetDateFolderFormat::yearDayMonth;
  h.ui.settingsAnswer = configuration;
  ASSERT_TRUE(finishes(state.configureProcessing()));

  // Only the changed address and format replace stored values; both workspaces and the remote mode
  // stay as stored, although the screen never showed them.
  AppSettings expected = original;
  expected.agentUrl = "http://other:1";
  expected.targetDateFolderFormat = velmarq::TargetDateFolderFormat::yearDayMonth;
  const AppSettings stored = h.stored();
  EXPECT_EQ(stored.localWorkspace, original.localWorkspace);
  EXPECT_EQ(stored.remoteWorkspace, original.remoteWorkspace);
  EXPECT_EQ(stored, expected);
}

TEST(InventoryPageRestore, AfterAFailedRestoreAStoreThatCannotBeReadIsNotOverwritten) {
  InventoryPageHarness h;
  const AppSettings original = storedRemoteSettings();
  h.store(original);
  h.create();
  h.preferences->failReadsOf(QStringLiteral("app_settings_v2"));
  h.state->initState();
  ASSERT_TRUE(runUntil([&]() { return h.state->restorePhase() == RestorePhase::failed; }));

  h.chooser.answers = {QStringLiteral("/L/New")};
  // Reads keep failing here, so the change cannot be merged with what is stored.
  ASSERT_TRUE(finishes(h.state->addSource()));

  // The change stays on screen only, nothing is written, the stored settings are untouched, and
  // the status gives the read failure.
  EXPECT_EQ(h.state->status(),
            QStringLiteral("Folder settings could not be saved: preferences read failed"));
  EXPECT_EQ(pathsOf(h.state->sources()), std::vector<std::string>{"/L/New"});
  EXPECT_EQ(h.preferences->writes, 0);
  EXPECT_EQ(h.stored(), original);
}

}  // namespace
}  // namespace tavrine
