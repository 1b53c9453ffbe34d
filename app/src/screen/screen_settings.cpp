#include "tavrine/screen/screen_settings.h"

#include <QPointer>
#include <QStringList>

#include <utility>

#include "tavrine/screen/processing_settings_dialog.h"
#include "tavrine/screen/settings_restore.h"

namespace tavrine {

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

ScreenSettings::ScreenSettings(InventoryPageDependencies dependencies, ScreenRequests& requests,
                               std::function<WorkspaceSettings()> activeWorkspace, QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      requests_(requests),
      activeWorkspace_(std::move(activeWorkspace)),
      agentUrl_(QString::fromUtf8(kDefaultAgentUrl)),
      writer_(dependencies_, requests, [this]() {
        rememberActiveWorkspace();
        return settingsFromState();
      }) {
  service_ =
      dependencies_.serviceFactory->createService(ProcessingMode::local, agentUrl_, agentToken_);
}

bool ScreenSettings::canChange() const {
  return !requests_.busy() && restorePhase_ != RestorePhase::pending;
}

std::unique_ptr<AgentClient> ScreenSettings::agentClient() const {
  return dependencies_.serviceFactory->createAgentClient(agentUrl_, agentToken_);
}

QCoro::Task<std::optional<ScreenSettings::Shown>> ScreenSettings::restore() {
  QPointer<ScreenSettings> self(this);
  QCoro::Task<std::optional<RestoredSettings>> restoring =
      restoreStoredSettings(dependencies_, this);
  std::optional<RestoredSettings> restored = co_await restoring;
  if (!self || !restored)
    co_return std::nullopt;
  const QStringList& failures = restored->failures;
  if (restored->settings) {
    AppSettings& settings = *restored->settings;
    service_ = std::move(restored->service);
    processingMode_ = settings.processingMode;
    localWorkspace_ = std::move(settings.localWorkspace);
    remoteWorkspace_ = std::move(settings.remoteWorkspace);
    agentUrl_ = QString::fromStdString(settings.agentUrl);
    agentToken_ = restored->token;
    dateFolderFormat_ = settings.targetDateFolderFormat;
  }
  restorePhase_ = failures.isEmpty() ? RestorePhase::applied : RestorePhase::failed;
  if (restored->foldersMoved)
    writer_.markWorkspaceChanged(ProcessingMode::local);
  if (!failures.isEmpty()) {
    writer_.keepWhatTheUserDidNotChange();
    requests_.showStatus(QStringLiteral("Saved folders could not be restored: ") +
                         failures.join(QStringLiteral("; ")));
  }
  if (!restored->settings)
    co_return std::nullopt;
  notifyChanged();
  co_return Shown{processingMode_ == ProcessingMode::local ? localWorkspace_ : remoteWorkspace_,
                  restored->foldersMoved};
}

QCoro::Task<std::optional<ScreenSettings::Shown>> ScreenSettings::configure() {
  if (!canChange())
    co_return std::nullopt;
  QPointer<ScreenSettings> self(this);
  AgentConfiguration current;
  current.processingMode = processingMode_;
  current.agentUrl = agentUrl_;
  current.agentToken = agentToken_;
  current.targetDateFolderFormat = dateFolderFormat_;
  QCoro::Task<std::optional<ConfirmedProcessingSettings>> asking =
      askProcessingSettings(dependencies_, requests_, current, this);
  std::optional<ConfirmedProcessingSettings> confirmed = co_await asking;
  if (!self || !confirmed)
    co_return std::nullopt;

  const AgentConfiguration& configuration = confirmed->configuration;
  rememberActiveWorkspace();
  processingMode_ = configuration.processingMode;
  agentUrl_ = configuration.agentUrl;
  agentToken_ = configuration.agentToken;
  dateFolderFormat_ = configuration.targetDateFolderFormat;
  service_ = std::move(confirmed->service);
  // Confirming the dialog as it opened changes nothing that is stored: after a partial restore
  // the stored values stay in place.
  if (configuration.processingMode != current.processingMode ||
      configuration.agentUrl != current.agentUrl ||
      configuration.targetDateFolderFormat != current.targetDateFolderFormat)
    writer_.markProcessingSettingsChanged();
  // A token the user did not change is not written again: when the secure store could not be
  // read, the empty token on screen would delete the stored one.
  co_return Shown{processingMode_ == ProcessingMode::local ? localWorkspace_ : remoteWorkspace_,
                  configuration.agentToken != current.agentToken};
}

// ---- What a store writes ----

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

}  // namespace tavrine
