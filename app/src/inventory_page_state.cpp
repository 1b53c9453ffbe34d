/*
 * Holds the inventory page's state and the services it relies on. The constructor starts from the
 * default agent URL and an ellipsis as the version text. It then asks the injected service factory
 * for a local processing service. productionDependencies gathers the stores, the factory, the
 * folder-access channel, the platform's chooser and package info, and the UI into one bundle for
 * that constructor.
 */
#include "tavrine/inventory_page_state.h"

#include <utility>

namespace tavrine {

// The factory is used right away, so dependencies.serviceFactory must be set.
InventoryPageState::InventoryPageState(InventoryPageDependencies dependencies, QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      agentUrl_(QString::fromUtf8(kDefaultAgentUrl.data(), kDefaultAgentUrl.size())),
      appVersion_(QStringLiteral("\u2026")) {
  // The service starts in local mode with the default URL and an empty default-constructed token.
  service_ =
      dependencies_.serviceFactory->createService(ProcessingMode::local, agentUrl_, agentToken_);
}

InventoryPageState::~InventoryPageState() = default;

// The stores and the factory are made fresh and shared, while the channel and the UI are kept as
// raw pointers, so both must outlive every state built from this bundle.
InventoryPageDependencies InventoryPageState::productionDependencies(
    PlatformServices& platform, MethodChannel& folderAccessChannel, InventoryPageUi& ui) {
  InventoryPageDependencies dependencies;
  dependencies.settingsStore = std::make_shared<SettingsStore>();
  dependencies.agentCredentialStore = std::make_shared<AgentCredentialStore>();
  dependencies.serviceFactory = std::make_shared<ProcessingServiceFactory>();
  dependencies.folderAccessChannel = &folderAccessChannel;
  dependencies.folderChooser = platform.folderChooser();
  dependencies.packageInfo = platform.packageInfo();
  dependencies.ui = &ui;
  return dependencies;
}

// Converts the stored std::string target on each call; no target gives nullopt.
std::optional<QString> InventoryPageState::targetPath() const {
  if (!targetPath_)
    return std::nullopt;
  return QString::fromStdString(*targetPath_);
}

QString InventoryPageState::targetIndexLine() const {
  return {};
}
QString InventoryPageState::progressLabel() const {
  return {};
}
std::optional<double> InventoryPageState::progressValue() const {
  return std::nullopt;
}
std::optional<QString> InventoryPageState::progressFileName() const {
  return std::nullopt;
}
bool InventoryPageState::stopControlVisible() const {
  return false;
}
QString InventoryPageState::stopControlLabel() const {
  return {};
}
bool InventoryPageState::cancelControlVisible() const {
  return false;
}
QString InventoryPageState::cancelControlLabel() const {
  return {};
}
bool InventoryPageState::canChangeSettings() const {
  // Settings may change only while nothing is busy and no restore of saved settings is pending.
  return !busy_ && restorePhase_ != RestorePhase::pending;
}
bool InventoryPageState::isRemoteService() const {
  // Asks the service made in the constructor, so service_ must be set.
  return service_->isRemote();
}
QString InventoryPageState::formatIndexDate(const velmarq::DateTime&) {
  return {};
}
bool InventoryPageState::pathsOverlap(const QString&, const QString&) {
  return false;
}
QString InventoryPageState::displayBasename(const QString&) const {
  return {};
}

void InventoryPageState::initState() {}
QCoro::Task<void> InventoryPageState::loadAppVersion() {
  co_return;
}
QCoro::Task<void> InventoryPageState::restoreSettings() {
  co_return;
}
QCoro::Task<void> InventoryPageState::addSource() {
  co_return;
}
void InventoryPageState::reorderSources(int, int) {}
void InventoryPageState::setOrganizationMode(int, std::optional<velmarq::SourceOrganizationMode>) {}
void InventoryPageState::setParentFolderDateMode(int,
                                                 std::optional<velmarq::ParentFolderDateMode>) {}
void InventoryPageState::setDeleteEmptyDirectories(int, std::optional<bool>) {}
QCoro::Task<void> InventoryPageState::removeSource(velmarq::PhotoSource) {
  co_return;
}
QCoro::Task<void> InventoryPageState::chooseTarget() {
  co_return;
}
QCoro::Task<void> InventoryPageState::moveToTarget() {
  co_return;
}
QCoro::Task<void> InventoryPageState::scanTargetForDuplicates() {
  co_return;
}
void InventoryPageState::stopAndReview() {}
void InventoryPageState::cancelTargetCheck() {}
QCoro::Task<void> InventoryPageState::configureProcessing() {
  co_return;
}
QCoro::Task<void> InventoryPageState::refreshAgentInfo() {
  co_return;
}
QCoro::Task<void> InventoryPageState::resumeRemoteAgentJob() {
  co_return;
}

}  // namespace tavrine
