/*
 * Writes the screen's settings to the settings store and the agent token to the credential store.
 * save first waits for its turn in the shared SettingsSaveTurns, so saves never overlap, and then
 * takes the on-screen settings. When keepUnchanged_ is set, it merges only the parts the user
 * changed into the stored settings. Failures become a status line through ScreenRequests, as long
 * as the writer still exists.
 */
#include "tavrine/screen/settings_writer.h"

#include <QPointer>

#include <exception>
#include <optional>
#include <utility>

#include "tavrine/screen/screen_texts.h"

namespace tavrine {

// Starts from the stored settings and copies from the screen only the flagged groups. With only
// localWorkspace flagged, the stored mode, agent URL, date format and remote workspace are kept,
// and only the local workspace comes from the screen.
AppSettings withUserChanges(AppSettings stored, const AppSettings& onScreen,
                            UserSettingChanges changes) {
  if (changes.processingSettings) {
    stored.processingMode = onScreen.processingMode;
    stored.agentUrl = onScreen.agentUrl;
    stored.targetDateFolderFormat = onScreen.targetDateFolderFormat;
  }
  if (changes.localWorkspace)
    stored.localWorkspace = onScreen.localWorkspace;
  if (changes.remoteWorkspace)
    stored.remoteWorkspace = onScreen.remoteWorkspace;
  return stored;
}

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

SettingsWriter::SettingsWriter(const InventoryPageDependencies& dependencies,
                               ScreenRequests& requests, std::function<AppSettings()> onScreen,
                               QObject* parent)
    : QObject(parent),
      settingsStore_(dependencies.settingsStore),
      credentialStore_(dependencies.agentCredentialStore),
      requests_(requests),
      onScreen_(std::move(onScreen)) {}

void SettingsWriter::markWorkspaceChanged(ProcessingMode mode) {
  if (mode == ProcessingMode::local)
    userChanges_.localWorkspace = true;
  else
    userChanges_.remoteWorkspace = true;
}

QCoro::Task<void> SettingsWriter::save() {
  QPointer<SettingsWriter> self(this);
  // These local copies keep the store and the turns alive across the awaits, even if the writer is
  // destroyed meanwhile.
  std::shared_ptr<SettingsStore> store = settingsStore_;
  std::shared_ptr<SettingsSaveTurns> turns = saveTurns_;
  co_await SettingsSaveTurns::Turn(*turns);
  // The turn is passed on even when the writer is gone, or every later save would wait for ever.
  if (!self) {
    SettingsSaveTurns::pass(turns);
    co_return;
  }
  std::optional<QString> failure;
  try {
    AppSettings settings = onScreen_();
    if (keepUnchanged_) {
      // The flags are copied before the load is awaited, so the merge uses the flags as they stood
      // when this save began.
      const UserSettingChanges changes = userChanges_;
      QCoro::Task<AppSettings> loading = store->load();
      AppSettings stored = co_await loading;
      settings = withUserChanges(std::move(stored), settings, changes);
    }
    QCoro::Task<void> saving = store->save(std::move(settings));
    co_await saving;
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  // Reached after both success and a caught failure, so the next save can run in either case.
  SettingsSaveTurns::pass(turns);
  if (failure && self)
    requests_.showStatus(QStringLiteral("Folder settings could not be saved: ") + *failure);
}

QCoro::Task<void> SettingsWriter::storeToken(QString token) {
  QPointer<SettingsWriter> self(this);
  std::shared_ptr<AgentCredentialStore> credentialStore = credentialStore_;
  bool stored = true;
  try {
    QCoro::Task<void> saving = credentialStore->saveToken(std::move(token));
    co_await saving;
  } catch (const std::exception&) {
    stored = false;
  }
  if (self && !stored)
    requests_.showStatus(tokenNotStoredStatus());
}

}  // namespace tavrine
