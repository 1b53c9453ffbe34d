/*
 * Ties the screen's requests, settings, folders and job recovery into one QObject that re-emits
 * each part's changed signal as its own. The parts reach each other through references and lambdas
 * that read the other parts on each call, which fixes the order they are built in. Start-up loads
 * the app version and restores settings once. Restored or newly configured settings go to the
 * folders, then to the requests, and finally start a reload of the target index info, the agent
 * info and any job to resume.
 */
#include "tavrine/screen/inventory_page_state.h"

#include <QPointer>

#include <utility>

#include "tavrine/screen/app_version.h"

namespace tavrine {

InventoryPageState::InventoryPageState(InventoryPageDependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)), appVersion_(QStringLiteral("…")) {
  // The parts read each other only through these views and the references below; each is made
  // before anything reads it.
  requests_ = std::make_unique<ScreenRequests>(dependencies_, [this]() {
    return RequestSubject{settings_->service(), folders_->sources(), folders_->target(),
                          settings_->targetDateFolderFormat()};
  });
  // Takes requests_ by reference, so requests_ must be built first; its lambda reads folders_,
  // which exists only from the next statement on.
  settings_ = std::make_unique<ScreenSettings>(dependencies_, *requests_,
                                               [this]() { return folders_->workspace(); });
  // Built after settings_ and requests_, which it takes by reference.
  folders_ = std::make_unique<SourcesAndTarget>(dependencies_, *settings_, *requests_);
  recovery_ = std::make_unique<AgentJobRecovery>(*settings_, *requests_,
                                                 [this]() { return folders_->target(); });
  // A change in any of the four parts reaches observers of this object as a single changed signal.
  connect(requests_.get(), &ScreenRequests::changed, this, &InventoryPageState::changed);
  connect(settings_.get(), &ScreenSettings::changed, this, &InventoryPageState::changed);
  connect(folders_.get(), &SourcesAndTarget::changed, this, &InventoryPageState::changed);
  connect(recovery_.get(), &AgentJobRecovery::changed, this, &InventoryPageState::changed);
}

InventoryPageState::~InventoryPageState() = default;

InventoryPageDependencies InventoryPageState::productionDependencies(
    PlatformServices& platform, MethodChannel& folderAccessChannel, InventoryPageUi& ui) {
  return productionInventoryPageDependencies(platform, folderAccessChannel, ui);
}

// ---- Reads ----

std::optional<QString> InventoryPageState::targetPath() const {
  // An empty target gives nullopt; otherwise the std::string path is converted to a QString.
  if (!folders_->target())
    return std::nullopt;
  return QString::fromStdString(*folders_->target());
}

std::optional<QString> InventoryPageState::progressFileName() const {
  // Empty when there is no progress or the progress has no current path; otherwise only the
  // display basename is returned.
  if (!progress() || !progress()->currentPath)
    return std::nullopt;
  return displayBasename(QString::fromStdString(*progress()->currentPath));
}

// ---- Start-up and the processing settings ----

void InventoryPageState::initState() {
  // Later calls do nothing, so the version load and the settings restore start only once per
  // object.
  if (started_)
    return;
  started_ = true;
  // Neither returned task is awaited here, so the version load and the restore run independently
  // of each other.
  loadAppVersion();
  restoreSettings();
}

QCoro::Task<void> InventoryPageState::loadAppVersion() {
  // The QPointer becomes null if this object is destroyed while the read is pending; the result is
  // then dropped.
  QPointer<InventoryPageState> self(this);
  QCoro::Task<QString> reading = readAppVersion(dependencies_.packageInfo);
  QString version = co_await reading;
  if (!self)
    co_return;
  appVersion_ = std::move(version);
  notifyChanged();
}

QCoro::Task<void> InventoryPageState::restoreSettings() {
  QPointer<InventoryPageState> self(this);
  QCoro::Task<std::optional<ScreenSettings::Shown>> restoring = settings_->restore();
  const std::optional<ScreenSettings::Shown> shown = co_await restoring;
  // Nothing is applied if the object is gone or the restore produced no settings.
  if (!self || !shown)
    co_return;
  folders_->show(shown->workspace);
  requests_->markChanged();
  // Folders found again under new names are stored under them.
  if (shown->storeAfterwards)
    settings_->startSave();
  // Awaited last, so the index, agent info and job resume run only after the restored folders have
  // been shown.
  co_await reloadForAppliedSettings();
}

QCoro::Task<void> InventoryPageState::configureProcessing() {
  QPointer<InventoryPageState> self(this);
  QCoro::Task<std::optional<ScreenSettings::Shown>> configuring = settings_->configure();
  const std::optional<ScreenSettings::Shown> shown = co_await configuring;
  if (!self || !shown)
    co_return;
  folders_->show(shown->workspace);
  // Agent info from the previous service is forgotten before the new mode is announced.
  recovery_->forgetAgentInfo();
  // The status depends on the mode just applied: local gives the on-this-computer text, and any
  // other mode gives the remote agent text.
  requests_->startOver(processingMode() == ProcessingMode::local
                           ? QStringLiteral("Processing on this computer.")
                           : QStringLiteral("Connected processing through the remote agent."));
  notifyChanged();
  // Unlike the restore's startSave, saving is awaited here, and the object is checked after each
  // await because it may be destroyed meanwhile.
  co_await settings_->save();
  if (!self)
    co_return;
  if (shown->storeAfterwards) {
    co_await settings_->storeToken();
    if (!self)
      co_return;
  }
  co_await reloadForAppliedSettings();
}

QCoro::Task<void> InventoryPageState::reloadForAppliedSettings() {
  QPointer<InventoryPageState> self(this);
  // Each step is awaited in turn and abandoned if the object goes away, so the job resume starts
  // only after the agent info has been refreshed.
  co_await requests_->loadTargetIndexInfo();
  if (!self)
    co_return;
  co_await recovery_->refreshAgentInfo();
  if (!self)
    co_return;
  co_await recovery_->resumeJob();
}

}  // namespace tavrine
