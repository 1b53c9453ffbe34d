#include "tavrine/screen/inventory_page_state.h"

#include <QPointer>

#include <exception>
#include <utility>

#include "tavrine/screen/screen_texts.h"
#include "velmarq/base/errors.h"

namespace tavrine {

InventoryPageState::InventoryPageState(InventoryPageDependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)), appVersion_(QStringLiteral("…")) {
  // The parts read each other only through these views and the references below; each is made
  // before anything reads it.
  requests_ = std::make_unique<ScreenRequests>(dependencies_, [this]() {
    return RequestSubject{settings_->service(), folders_->sources(), folders_->target(),
                          settings_->targetDateFolderFormat()};
  });
  settings_ = std::make_unique<ScreenSettings>(dependencies_, *requests_,
                                               [this]() { return folders_->workspace(); });
  folders_ = std::make_unique<SourcesAndTarget>(dependencies_, *settings_, *requests_);
  recovery_ = std::make_unique<AgentJobRecovery>(*settings_, *requests_,
                                                 [this]() { return folders_->target(); });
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
  if (!folders_->target())
    return std::nullopt;
  return QString::fromStdString(*folders_->target());
}

QString InventoryPageState::targetIndexLine() const {
  return tavrine::targetIndexLine(targetIndexInfo());
}

QString InventoryPageState::progressLabel() const {
  return tavrine::progressLabel(progress(), status());
}

std::optional<double> InventoryPageState::progressValue() const {
  return tavrine::progressValue(progress());
}

std::optional<QString> InventoryPageState::progressFileName() const {
  if (!progress() || !progress()->currentPath)
    return std::nullopt;
  return displayBasename(QString::fromStdString(*progress()->currentPath));
}

QString InventoryPageState::stopControlLabel() const {
  return tavrine::stopControlLabel(stopRequested());
}

QString InventoryPageState::cancelControlLabel() const {
  return tavrine::cancelControlLabel(cancelTargetCheckRequested());
}

QString InventoryPageState::formatIndexDate(const velmarq::DateTime& value) {
  return tavrine::formatIndexDate(value);
}

bool InventoryPageState::pathsOverlap(const QString& first, const QString& second) {
  return tavrine::pathsOverlap(first, second);
}

QString InventoryPageState::displayBasename(const QString& path) const {
  return tavrine::displayBasename(path);
}

// ---- Start-up and the processing settings ----

void InventoryPageState::initState() {
  if (started_)
    return;
  started_ = true;
  loadAppVersion();
  restoreSettings();
}

QCoro::Task<void> InventoryPageState::loadAppVersion() {
  QPointer<InventoryPageState> self(this);
  PackageInfoProvider* provider = dependencies_.packageInfo;
  std::optional<PackageInfo> info;
  try {
    if (!provider)
      throw velmarq::StateError("No package information is available.");
    QCoro::Task<PackageInfo> reading = provider->packageInfo();
    info = co_await reading;
  } catch (const std::exception&) {
    info.reset();
  }
  if (!self)
    co_return;
  if (!info)
    appVersion_ = QStringLiteral("unknown");
  else if (info->buildNumber.isEmpty())
    appVersion_ = info->version;
  else
    appVersion_ = info->version + QStringLiteral("+") + info->buildNumber;
  notifyChanged();
}

QCoro::Task<void> InventoryPageState::restoreSettings() {
  QPointer<InventoryPageState> self(this);
  QCoro::Task<std::optional<ScreenSettings::Shown>> restoring = settings_->restore();
  const std::optional<ScreenSettings::Shown> shown = co_await restoring;
  if (!self || !shown)
    co_return;
  folders_->show(shown->workspace);
  requests_->markChanged();
  // Folders found again under new names are stored under them.
  if (shown->storeAfterwards)
    settings_->startSave();
  co_await reloadForAppliedSettings();
}

QCoro::Task<void> InventoryPageState::configureProcessing() {
  QPointer<InventoryPageState> self(this);
  QCoro::Task<std::optional<ScreenSettings::Shown>> configuring = settings_->configure();
  const std::optional<ScreenSettings::Shown> shown = co_await configuring;
  if (!self || !shown)
    co_return;
  folders_->show(shown->workspace);
  recovery_->forgetAgentInfo();
  requests_->startOver(processingMode() == ProcessingMode::local
                           ? QStringLiteral("Processing on this computer.")
                           : QStringLiteral("Connected processing through the remote agent."));
  notifyChanged();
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
  co_await requests_->loadTargetIndexInfo();
  if (!self)
    co_return;
  co_await recovery_->refreshAgentInfo();
  if (!self)
    co_return;
  co_await recovery_->resumeJob();
}

// ---- Forwarded handlers ----

QCoro::Task<void> InventoryPageState::addSource() {
  return folders_->addSource();
}

void InventoryPageState::reorderSources(int oldIndex, int newIndex) {
  folders_->reorderSources(oldIndex, newIndex);
}

void InventoryPageState::setOrganizationMode(int index,
                                             std::optional<velmarq::SourceOrganizationMode> mode) {
  folders_->setOrganizationMode(index, mode);
}

void InventoryPageState::setParentFolderDateMode(
    int index, std::optional<velmarq::ParentFolderDateMode> mode) {
  folders_->setParentFolderDateMode(index, mode);
}

void InventoryPageState::setDeleteEmptyDirectories(int index,
                                                   std::optional<bool> deleteEmptyDirectories) {
  folders_->setDeleteEmptyDirectories(index, deleteEmptyDirectories);
}

QCoro::Task<void> InventoryPageState::removeSource(velmarq::PhotoSource source) {
  return folders_->removeSource(std::move(source));
}

QCoro::Task<void> InventoryPageState::chooseTarget() {
  return folders_->chooseTarget();
}

QCoro::Task<void> InventoryPageState::moveToTarget() {
  return requests_->moveToTarget();
}

QCoro::Task<void> InventoryPageState::scanTargetForDuplicates() {
  return requests_->scanTargetForDuplicates();
}

void InventoryPageState::stopAndReview() {
  requests_->stopAndReview();
}

void InventoryPageState::cancelTargetCheck() {
  requests_->cancelTargetCheck();
}

QCoro::Task<void> InventoryPageState::refreshAgentInfo() {
  return recovery_->refreshAgentInfo();
}

QCoro::Task<void> InventoryPageState::resumeRemoteAgentJob() {
  return recovery_->resumeJob();
}

}  // namespace tavrine
