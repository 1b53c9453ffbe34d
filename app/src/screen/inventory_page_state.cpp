#include "tavrine/screen/inventory_page_state.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "tavrine/agent/agent_errors.h"
#include "tavrine/screen/screen_texts.h"
#include "tavrine/screen/unfinished_moves.h"
#include "tavrine/services/background_task.h"
#include "velmarq/base/errors.h"
#include "velmarq/move/metadata_only_folder.h"
#include "velmarq/text/posix_path.h"

namespace tavrine {

namespace {

using velmarq::OperationProgress;
using velmarq::PhotoSource;

QString fromStd(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toStd(const QString& text) {
  return text.toStdString();
}

QString errorText(const std::exception& error) {
  return QString::fromUtf8(error.what());
}

// A store of the platform registry, used without taking it over.
class BorrowedPreferencesStore : public PreferencesStore {
 public:
  explicit BorrowedPreferencesStore(PreferencesStore& store) : store_(store) {}
  QCoro::Task<std::optional<QString>> readString(QString key) override {
    return store_.readString(std::move(key));
  }
  QCoro::Task<void> writeString(QString key, QString value) override {
    return store_.writeString(std::move(key), std::move(value));
  }

 private:
  PreferencesStore& store_;
};

class BorrowedSecureStore : public SecureStore {
 public:
  explicit BorrowedSecureStore(SecureStore& store) : store_(store) {}
  QCoro::Task<std::optional<QString>> read(QString key) override {
    return store_.read(std::move(key));
  }
  QCoro::Task<void> write(QString key, QString value) override {
    return store_.write(std::move(key), std::move(value));
  }
  QCoro::Task<void> remove(QString key) override { return store_.remove(std::move(key)); }

 private:
  SecureStore& store_;
};

PlanConfirmation planConfirmationFor(const std::vector<velmarq::MoveAction>& moves,
                                     const std::optional<velmarq::ScanResult>& scanResult) {
  PlanConfirmation confirmation;
  confirmation.allMoves = moves;
  for (const velmarq::MoveAction& move : moves) {
    if (move.isDuplicate) {
      confirmation.duplicateMoves.push_back(move);
      confirmation.duplicateBytes += move.sizeBytes;
    } else {
      confirmation.newMoves.push_back(move);
      confirmation.newBytes += move.sizeBytes;
    }
  }
  confirmation.partialScan = scanResult && scanResult->wasStopped;
  return confirmation;
}

std::optional<velmarq::TargetIndexInfo> targetIndexInfoFromAgent(const AgentJobSnapshot& job) {
  if (!job.targetIndex)
    return std::nullopt;
  return velmarq::TargetIndexInfo{job.targetIndex->lastUpdated, job.targetIndex->fileCount};
}

// A resumed scan offers the controls of a scan, a resumed target check those of a target check;
// an execution offers none.
InventoryPageState::RequestControls controlsOfResumedJob(const AgentJobSnapshot& job) {
  if (job.state == kJobStateExecuting)
    return {};
  if (job.type == kJobTypeScanAndPlan)
    return {.stop = true, .cancel = true};
  if (job.type == kJobTypeTargetScan)
    return {.cancel = true};
  return {};
}

}  // namespace

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

InventoryPageState::InventoryPageState(InventoryPageDependencies dependencies, QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      agentUrl_(fromStd(kDefaultAgentUrl)),
      appVersion_(QStringLiteral("…")) {
  service_ =
      dependencies_.serviceFactory->createService(ProcessingMode::local, agentUrl_, agentToken_);
}

InventoryPageState::~InventoryPageState() = default;

InventoryPageDependencies InventoryPageState::productionDependencies(
    PlatformServices& platform, MethodChannel& folderAccessChannel, InventoryPageUi& ui) {
  InventoryPageDependencies dependencies;
  dependencies.settingsStore =
      platform.preferencesStore()
          ? std::make_shared<SettingsStore>(
                std::make_unique<BorrowedPreferencesStore>(*platform.preferencesStore()))
          : std::make_shared<SettingsStore>();
  dependencies.agentCredentialStore =
      platform.secureStore() ? std::make_shared<AgentCredentialStore>(
                                   std::make_unique<BorrowedSecureStore>(*platform.secureStore()))
                             : std::make_shared<AgentCredentialStore>();
  std::optional<QString> appDataFolder;
  if (platform.standardDirectories())
    appDataFolder = platform.standardDirectories()->applicationSupportDirectory();
  dependencies.serviceFactory =
      std::make_shared<ProcessingServiceFactory>(velmarq::defaultEnv(), appDataFolder);
  dependencies.folderAccessChannel = &folderAccessChannel;
  dependencies.folderChooser = platform.folderChooser();
  dependencies.packageInfo = platform.packageInfo();
  dependencies.ui = &ui;
  return dependencies;
}

// ---- Read-only views ----

std::optional<QString> InventoryPageState::targetPath() const {
  if (!targetPath_)
    return std::nullopt;
  return fromStd(*targetPath_);
}

QString InventoryPageState::targetIndexLine() const {
  return tavrine::targetIndexLine(targetIndexInfo_);
}

QString InventoryPageState::progressLabel() const {
  return tavrine::progressLabel(progress_, status_);
}

std::optional<double> InventoryPageState::progressValue() const {
  return tavrine::progressValue(progress_);
}

std::optional<QString> InventoryPageState::progressFileName() const {
  if (!progress_ || !progress_->currentPath)
    return std::nullopt;
  return displayBasename(fromStd(*progress_->currentPath));
}

bool InventoryPageState::stopControlVisible() const {
  return busy_ && requestControls_.stop && progress_ &&
         progress_->phase == velmarq::kPhaseHashingSourceFiles;
}

QString InventoryPageState::stopControlLabel() const {
  return tavrine::stopControlLabel(stopRequested_);
}

bool InventoryPageState::cancelControlVisible() const {
  return busy_ && requestControls_.cancel && progress_ && isTargetCheckPhase(progress_->phase);
}

QString InventoryPageState::cancelControlLabel() const {
  return tavrine::cancelControlLabel(cancelTargetCheckRequested_);
}

bool InventoryPageState::canChangeSettings() const {
  return !busy_ && restorePhase_ != RestorePhase::pending;
}

bool InventoryPageState::isRemoteService() const {
  return service_->isRemote();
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

// ---- Shared steps ----

void InventoryPageState::notifyChanged() {
  Q_EMIT changed();
}

bool InventoryPageState::beginRequest(RequestControls controls) {
  if (busy_)
    return false;
  busy_ = true;
  requestControls_ = controls;
  if (controls.stop)
    stopRequested_ = false;
  if (controls.cancel)
    cancelTargetCheckRequested_ = false;
  markChanged();
  return true;
}

void InventoryPageState::endRequest() {
  busy_ = false;
}

velmarq::ProgressCallback InventoryPageState::progressCallback() {
  return [self = QPointer<InventoryPageState>(this)](const OperationProgress& progress) {
    if (self)
      self->updateProgress(progress);
  };
}

void InventoryPageState::updateProgress(const OperationProgress& progress) {
  progress_ = progress;
  notifyChanged();
}

const std::vector<velmarq::MoveAction>& InventoryPageState::moves() const {
  static const std::vector<velmarq::MoveAction> kNoMoves;
  return plan_ ? plan_->moves : kNoMoves;
}

void InventoryPageState::clearPlanAndScanResult() {
  scanResult_.reset();
  plan_.reset();
}

void InventoryPageState::clearPlanAndResults() {
  clearPlanAndScanResult();
  targetScanResult_.reset();
}

void InventoryPageState::sourcesChanged() {
  markChanged();
  clearPlanAndScanResult();
  markActiveWorkspaceChanged();
  notifyChanged();
}

bool InventoryPageState::canChangeSourceAt(int index) const {
  return canChangeSettings() && index >= 0 && index < static_cast<int>(sources_.size());
}

void InventoryPageState::replaceSource(int index, PhotoSource changed) {
  sources_[index] = std::move(changed);
  sourcesChanged();
  startSaveSettings();
}

void InventoryPageState::markActiveWorkspaceChanged() {
  if (processingMode_ == ProcessingMode::local)
    userChanges_.localWorkspace = true;
  else
    userChanges_.remoteWorkspace = true;
}

void InventoryPageState::removeSourcesWithPath(const std::string& path) {
  std::erase_if(sources_, [&path](const PhotoSource& source) { return source.path == path; });
}

void InventoryPageState::rememberActiveWorkspace() {
  WorkspaceSettings workspace{sources_, targetPath_};
  if (processingMode_ == ProcessingMode::local)
    localWorkspace_ = std::move(workspace);
  else
    remoteWorkspace_ = std::move(workspace);
}

AppSettings InventoryPageState::settingsFromState() const {
  AppSettings settings;
  settings.processingMode = processingMode_;
  settings.agentUrl = toStd(agentUrl_);
  settings.localWorkspace = localWorkspace_;
  settings.remoteWorkspace = remoteWorkspace_;
  settings.targetDateFolderFormat = targetDateFolderFormat_;
  return settings;
}

bool InventoryPageState::SaveTurn::await_ready() noexcept {
  if (turns_.taken)
    return false;
  turns_.taken = true;
  return true;
}

void InventoryPageState::passSaveTurn(const std::shared_ptr<SettingsSaveTurns>& turns) {
  if (turns->waiting.empty()) {
    turns->taken = false;
    return;
  }
  // The turn goes straight to the next store, resumed from the event loop.
  std::coroutine_handle<> next = turns->waiting.front();
  turns->waiting.pop_front();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [next]() { next.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<void> InventoryPageState::saveSettings() {
  QPointer<InventoryPageState> self(this);
  std::shared_ptr<SettingsStore> store = dependencies_.settingsStore;
  std::shared_ptr<SettingsSaveTurns> turns = saveTurns_;
  // The settings are built when the turn comes, from the state as it is then.
  co_await SaveTurn(*turns);
  if (!self) {
    passSaveTurn(turns);
    co_return;
  }
  std::optional<QString> failure;
  try {
    rememberActiveWorkspace();
    AppSettings settings = settingsFromState();
    if (restorePhase_ == RestorePhase::failed) {
      // The stored settings never reached the screen: write them back with only the parts the
      // user changed replaced. A store that cannot be read is not overwritten.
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
  passSaveTurn(turns);
  if (failure && self) {
    status_ = QStringLiteral("Folder settings could not be saved: ") + *failure;
    notifyChanged();
  }
}

void InventoryPageState::startSaveSettings() {
  saveSettings();
}

QCoro::Task<void> InventoryPageState::loadTargetIndexInfo() {
  QPointer<InventoryPageState> self(this);
  const std::optional<std::string> path = targetPath_;
  if (!path) {
    targetIndexInfo_.reset();
    notifyChanged();
    co_return;
  }
  std::shared_ptr<VelmarqService> service = service_;
  std::optional<velmarq::TargetIndexInfo> info;
  try {
    QCoro::Task<std::optional<velmarq::TargetIndexInfo>> reading =
        service->getTargetIndexInfo(*path);
    info = co_await reading;
  } catch (const std::exception&) {
    info.reset();
  }
  if (!self || targetPath_ != path)
    co_return;
  targetIndexInfo_ = info;
  notifyChanged();
}

QCoro::Task<QVariant> InventoryPageState::invokeFolderAccess(QString method, QString path) {
  MethodChannel* channel = dependencies_.folderAccessChannel;
  if (!channel)
    throw MissingPluginException(method, QString::fromLatin1(kFolderAccessChannelName));
  ChannelMap arguments;
  arguments.entries.append({QVariant(QStringLiteral("path")), QVariant(path)});
  QCoro::Task<QVariant> call = channel->invokeMethod(method, QVariant::fromValue(arguments));
  co_return co_await call;
}

std::unique_ptr<AgentClient> InventoryPageState::agentClient() const {
  return dependencies_.serviceFactory->createAgentClient(agentUrl_, agentToken_);
}

QCoro::Task<std::optional<QString>> InventoryPageState::chooseFolder(
    QString remoteTitle, std::optional<QString> remoteInitialPath, QString localConfirmLabel) {
  if (processingMode_ == ProcessingMode::remote) {
    QCoro::Task<std::optional<QString>> browsing = dependencies_.ui->pickRemoteDirectory(
        agentClient(), std::move(remoteTitle), std::move(remoteInitialPath));
    co_return co_await browsing;
  }
  FolderChooser* chooser = dependencies_.folderChooser;
  if (!chooser)
    throw velmarq::StateError("No folder chooser is available.");
  QCoro::Task<std::optional<QString>> choosing =
      chooser->chooseFolder(std::move(localConfirmLabel));
  co_return co_await choosing;
}

QCoro::Task<std::optional<QString>> InventoryPageState::chooseFolderForUse(
    QString remoteTitle, std::optional<QString> remoteInitialPath, QString localConfirmLabel,
    std::function<bool(const std::string& path)> ignored) {
  QPointer<InventoryPageState> self(this);
  const bool remote = processingMode_ == ProcessingMode::remote;
  const uint64_t mark = changeMark_;
  std::optional<QString> chosen;
  std::optional<QString> failure;
  ++openDialogs_;
  try {
    QCoro::Task<std::optional<QString>> choosing = chooseFolder(
        std::move(remoteTitle), std::move(remoteInitialPath), std::move(localConfirmLabel));
    chosen = co_await choosing;
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  if (!self)
    co_return std::nullopt;
  --openDialogs_;
  if (!failure) {
    // A folder chosen after a request began, or after what it would change changed, is dropped.
    if (!chosen || !unchangedSince(mark) || ignored(toStd(*chosen)))
      co_return std::nullopt;
    if (remote)
      co_return chosen;
    try {
      QCoro::Task<QVariant> saving = invokeFolderAccess(QStringLiteral("saveAccess"), *chosen);
      co_await saving;
      co_return chosen;
    } catch (const std::exception& error) {
      failure = errorText(error);
    }
    if (!self)
      co_return std::nullopt;
  }
  dependencies_.ui->showNotice(QStringLiteral("The folder picker could not be opened: ") +
                               *failure);
  co_return std::nullopt;
}

QCoro::Task<void> InventoryPageState::reloadForAppliedSettings() {
  QPointer<InventoryPageState> self(this);
  co_await loadTargetIndexInfo();
  if (!self)
    co_return;
  co_await refreshAgentInfo();
  if (!self)
    co_return;
  co_await resumeRemoteAgentJob();
}

// ---- Start-up ----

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
    co_return;
  if (!settings) {
    restorePhase_ = RestorePhase::failed;
    status_ = QStringLiteral("Saved folders could not be restored: ") + *loadFailure;
    notifyChanged();
    co_return;
  }
  QCoro::Task<QString> reading = credentialStore->readToken();
  const QString token = co_await reading;
  if (!self)
    co_return;

  // Every setting that can be restored is: a folder whose access cannot be restored stays in
  // its list (a scan that meets it fails with its own text), and an agent address that cannot
  // be used leaves the screen in local mode. The failures are named in the status.
  QCoro::Task<FolderAccessRestore> restoringAccess =
      restoreLocalFolderAccess(settings->localWorkspace);
  const FolderAccessRestore access = co_await restoringAccess;
  if (!self)
    co_return;
  QStringList failures = access.failures;
  // A folder found again under a new name is used and stored under that name.
  const bool foldersMoved = !access.movedFolders.empty();
  for (PhotoSource& source : settings->localWorkspace.sources) {
    auto moved = access.movedFolders.find(source.path);
    if (moved != access.movedFolders.end())
      source.path = moved->second;
  }
  if (std::optional<std::string>& target = settings->localWorkspace.targetPath) {
    auto moved = access.movedFolders.find(*target);
    if (moved != access.movedFolders.end())
      target = moved->second;
  }

  ProcessingMode mode = settings->processingMode;
  std::shared_ptr<VelmarqService> service;
  try {
    service = dependencies_.serviceFactory->createService(mode, fromStd(settings->agentUrl), token);
  } catch (const std::exception& error) {
    failures.append(errorText(error));
    mode = ProcessingMode::local;
    service = dependencies_.serviceFactory->createService(mode, fromStd(settings->agentUrl), token);
  }

  const WorkspaceSettings& workspace =
      mode == ProcessingMode::local ? settings->localWorkspace : settings->remoteWorkspace;
  processingMode_ = mode;
  localWorkspace_ = settings->localWorkspace;
  remoteWorkspace_ = settings->remoteWorkspace;
  agentUrl_ = fromStd(settings->agentUrl);
  agentToken_ = token;
  targetDateFolderFormat_ = settings->targetDateFolderFormat;
  service_ = std::move(service);
  sources_ = workspace.sources;
  targetPath_ = workspace.targetPath;
  markChanged();
  // After a partial restore the stores keep the stored value of every part the user does not
  // change (see saveSettings), so the stored mode outlives a local fallback.
  restorePhase_ = failures.isEmpty() ? RestorePhase::applied : RestorePhase::failed;
  if (!failures.isEmpty())
    status_ = QStringLiteral("Saved folders could not be restored: ") +
              failures.join(QStringLiteral("; "));
  notifyChanged();
  if (foldersMoved) {
    userChanges_.localWorkspace = true;
    startSaveSettings();
  }

  co_await reloadForAppliedSettings();
}

QCoro::Task<InventoryPageState::FolderAccessRestore> InventoryPageState::restoreLocalFolderAccess(
    WorkspaceSettings workspace) {
  QPointer<InventoryPageState> self(this);
  // Only folders of this computer have access to restore; remote folders live on the agent.
  std::vector<std::string> folders;
  for (const PhotoSource& source : workspace.sources)
    folders.push_back(source.path);
  if (workspace.targetPath)
    folders.push_back(*workspace.targetPath);
  FolderAccessRestore restore;
  for (const std::string& folder : folders) {
    std::optional<QString> failure;
    QVariant answer;
    QCoro::Task<QVariant> restoring =
        invokeFolderAccess(QStringLiteral("restoreAccess"), fromStd(folder));
    try {
      answer = co_await restoring;
    } catch (const PlatformException& error) {
      failure = error.message();
    } catch (const std::exception& error) {
      failure = errorText(error);
    }
    if (!self)
      co_return restore;
    if (failure)
      restore.failures.append(fromStd(folder) + QStringLiteral(": ") + *failure);
    else if (answer.typeId() == QMetaType::QString && !answer.toString().isEmpty() &&
             answer.toString() != fromStd(folder))
      restore.movedFolders[folder] = toStd(answer.toString());
  }
  co_return restore;
}

// ---- Sources and target ----

QCoro::Task<void> InventoryPageState::addSource() {
  if (!canChangeSettings())
    co_return;
  QPointer<InventoryPageState> self(this);
  const uint64_t mark = changeMark_;
  QCoro::Task<std::optional<QString>> choosing = chooseFolderForUse(
      QStringLiteral("Choose source folder on server"), std::nullopt, QStringLiteral("Add folder"),
      [this](const std::string& path) {
        // A folder that is already a source is ignored without a message.
        return std::any_of(sources_.begin(), sources_.end(),
                           [&path](const PhotoSource& source) { return source.path == path; });
      });
  const std::optional<QString> chosen = co_await choosing;
  if (!self || !chosen || !unchangedSince(mark))
    co_return;
  if (targetPath_ && pathsOverlap(*chosen, fromStd(*targetPath_))) {
    dependencies_.ui->showNotice(
        QStringLiteral("A source folder must not overlap the target folder."));
    co_return;
  }
  PhotoSource source;
  source.path = toStd(*chosen);
  source.deleteEmptyDirectories = true;
  source.organizationMode = velmarq::SourceOrganizationMode::captureDate;
  source.parentFolderDateMode = velmarq::ParentFolderDateMode::keepExisting;
  sources_.push_back(std::move(source));
  sourcesChanged();
  co_await saveSettings();
}

void InventoryPageState::reorderSources(int oldIndex, int newIndex) {
  if (!canChangeSettings())
    return;
  const int count = static_cast<int>(sources_.size());
  if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex > count)
    return;
  if (newIndex > oldIndex)
    newIndex -= 1;
  PhotoSource moved = sources_[oldIndex];
  sources_.erase(sources_.begin() + oldIndex);
  sources_.insert(sources_.begin() + newIndex, std::move(moved));
  sourcesChanged();
  startSaveSettings();
}

void InventoryPageState::setOrganizationMode(int index,
                                             std::optional<velmarq::SourceOrganizationMode> mode) {
  if (mode && canChangeSourceAt(index))
    replaceSource(index, sources_[index].copyWith(std::nullopt, mode));
}

void InventoryPageState::setParentFolderDateMode(
    int index, std::optional<velmarq::ParentFolderDateMode> mode) {
  if (mode && canChangeSourceAt(index))
    replaceSource(index, sources_[index].copyWith(std::nullopt, std::nullopt, mode));
}

void InventoryPageState::setDeleteEmptyDirectories(int index,
                                                   std::optional<bool> deleteEmptyDirectories) {
  if (deleteEmptyDirectories && canChangeSourceAt(index))
    replaceSource(index, sources_[index].copyWith(deleteEmptyDirectories));
}

QCoro::Task<void> InventoryPageState::removeSource(PhotoSource source) {
  if (!canChangeSettings())
    co_return;
  QPointer<InventoryPageState> self(this);
  const uint64_t mark = changeMark_;
  const std::string path = source.path;

  if (processingMode_ == ProcessingMode::local) {
    // The factory holds the environment; the background steps keep it alive.
    std::shared_ptr<ProcessingServiceFactory> env = dependencies_.serviceFactory;
    bool offerDeletion = false;
    std::function<bool()> emptinessTest = [env, path]() {
      return velmarq::isEffectivelyEmpty(env->env(), path);
    };
    QCoro::Task<bool> testing = runInBackground<bool>(std::move(emptinessTest));
    try {
      offerDeletion = co_await testing;
    } catch (const std::exception&) {
      // A folder that cannot be looked at is simply not offered for deletion.
      offerDeletion = false;
    }
    if (!self || !unchangedSince(mark))
      co_return;
    if (offerDeletion) {
      ++openDialogs_;
      QCoro::Task<bool> asking = dependencies_.ui->offerFolderDeletion(fromStd(path));
      const bool deleteFolder = co_await asking;
      if (!self)
        co_return;
      --openDialogs_;
      if (!unchangedSince(mark))
        co_return;
      if (deleteFolder) {
        std::optional<QString> failure;
        std::function<void()> removal = [env, path]() {
          velmarq::removeMetadataOnlyFolder(env->env(), path);
        };
        QCoro::Task<void> removing = runInBackground<void>(std::move(removal));
        try {
          co_await removing;
        } catch (const std::exception& error) {
          failure = errorText(error);
        }
        if (!self)
          co_return;
        if (failure) {
          dependencies_.ui->showNotice(QStringLiteral("The source folder could not be deleted: ") +
                                       *failure);
          co_return;
        }
        // The folder is gone from the disk: it leaves the list whatever began meanwhile, once
        // no request runs that could act on it.
        if (busy_)
          co_return;
      }
    }
  }

  removeSourcesWithPath(path);
  sourcesChanged();
  co_await saveSettings();
}

QCoro::Task<void> InventoryPageState::chooseTarget() {
  if (!canChangeSettings())
    co_return;
  QPointer<InventoryPageState> self(this);
  const uint64_t mark = changeMark_;
  QCoro::Task<std::optional<QString>> choosing = chooseFolderForUse(
      QStringLiteral("Choose target folder on server"), targetPath(),
      QStringLiteral("Choose target folder"), [](const std::string&) { return false; });
  const std::optional<QString> chosen = co_await choosing;
  if (!self || !chosen || !unchangedSince(mark))
    co_return;
  for (const PhotoSource& source : sources_) {
    if (pathsOverlap(fromStd(source.path), *chosen)) {
      dependencies_.ui->showNotice(
          QStringLiteral("The target folder must not overlap a source folder."));
      co_return;
    }
  }
  targetPath_ = toStd(*chosen);
  markChanged();
  clearPlanAndResults();
  targetIndexInfo_.reset();
  markActiveWorkspaceChanged();
  notifyChanged();
  co_await saveSettings();
  if (!self)
    co_return;
  co_await loadTargetIndexInfo();
}

// ---- Scan, plan and move ----

QCoro::Task<void> InventoryPageState::moveToTarget() {
  if (busy_)
    co_return;
  if (sources_.empty()) {
    dependencies_.ui->showNotice(QStringLiteral("Add at least one source folder first."));
    co_return;
  }
  if (!targetPath_) {
    dependencies_.ui->showNotice(QStringLiteral("Choose a target folder first."));
    co_return;
  }
  QPointer<InventoryPageState> self(this);

  if (!plan_) {
    std::shared_ptr<VelmarqService> service = service_;
    beginRequest({.stop = true, .cancel = true});
    status_ = service->isRemote() ? QStringLiteral("Starting scan on the remote agent…")
                                  : QStringLiteral("Reading files and calculating SHA-256 hashes…");
    progress_.reset();
    scanResult_.reset();
    notifyChanged();

    const std::vector<PhotoSource> sources = sources_;
    const std::string target = *targetPath_;
    std::optional<PreparedPlan> plan;
    std::optional<QString> cancelledStatus;
    std::optional<QString> failure;
    try {
      QCoro::Task<PreparedPlan> planning =
          service->scanAndPlan(sources, target, targetDateFolderFormat_, progressCallback());
      plan = co_await planning;
    } catch (const velmarq::TargetCheckCancelled&) {
      cancelledStatus = QStringLiteral("Target library check cancelled. No files were moved.");
    } catch (const AgentJobCancelled&) {
      cancelledStatus = QStringLiteral("Remote scan cancelled. No files were moved.");
    } catch (const std::exception& error) {
      failure = QStringLiteral("Scan and plan failed: ") + errorText(error);
    }
    if (!self)
      co_return;
    const bool planned = plan.has_value();
    if (planned) {
      scanResult_ = plan->scanResult;
      targetIndexInfo_ = plan->targetIndexInfo;
      status_ =
          QStringLiteral("Scan complete: ") + planCountsText(plan->moves) + QStringLiteral(".");
      plan_ = std::move(plan);
    } else if (cancelledStatus) {
      plan_.reset();
      status_ = cancelledStatus;
    } else {
      status_ = failure;
      dependencies_.ui->showNotice(*failure);
    }
    endRequest();
    notifyChanged();
    if (!planned)
      co_return;
  }

  if (moves().empty()) {
    status_ = QStringLiteral("No supported media files were found.");
    notifyChanged();
    dependencies_.ui->showNotice(
        QStringLiteral("No supported media files were found. Check the selected folders and "
                       "permissions."));
    co_return;
  }
  co_await applyPlan();
}

QCoro::Task<void> InventoryPageState::applyPlan() {
  QPointer<InventoryPageState> self(this);
  const size_t moveCount = moves().size();
  const uint64_t mark = changeMark_;
  ++openDialogs_;
  QCoro::Task<bool> confirming =
      dependencies_.ui->confirmPlan(planConfirmationFor(moves(), scanResult_));
  const bool confirmed = co_await confirming;
  if (!self)
    co_return;
  --openDialogs_;
  if (!confirmed || !plan_ || !targetPath_ || !unchangedSince(mark))
    co_return;

  std::shared_ptr<VelmarqService> service = service_;
  const bool remote = service->isRemote();
  beginRequest({});
  status_ = remote ? QStringLiteral("The remote agent is moving files…")
                   : QStringLiteral("Moving files to the target folder…");
  notifyChanged();

  const std::string target = *targetPath_;
  std::optional<velmarq::TargetIndexInfo> info;
  std::optional<QString> failure;
  try {
    // The plan and the sources are copied into the call before it first waits.
    QCoro::Task<void> executing = service->execute(*plan_, sources_, progressCallback());
    co_await executing;
    if (!self)
      co_return;
    QCoro::Task<std::optional<velmarq::TargetIndexInfo>> reading =
        service->getTargetIndexInfo(target);
    info = co_await reading;
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  if (!self)
    co_return;
  if (!failure) {
    clearPlanAndResults();
    targetIndexInfo_ = info;
    status_ =
        QString::number(moveCount) + QStringLiteral(" files moved successfully. Run a new scan.");
  } else {
    status_ = QStringLiteral("Operation stopped: ") + *failure;
    if (remote)
      plan_.reset();
    else
      co_await keepUnfinishedMoves();
    if (!self)
      co_return;
  }
  endRequest();
  notifyChanged();
}

QCoro::Task<void> InventoryPageState::keepUnfinishedMoves() {
  if (!plan_)
    co_return;
  QPointer<InventoryPageState> self(this);
  std::shared_ptr<ProcessingServiceFactory> env = dependencies_.serviceFactory;
  const std::vector<velmarq::MoveAction> planned = plan_->moves;
  std::optional<std::vector<velmarq::MoveAction>> unfinished;
  std::function<std::vector<velmarq::MoveAction>()> check = [env, planned]() {
    return unfinishedMoves(env->env(), planned);
  };
  QCoro::Task<std::vector<velmarq::MoveAction>> checking =
      runInBackground<std::vector<velmarq::MoveAction>>(std::move(check));
  try {
    unfinished = co_await checking;
  } catch (const std::exception&) {
    // Moves that cannot be looked at stay in the plan; the retry reports what stops them.
    unfinished.reset();
  }
  if (!self || !unfinished || !plan_)
    co_return;
  if (unfinished->empty())
    plan_.reset();
  else
    plan_->moves = std::move(*unfinished);
}

// ---- Target check, stop and cancel ----

QCoro::Task<void> InventoryPageState::scanTargetForDuplicates() {
  if (busy_)
    co_return;
  if (!targetPath_) {
    dependencies_.ui->showNotice(QStringLiteral("Choose a target folder first."));
    co_return;
  }
  QPointer<InventoryPageState> self(this);
  const std::string target = *targetPath_;
  std::shared_ptr<VelmarqService> service = service_;
  beginRequest({.cancel = true});
  progress_.reset();
  targetScanResult_.reset();
  status_ = QStringLiteral("Scanning target folder for exact duplicates…");
  notifyChanged();

  std::optional<velmarq::ScanResult> result;
  std::optional<velmarq::TargetIndexInfo> info;
  bool cancelled = false;
  std::optional<QString> failure;
  try {
    QCoro::Task<velmarq::ScanResult> checking = service->scanTarget(target, progressCallback());
    result = co_await checking;
    if (!self)
      co_return;
    QCoro::Task<std::optional<velmarq::TargetIndexInfo>> reading =
        service->getTargetIndexInfo(target);
    info = co_await reading;
  } catch (const velmarq::TargetCheckCancelled&) {
    cancelled = true;
  } catch (const AgentJobCancelled&) {
    cancelled = true;
  } catch (const std::exception& error) {
    failure = QStringLiteral("Target duplicate scan failed: ") + errorText(error);
  }
  if (!self)
    co_return;
  if (cancelled) {
    status_ = QStringLiteral("Target duplicate scan cancelled.");
  } else if (failure) {
    status_ = failure;
    dependencies_.ui->showNotice(*failure);
  } else {
    targetScanResult_ = result;
    targetIndexInfo_ = info;
    status_ = QStringLiteral("Target scan complete: ") +
              QString::number(result->organizedTargetFiles) +
              QStringLiteral(" files organised from _unknown and ") +
              QString::number(result->duplicateGroups.size()) +
              QStringLiteral(" duplicate groups found.");
  }
  endRequest();
  notifyChanged();
}

void InventoryPageState::stopAndReview() {
  if (busy_ && !requestControls_.stop)
    return;
  service_->stopSourceScan();
  stopRequested_ = true;
  status_ = service_->isRemote() ? QStringLiteral("Cancelling the remote scan…")
                                 : QStringLiteral("Stopping after the current file…");
  notifyChanged();
}

void InventoryPageState::cancelTargetCheck() {
  if (busy_ && !requestControls_.cancel)
    return;
  service_->cancelTargetCheck();
  cancelTargetCheckRequested_ = true;
  status_ = QStringLiteral("Cancelling target library check…");
  notifyChanged();
}

// ---- Processing settings and the agent ----

QCoro::Task<void> InventoryPageState::configureProcessing() {
  if (!canChangeSettings())
    co_return;
  QPointer<InventoryPageState> self(this);
  const uint64_t mark = changeMark_;
  AgentConfiguration current;
  current.processingMode = processingMode_;
  current.agentUrl = agentUrl_;
  current.agentToken = agentToken_;
  current.targetDateFolderFormat = targetDateFolderFormat_;
  ++openDialogs_;
  QCoro::Task<std::optional<AgentConfiguration>> dialog =
      dependencies_.ui->showAgentSettings(current);
  const std::optional<AgentConfiguration> configuration = co_await dialog;
  if (!self)
    co_return;
  --openDialogs_;
  if (!configuration || !unchangedSince(mark))
    co_return;

  std::shared_ptr<VelmarqService> service;
  try {
    service = dependencies_.serviceFactory->createService(
        configuration->processingMode, configuration->agentUrl, configuration->agentToken);
  } catch (const std::exception& error) {
    // The dialog tests a remote address before handing it back, so this is not expected.
    status_ = QStringLiteral("Processing settings could not be applied: ") + errorText(error);
    notifyChanged();
    co_return;
  }

  rememberActiveWorkspace();
  const WorkspaceSettings workspace =
      configuration->processingMode == ProcessingMode::local ? localWorkspace_ : remoteWorkspace_;
  processingMode_ = configuration->processingMode;
  agentUrl_ = configuration->agentUrl;
  agentToken_ = configuration->agentToken;
  targetDateFolderFormat_ = configuration->targetDateFolderFormat;
  service_ = std::move(service);
  sources_ = workspace.sources;
  targetPath_ = workspace.targetPath;
  markChanged();
  clearPlanAndResults();
  targetIndexInfo_.reset();
  agentInfo_.reset();
  progress_.reset();
  status_ = processingMode_ == ProcessingMode::local
                ? QStringLiteral("Processing on this computer.")
                : QStringLiteral("Connected processing through the remote agent.");
  // Confirming the dialog as it opened changes nothing that is stored: after a partial restore
  // the stored values stay in place.
  if (configuration->processingMode != current.processingMode ||
      configuration->agentUrl != current.agentUrl ||
      configuration->targetDateFolderFormat != current.targetDateFolderFormat)
    userChanges_.processingSettings = true;
  notifyChanged();

  co_await saveSettings();
  if (!self)
    co_return;

  // A token the user did not change is not written again: when the secure store could not be
  // read, the empty token on screen would delete the stored one.
  if (configuration->agentToken == current.agentToken) {
    co_await reloadForAppliedSettings();
    co_return;
  }
  std::shared_ptr<AgentCredentialStore> credentialStore = dependencies_.agentCredentialStore;
  bool tokenStored = true;
  try {
    QCoro::Task<void> saving = credentialStore->saveToken(configuration->agentToken);
    co_await saving;
  } catch (const std::exception&) {
    tokenStored = false;
  }
  if (!self)
    co_return;
  if (!tokenStored) {
    status_ = tokenNotStoredStatus();
    notifyChanged();
  }

  co_await reloadForAppliedSettings();
}

QCoro::Task<void> InventoryPageState::refreshAgentInfo() {
  if (processingMode_ != ProcessingMode::remote)
    co_return;
  QPointer<InventoryPageState> self(this);
  std::optional<AgentInfo> info;
  try {
    std::unique_ptr<AgentClient> client = agentClient();
    QCoro::Task<AgentInfo> asking = client->getInfo();
    info = co_await asking;
  } catch (const std::exception&) {
    info.reset();
  }
  if (!self || processingMode_ != ProcessingMode::remote)
    co_return;
  agentInfo_ = info;
  notifyChanged();
}

QCoro::Task<void> InventoryPageState::resumeRemoteAgentJob() {
  if (busy_)
    co_return;
  std::shared_ptr<VelmarqService> service = service_;
  JobRecovery* remote = service->jobRecovery();
  if (!remote)
    co_return;
  QPointer<InventoryPageState> self(this);
  const uint64_t mark = changeMark_;

  std::optional<AgentJobSnapshot> job;
  std::optional<QString> failure;
  try {
    QCoro::Task<std::optional<AgentJobSnapshot>> searching =
        remote->findRecoverableJob(targetPath_);
    job = co_await searching;
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  if (!self)
    co_return;
  // While the search ran the screen was idle: a request that began meanwhile, a change of what
  // the job was looked for, or a dialog open now owns the screen, and this resumption ends
  // quietly.
  if (!unchangedSince(mark) || service_ != service || openDialogs_ > 0)
    co_return;
  if (failure) {
    status_ = QStringLiteral("Could not resume the remote agent task: ") + *failure;
    notifyChanged();
    co_return;
  }
  if (!job)
    co_return;

  beginRequest(controlsOfResumedJob(*job));
  progress_ = job->progress;
  status_ = resumedJobStatus(*job);
  notifyChanged();

  try {
    QCoro::Task<AgentJobSnapshot> following = remote->followRecoveredJob(*job, progressCallback());
    const AgentJobSnapshot final = co_await following;
    if (!self)
      co_return;
    if (final.type == kJobTypeScanAndPlan && final.state == kJobStateReady) {
      const std::optional<std::string> target = final.targetPath ? final.targetPath : targetPath_;
      if (!final.scanResult || !target)
        throw velmarq::StateError("The recovered scan has incomplete results.");
      PreparedPlan plan;
      plan.scanResult = *final.scanResult;
      plan.moves = final.plan;
      plan.targetPath = *target;
      plan.targetIndexInfo = targetIndexInfoFromAgent(final);
      plan.agentJobId = final.id;
      plan_ = std::move(plan);
      scanResult_ = final.scanResult;
      targetIndexInfo_ = targetIndexInfoFromAgent(final);
      status_ = QStringLiteral("Remote scan complete: ") + planCountsText(final.plan) +
                QStringLiteral(". Review the results to continue.");
      notifyChanged();
    } else if (final.type == kJobTypeTargetScan) {
      targetScanResult_ = final.scanResult;
      targetIndexInfo_ = targetIndexInfoFromAgent(final);
      status_ = QStringLiteral("The target index refresh completed on the remote agent.");
      notifyChanged();
    } else if (final.state == kJobStateCompleted) {
      std::optional<velmarq::TargetIndexInfo> info;
      if (targetPath_) {
        QCoro::Task<std::optional<velmarq::TargetIndexInfo>> reading =
            service->getTargetIndexInfo(*targetPath_);
        info = co_await reading;
        if (!self)
          co_return;
      }
      clearPlanAndResults();
      targetIndexInfo_ = info;
      status_ = QString::number(final.plan.size()) +
                QStringLiteral(" files were moved successfully while the app was closed.");
      notifyChanged();
    }
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  if (!self)
    co_return;
  if (failure)
    status_ = QStringLiteral("Could not resume the remote agent task: ") + *failure;
  endRequest();
  notifyChanged();
}

}  // namespace tavrine
