/*
 * Builds an inventory screen state on fakes and drives it for tests. The constructor creates the
 * shared preference and secret maps, and a factory that reaches `env` through `switchableEnv`. It
 * also routes folder-access channel calls through a recorder that can hold them at a gate.
 * `create` hands fresh stores to the state but keeps raw pointers to them, and counts `changed`
 * signals. `start` then runs the restore to its end. The free helpers build sources, plans and
 * stored settings.
 */
#include "support/inventory_page_harness.h"

#include <gtest/gtest.h>

#include "support/run_until.h"
#include "support/wait_for.h"
#include "tavrine/stores/settings_store.h"
#include "velmarq/env/env.h"

namespace tavrine::test_support {

InventoryPageHarness::InventoryPageHarness()
    : preferenceValues(std::make_shared<InMemoryPreferencesStore::Values>()),
      secretValues(std::make_shared<InMemorySecureStore::Values>()),
      env(std::make_shared<velmarq::EnvWrapper>(velmarq::defaultEnv())),
      factory(std::make_shared<FakeServiceFactory>(switchableEnv)),
      channel(QStringLiteral("com.velmarq/folder_access")) {
  // The handler captures `this`, so the channel must not answer calls after the harness is gone.
  channel.setAsyncMethodCallHandler([this](QString method, QVariant arguments) {
    return answerChannelCallLate(this, std::move(method), std::move(arguments));
  });
}

// A static coroutine taking its strings by value, so they outlive the suspension at the gate. Only
// calls named `gatedChannelMethod` wait there.
QCoro::Task<MethodResult> InventoryPageHarness::answerChannelCallLate(InventoryPageHarness* harness,
                                                                      QString method,
                                                                      QVariant arguments) {
  if (harness->channelGate && method == harness->gatedChannelMethod)
    co_await harness->channelGate->pass();
  co_return harness->answerChannelCall(method, arguments);
}

MethodResult InventoryPageHarness::answerChannelCall(const QString& method,
                                                     const QVariant& arguments) {
  // The path is taken from the argument map's "path" entry. If there are several, the last one
  // wins; with none, it stays empty.
  QString path;
  const ChannelMap map = arguments.value<ChannelMap>();
  for (const auto& [key, value] : map.entries) {
    if (key.toString() == QStringLiteral("path"))
      path = value.toString();
  }
  const ChannelCall call{method, path};
  channelCalls.push_back(call);
  if (onChannelCall)
    onChannelCall(call);
  // An error set for a path beats a moved-folder answer. The moved folder is answered only for
  // "restoreAccess"; any other call simply succeeds.
  auto error = channelErrors.find(path);
  if (error != channelErrors.end())
    return error->second;
  auto moved = channelMovedFolders.find(path);
  if (method == QStringLiteral("restoreAccess") && moved != channelMovedFolders.end())
    return MethodResult::success(moved->second);
  return MethodResult::success();
}

InventoryPageHarness::~InventoryPageHarness() {
  // Resetting here makes the state go before the fakes it holds pointers to.
  state.reset();
}

InventoryPageState& InventoryPageHarness::create() {
  // The raw pointers are taken before the stores are moved, so the test can still reach them once
  // the state owns them.
  auto preferencesStore = std::make_unique<GatedPreferencesStore>(preferenceValues);
  preferences = preferencesStore.get();
  auto secureStore = std::make_unique<InMemorySecureStore>(secretValues);
  secrets = secureStore.get();

  InventoryPageDependencies dependencies;
  dependencies.settingsStore = std::make_shared<SettingsStore>(std::move(preferencesStore));
  dependencies.agentCredentialStore =
      std::make_shared<AgentCredentialStore>(std::move(secureStore));
  dependencies.serviceFactory = factory;
  dependencies.folderAccessChannel = &channel;
  dependencies.folderChooser = &chooser;
  dependencies.packageInfo = &packageInfo;
  dependencies.ui = &ui;
  state = std::make_unique<InventoryPageState>(std::move(dependencies));
  QObject::connect(state.get(), &InventoryPageState::changed, [this]() {
    ++changes_;
    // A status is recorded only when it differs from the last recorded one. `changes_` counts
    // every signal.
    if (state && state->status() && (statuses_.empty() || statuses_.back() != *state->status()))
      statuses_.push_back(*state->status());
  });
  return *state;
}

InventoryPageState& InventoryPageHarness::start() {
  InventoryPageState& screen = create();
  screen.initState();
  // The restore counts as over once it has left `pending` and no request is busy.
  const bool restored = runUntil([this]() {
    return state && state->restorePhase() != InventoryPageState::RestorePhase::pending &&
           !state->busy();
  });
  EXPECT_TRUE(restored) << "the restore did not end in time";
  return screen;
}

void InventoryPageHarness::store(const AppSettings& settings) {
  // A separate store over the same map, so the state's gates and scripted failures don't apply
  // here.
  SettingsStore store(std::make_unique<InMemoryPreferencesStore>(preferenceValues));
  EXPECT_TRUE(finishes(store.save(settings)));
}

AppSettings InventoryPageHarness::stored() {
  SettingsStore store(std::make_unique<InMemoryPreferencesStore>(preferenceValues));
  return waitForTask(store.load());
}

void InventoryPageHarness::storeToken(const QString& token) {
  (*secretValues)[QStringLiteral("tavrine_agent_token")] = token;
}

velmarq::PhotoSource newSource(const std::string& path) {
  velmarq::PhotoSource source;
  source.path = path;
  source.deleteEmptyDirectories = true;
  return source;
}

// For example, planWith(2, 1, "/T") moves IMG_0 and IMG_1 (1000 bytes each) into /T/2024/, and
// IMG_2 (10 bytes) into /T/duplicates/.
PreparedPlan planWith(int newFiles, int duplicates, const std::string& targetPath) {
  PreparedPlan plan;
  plan.targetPath = targetPath;
  for (int i = 0; i < newFiles + duplicates; ++i) {
    const bool duplicate = i >= newFiles;
    velmarq::MoveAction move;
    move.source = "/Photos/IMG_" + std::to_string(i) + ".jpg";
    move.destination =
        targetPath + (duplicate ? "/duplicates/IMG_" : "/2024/IMG_") + std::to_string(i) + ".jpg";
    // The hash is 63 zeros followed by the last digit of i, so moves 0 and 10 share a hash.
    move.sha256 = std::string(63, '0') + std::to_string(i % 10);
    move.isDuplicate = duplicate;
    move.sizeBytes = duplicate ? 10 : 1000;
    plan.moves.push_back(move);
    velmarq::MediaFile file;
    file.path = move.source;
    file.sourcePath = "/Photos";
    file.sizeBytes = move.sizeBytes;
    file.sha256 = move.sha256;
    plan.scanResult.files.push_back(file);
  }
  return plan;
}

AppSettings settingsWithWorkspace(ProcessingMode mode, const std::vector<std::string>& sourcePaths,
                                  const std::string& targetPath) {
  AppSettings settings;
  settings.processingMode = mode;
  settings.agentUrl = "http://127.0.0.1:1";
  WorkspaceSettings& workspace =
      mode == ProcessingMode::local ? settings.localWorkspace : settings.remoteWorkspace;
  for (const std::string& path : sourcePaths)
    workspace.sources.push_back(newSource(path));
  workspace.targetPath = targetPath;
  return settings;
}

std::vector<std::string> pathsOf(const std::vector<velmarq::PhotoSource>& sources) {
  std::vector<std::string> paths;
  for (const velmarq::PhotoSource& source : sources)
    paths.push_back(source.path);
  return paths;
}

}  // namespace tavrine::test_support
