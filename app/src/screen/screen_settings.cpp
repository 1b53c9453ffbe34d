#include "tavrine/screen/screen_settings.h"

#include <QPointer>
#include <QStringList>

#include <exception>
#include <utility>

#include "tavrine/screen/folder_access_calls.h"
#include "tavrine/screen/screen_texts.h"

namespace tavrine {

namespace {

QString errorText(const std::exception& error) {
  return QString::fromUtf8(error.what());
}

}  // namespace

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

ScreenSettings::ScreenSettings(InventoryPageDependencies dependencies, ScreenRequests& requests,
                               std::function<WorkspaceSettings()> activeWorkspace, QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      requests_(requests),
      activeWorkspace_(std::move(activeWorkspace)),
      agentUrl_(QString::fromUtf8(kDefaultAgentUrl)) {
  service_ =
      dependencies_.serviceFactory->createService(ProcessingMode::local, agentUrl_, agentToken_);
}

bool ScreenSettings::canChange() const {
  return !requests_.busy() && restorePhase_ != RestorePhase::pending;
}

std::unique_ptr<AgentClient> ScreenSettings::agentClient() const {
  return dependencies_.serviceFactory->createAgentClient(agentUrl_, agentToken_);
}

// ---- Restore ----

QCoro::Task<std::optional<ScreenSettings::Shown>> ScreenSettings::restore() {
  QPointer<ScreenSettings> self(this);
  std::shared_ptr<SettingsStore> settingsStore = dependencies_.settingsStore;
  std::shared_ptr<AgentCredentialStore> credentialStore = dependencies_.agentCredentialStore;
  std::optional<AppSettings> settings;
  std::optional<QString> loadFailure;
  try {
    QCoro::Task<AppSettings> loading = settingsStore->load();
    settings = co_await loading;
  } catch (const std::exception& error) {
    loadFailure = errorText(error);
  }
  if (!self)
    co_return std::nullopt;
  if (!settings) {
    restorePhase_ = RestorePhase::failed;
    requests_.showStatus(QStringLiteral("Saved folders could not be restored: ") + *loadFailure);
    co_return std::nullopt;
  }
  QCoro::Task<QString> reading = credentialStore->readToken();
  const QString token = co_await reading;
  if (!self)
    co_return std::nullopt;

  // Every setting that can be restored is: a folder whose access cannot be restored stays in
  // its list (a scan that meets it fails with its own text), a folder found again under a new
  // name is used under it, and an agent address that cannot be used leaves the screen in local
  // mode. The failures are named in the status.
  QCoro::Task<FolderAccessRestore> restoringAccess =
      restoreFolderAccess(dependencies_.folderAccessChannel, settings->localWorkspace, this);
  const FolderAccessRestore access = co_await restoringAccess;
  if (!self)
    co_return std::nullopt;
  QStringList failures = access.failures;
  settings->localWorkspace = withMovedFolders(settings->localWorkspace, access.movedFolders);

  ProcessingMode mode = settings->processingMode;
  const QString agentUrl = QString::fromStdString(settings->agentUrl);
  try {
    service_ = dependencies_.serviceFactory->createService(mode, agentUrl, token);
  } catch (const std::exception& error) {
    failures.append(errorText(error));
    mode = ProcessingMode::local;
    service_ = dependencies_.serviceFactory->createService(mode, agentUrl, token);
  }
  processingMode_ = mode;
  localWorkspace_ = settings->localWorkspace;
  remoteWorkspace_ = settings->remoteWorkspace;
  agentUrl_ = agentUrl;
  agentToken_ = token;
  dateFolderFormat_ = settings->targetDateFolderFormat;
  restorePhase_ = failures.isEmpty() ? RestorePhase::applied : RestorePhase::failed;
  if (!access.movedFolders.empty())
    markLocalWorkspaceChanged();
  if (!failures.isEmpty()) {
    requests_.showStatus(QStringLiteral("Saved folders could not be restored: ") +
                         failures.join(QStringLiteral("; ")));
  }
  notifyChanged();
  co_return Shown{mode == ProcessingMode::local ? localWorkspace_ : remoteWorkspace_,
                  !access.movedFolders.empty()};
}

// ---- The processing settings dialog ----

QCoro::Task<std::optional<ScreenSettings::Shown>> ScreenSettings::configure() {
  if (!canChange())
    co_return std::nullopt;
  QPointer<ScreenSettings> self(this);
  const uint64_t mark = requests_.changeMark();
  AgentConfiguration current;
  current.processingMode = processingMode_;
  current.agentUrl = agentUrl_;
  current.agentToken = agentToken_;
  current.targetDateFolderFormat = dateFolderFormat_;
  requests_.dialogOpened();
  QCoro::Task<std::optional<AgentConfiguration>> dialog =
      dependencies_.ui->showAgentSettings(current);
  const std::optional<AgentConfiguration> configuration = co_await dialog;
  if (!self)
    co_return std::nullopt;
  requests_.dialogClosed();
  if (!configuration || !requests_.unchangedSince(mark))
    co_return std::nullopt;

  std::shared_ptr<VelmarqService> service;
  try {
    service = dependencies_.serviceFactory->createService(
        configuration->processingMode, configuration->agentUrl, configuration->agentToken);
  } catch (const std::exception& error) {
    // The dialog tests a remote address before handing it back, so this is not expected.
    requests_.showStatus(QStringLiteral("Processing settings could not be applied: ") +
                         errorText(error));
    co_return std::nullopt;
  }

  rememberActiveWorkspace();
  processingMode_ = configuration->processingMode;
  agentUrl_ = configuration->agentUrl;
  agentToken_ = configuration->agentToken;
  dateFolderFormat_ = configuration->targetDateFolderFormat;
  service_ = std::move(service);
  // Confirming the dialog as it opened changes nothing that is stored: after a partial restore
  // the stored values stay in place.
  if (configuration->processingMode != current.processingMode ||
      configuration->agentUrl != current.agentUrl ||
      configuration->targetDateFolderFormat != current.targetDateFolderFormat)
    userChanges_.processingSettings = true;
  // A token the user did not change is not written again: when the secure store could not be
  // read, the empty token on screen would delete the stored one.
  co_return Shown{processingMode_ == ProcessingMode::local ? localWorkspace_ : remoteWorkspace_,
                  configuration->agentToken != current.agentToken};
}

QCoro::Task<void> ScreenSettings::storeToken() {
  QPointer<ScreenSettings> self(this);
  std::shared_ptr<AgentCredentialStore> credentialStore = dependencies_.agentCredentialStore;
  bool stored = true;
  try {
    QCoro::Task<void> saving = credentialStore->saveToken(agentToken_);
    co_await saving;
  } catch (const std::exception&) {
    stored = false;
  }
  if (self && !stored)
    requests_.showStatus(tokenNotStoredStatus());
}

// ---- Stores ----

void ScreenSettings::markActiveWorkspaceChanged() {
  if (processingMode_ == ProcessingMode::local)
    userChanges_.localWorkspace = true;
  else
    userChanges_.remoteWorkspace = true;
}

void ScreenSettings::rememberActiveWorkspace() {
  WorkspaceSettings workspace = activeWorkspace_();
  if (processingMode_ == ProcessingMode::local)
    localWorkspace_ = std::move(workspace);
  else
    remoteWorkspace_ = std::move(workspace);
}

AppSettings ScreenSettings::settingsFromState() const {
  AppSettings settings;
  settings.processingMode = processingMode_;
  settings.agentUrl = agentUrl_.toStdString();
  settings.localWorkspace = localWorkspace_;
  settings.remoteWorkspace = remoteWorkspace_;
  settings.targetDateFolderFormat = dateFolderFormat_;
  return settings;
}

QCoro::Task<void> ScreenSettings::save() {
  QPointer<ScreenSettings> self(this);
  std::shared_ptr<SettingsStore> store = dependencies_.settingsStore;
  std::shared_ptr<SettingsSaveTurns> turns = saveTurns_;
  // The settings are built when the turn comes, from the screen as it is then.
  co_await SettingsSaveTurns::Turn(*turns);
  if (!self) {
    SettingsSaveTurns::pass(turns);
    co_return;
  }
  std::optional<QString> failure;
  try {
    rememberActiveWorkspace();
    AppSettings settings = settingsFromState();
    if (restorePhase_ == RestorePhase::failed) {
      // Not every stored setting reached the screen: write the stored ones back with only the
      // parts the user changed replaced. A store that cannot be read is not overwritten.
      const UserChanges changes = userChanges_;
      QCoro::Task<AppSettings> loading = store->load();
      AppSettings stored = co_await loading;
      if (changes.processingSettings) {
        stored.processingMode = settings.processingMode;
        stored.agentUrl = settings.agentUrl;
        stored.targetDateFolderFormat = settings.targetDateFolderFormat;
      }
      if (changes.localWorkspace)
        stored.localWorkspace = settings.localWorkspace;
      if (changes.remoteWorkspace)
        stored.remoteWorkspace = settings.remoteWorkspace;
      settings = std::move(stored);
    }
    QCoro::Task<void> saving = store->save(std::move(settings));
    co_await saving;
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  SettingsSaveTurns::pass(turns);
  if (failure && self)
    requests_.showStatus(QStringLiteral("Folder settings could not be saved: ") + *failure);
}

}  // namespace tavrine
