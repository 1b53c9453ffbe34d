#ifndef TAVRINE_SCREEN_INVENTORY_PAGE_STATE_H_
#define TAVRINE_SCREEN_INVENTORY_PAGE_STATE_H_

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavrine/agent/agent_client.h"
#include "tavrine/agent/agent_records.h"
#include "tavrine/dialogs/agent_configuration.h"
#include "tavrine/platform/method_channel.h"
#include "tavrine/platform/platform_services.h"
#include "tavrine/services/prepared_plan.h"
#include "tavrine/services/processing_service_factory.h"
#include "tavrine/services/velmarq_service.h"
#include "tavrine/stores/agent_credential_store.h"
#include "tavrine/stores/app_settings.h"
#include "tavrine/stores/settings_store.h"
#include "velmarq/base/models.h"
#include "velmarq/env/env.h"
#include "velmarq/text/date_time.h"

namespace tavrine {

// What the plan confirmation dialog ("Scan summary") shows, worked out once when it opens.
struct PlanConfirmation {
  std::vector<velmarq::MoveAction> allMoves;
  // The moves whose isDuplicate is false / true, each in plan order.
  std::vector<velmarq::MoveAction> newMoves;
  std::vector<velmarq::MoveAction> duplicateMoves;
  // Sums of sizeBytes over newMoves / duplicateMoves (0 when there are none).
  int64_t newBytes = 0;
  int64_t duplicateBytes = 0;
  // The plan rests on a stopped scan: the dialog shows the partial-scan warning.
  bool partialScan = false;

  bool operator==(const PlanConfirmation&) const = default;
};

// The modal dialogs and transient notices the screen state asks for. The widget page
// implements it; tests answer it. Every dialog is modal over the screen.
//
// Thread: UI thread. The state never calls it after the state has gone away.
class InventoryPageUi {
 public:
  InventoryPageUi() = default;
  InventoryPageUi(const InventoryPageUi&) = delete;
  InventoryPageUi& operator=(const InventoryPageUi&) = delete;
  virtual ~InventoryPageUi() = default;

  // The plan confirmation dialog "Scan summary". True only for "Move files"; false for
  // "Cancel" and for a dialog dismissed without an answer.
  virtual QCoro::Task<bool> confirmPlan(PlanConfirmation confirmation) = 0;

  // The dialog "Remove empty source folder?" (a tap beside it does not close it) for the folder
  // at `folderPath`. True only for "Delete folder from disk".
  virtual QCoro::Task<bool> offerFolderDeletion(QString folderPath) = 0;

  // The processing settings dialog (showAgentSettingsDialog) opened with `current`; none when
  // it was closed without saving.
  virtual QCoro::Task<std::optional<AgentConfiguration>> showAgentSettings(
      AgentConfiguration current) = 0;

  // The remote folder browser (showRemoteDirectoryPicker), which owns `client` from now on.
  // The chosen folder, or none when it was closed without one. May throw.
  virtual QCoro::Task<std::optional<QString>> pickRemoteDirectory(
      std::unique_ptr<AgentClient> client, QString title, std::optional<QString> initialPath) = 0;

  // A transient plain-text notice, shown for 4 seconds.
  virtual void showNotice(QString text) = 0;
};

// Everything the screen state takes from the outside world. Borrowed pointers must outlive the
// state.
struct InventoryPageDependencies {
  // Where the settings and the agent's token are loaded from and stored to. Required.
  std::shared_ptr<SettingsStore> settingsStore;
  std::shared_ptr<AgentCredentialStore> agentCredentialStore;
  // Makes every processing service and agent client, and holds the environment every file
  // access of the screen goes through. Required.
  std::shared_ptr<ProcessingServiceFactory> serviceFactory;
  // The folder-access channel ("saveAccess", "restoreAccess"). Borrowed; when none, every call
  // fails as a channel without a handler does.
  MethodChannel* folderAccessChannel = nullptr;
  // The system's folder chooser. Borrowed; when none, choosing a local folder fails.
  FolderChooser* folderChooser = nullptr;
  // The installed program's version. Borrowed; when none, the version reads "unknown".
  PackageInfoProvider* packageInfo = nullptr;
  // The dialogs and notices. Borrowed; required.
  InventoryPageUi* ui = nullptr;
};

// The state of the main screen and its only controller: the sources and the target folder of
// the current processing mode, the prepared plan and the results, the status line and the
// progress of the running request, and the processing settings. It holds no widget; the widgets
// draw from the read-only accessors below after every changed() and call the handlers.
//
// Requests (moveToTarget, scanTargetForDuplicates, a resumed agent job) follow one pattern: one
// state update sets busy() and the opening status, the guarded steps run, and busy() is cleared
// at the end. While busy() only the stop and cancel controls act. Every asynchronous step first
// checks, after each wait, that the state still exists, and ends quietly when it does not.
//
// The UI thread never waits for file or network work: the services, the stores and the folder
// tests run asynchronously (file work on a background thread).
//
// Handlers that return a task may be called and the task dropped: the work runs on by itself.
//
// Thread: create, use and destroy on the UI thread.
class InventoryPageState : public QObject {
  Q_OBJECT

 public:
  // Where the restore of the stored settings at start-up stands.
  enum class RestorePhase {
    pending,  // not applied yet: the controls that change settings are held disabled
    applied,  // the stored settings are on screen
    failed,   // some or all of the stored settings could not be restored; later stores keep
              // what the user did not change
  };

  // The controls a request offers while it runs: a source scan offers the stop control, a target
  // check the cancel control; a move offers neither.
  struct RequestControls {
    bool stop = false;
    bool cancel = false;
  };

  // The state with its initial values: local mode with a local service, no sources, no target,
  // version text "…". Nothing is loaded until initState().
  explicit InventoryPageState(InventoryPageDependencies dependencies, QObject* parent = nullptr);
  ~InventoryPageState() override;

  // The production dependencies: the stores over the platform's preferences and secure stores
  // (QSettings and the keychain when none is registered), services whose index caches live in
  // the platform's application support folder, the platform's folder chooser and package
  // information, `folderAccessChannel` and `ui`.
  static InventoryPageDependencies productionDependencies(PlatformServices& platform,
                                                          MethodChannel& folderAccessChannel,
                                                          InventoryPageUi& ui);

  // ---- What the widgets draw (read-only) ----

  // The sources of the current mode in processing (priority) order.
  const std::vector<velmarq::PhotoSource>& sources() const { return sources_; }
  // The target folder of the current mode, or none.
  std::optional<QString> targetPath() const;
  // The prepared plan a confirmation would execute, its moves (empty without a plan) and the
  // source scan it rests on.
  const std::optional<PreparedPlan>& plan() const { return plan_; }
  const std::vector<velmarq::MoveAction>& moves() const;
  const std::optional<velmarq::ScanResult>& scanResult() const { return scanResult_; }
  // The result of the last "Refresh target index".
  const std::optional<velmarq::ScanResult>& targetScanResult() const { return targetScanResult_; }
  // The index summary of the target folder, or none.
  const std::optional<velmarq::TargetIndexInfo>& targetIndexInfo() const {
    return targetIndexInfo_;
  }
  // "Target index last updated: <formatIndexDate> · <n> indexed files", or
  // "Target index last updated: not available".
  QString targetIndexLine() const;

  // A request runs.
  bool busy() const { return busy_; }
  // The status line; none shows none.
  const std::optional<QString>& status() const { return status_; }
  // The latest progress report of the running request.
  const std::optional<velmarq::OperationProgress>& progress() const { return progress_; }
  // The text under the progress bar: the phase with "<n> found" or "<n> of <total>", else the
  // status, else "Working…".
  QString progressLabel() const;
  // The bar's fraction in 0.0..1.0; none for an indeterminate bar.
  std::optional<double> progressValue() const;
  // The display name of the progress report's current file, when it has one.
  std::optional<QString> progressFileName() const;

  // The stop control: shown while a request that scans sources runs, in the phase "Hashing
  // source files"; labelled
  // "Stop and review scanned files", or "Stopping…" and disabled once pressed.
  bool stopRequested() const { return stopRequested_; }
  bool stopControlVisible() const;
  bool stopControlEnabled() const { return !stopRequested_; }
  QString stopControlLabel() const;
  // The cancel control: shown while a request that checks the target runs, in "Discovering
  // target files", "Organising unknown target files" or "Checking target library"; labelled
  // "Cancel target check", or
  // "Cancelling…" and disabled once pressed.
  bool cancelTargetCheckRequested() const { return cancelTargetCheckRequested_; }
  bool cancelControlVisible() const;
  bool cancelControlEnabled() const { return !cancelTargetCheckRequested_; }
  QString cancelControlLabel() const;

  // The controls that change sources, the target or the settings ("Add source folder", drag
  // handles, the source options, remove, "Choose target folder", processing settings): enabled
  // when not busy and the restore has applied or failed.
  bool canChangeSettings() const;
  // "Refresh target index" and "Move to target folder": enabled when not busy.
  bool canStartWork() const { return !busy_; }
  RestorePhase restorePhase() const { return restorePhase_; }

  // The processing settings in use.
  ProcessingMode processingMode() const { return processingMode_; }
  const QString& agentUrl() const { return agentUrl_; }
  const QString& agentToken() const { return agentToken_; }
  velmarq::TargetDateFolderFormat targetDateFolderFormat() const { return targetDateFolderFormat_; }
  // The remembered workspaces of both modes (the current mode's is brought up to date at each
  // store).
  const WorkspaceSettings& localWorkspace() const { return localWorkspace_; }
  const WorkspaceSettings& remoteWorkspace() const { return remoteWorkspace_; }
  // The service in use works through the agent (the app bar's processing chip).
  bool isRemoteService() const;
  // What the agent reported about itself; none shows "Agent not connected".
  const std::optional<AgentInfo>& agentInfo() const { return agentInfo_; }
  // The version text after "App ": "…" until read, "1.4.0+27", "1.4.0" or "unknown".
  const QString& appVersion() const { return appVersion_; }

  // "2024-03-05 09:07": `value` in local time, minutes precision.
  static QString formatIndexDate(const velmarq::DateTime& value);
  // True when the two paths are equal after normalisation or one lies inside the other, by
  // whole path components, case-sensitive (POSIX rules, for both modes on this host).
  static bool pathsOverlap(const QString& first, const QString& second);
  // The last path component (a trailing separator ignored).
  QString displayBasename(const QString& path) const;

  // ---- Handlers ----

  // Starts loadAppVersion() and restoreSettings() and waits for neither. Call once.
  void initState();
  // Reads the package information into appVersion(). Never fails.
  QCoro::Task<void> loadAppVersion();
  // Restores the stored settings (folder access, service, sources, target), then reads the
  // index summary, the agent information and a running agent job. Never fails: failures go to
  // the status line.
  QCoro::Task<void> restoreSettings();

  // "Add source folder": the chooser (local) or the remote folder browser (remote).
  QCoro::Task<void> addSource();
  // A drop of the source list: `newIndex` counted before the item is taken out. Ignored while
  // busy.
  void reorderSources(int oldIndex, int newIndex);
  // The option controls of the source card at `index`; none changes nothing.
  void setOrganizationMode(int index, std::optional<velmarq::SourceOrganizationMode> mode);
  void setParentFolderDateMode(int index, std::optional<velmarq::ParentFolderDateMode> mode);
  void setDeleteEmptyDirectories(int index, std::optional<bool> deleteEmptyDirectories);
  // The remove button of a card: removes every source with that path; in local mode offers to
  // delete a folder that holds only system metadata.
  QCoro::Task<void> removeSource(velmarq::PhotoSource source);
  // "Choose target folder".
  QCoro::Task<void> chooseTarget();

  // "Move to target folder": scans and plans when there is no plan, then asks for confirmation
  // and executes.
  QCoro::Task<void> moveToTarget();
  // "Refresh target index".
  QCoro::Task<void> scanTargetForDuplicates();
  // The stop and cancel controls; return at once. Each does nothing while a request runs that
  // does not offer its control.
  void stopAndReview();
  void cancelTargetCheck();

  // The processing settings button: opens the dialog and applies what it gives.
  QCoro::Task<void> configureProcessing();
  // Reads the agent's description (remote mode only). Never fails.
  QCoro::Task<void> refreshAgentInfo();
  // Reattaches to an unfinished agent job of the target (remote mode, not busy). Never fails.
  // The screen stays idle while it looks for a job; a search that ends after another request
  // began or the sources, the target or the processing settings changed, or while one of the
  // screen's dialogs is open, ends quietly without taking the job over.
  QCoro::Task<void> resumeRemoteAgentJob();

 Q_SIGNALS:
  // After every state update; the widgets redraw from the accessors.
  void changed();

 private:
  // Lets one store of the settings run at a time, in the order asked for, so that a store that
  // finishes late never writes older settings over newer ones. Shared with the running stores,
  // which may outlive the state.
  struct SettingsSaveTurns {
    bool taken = false;
    std::deque<std::coroutine_handle<>> waiting;
  };
  // Awaits the turn of a store; hands it on with passSaveTurn().
  class SaveTurn {
   public:
    explicit SaveTurn(SettingsSaveTurns& turns) : turns_(turns) {}
    bool await_ready() noexcept;
    void await_suspend(std::coroutine_handle<> waiting) { turns_.waiting.push_back(waiting); }
    void await_resume() const noexcept {}

   private:
    SettingsSaveTurns& turns_;
  };
  static void passSaveTurn(const std::shared_ptr<SettingsSaveTurns>& turns);

  // What the user changed since the start: after a failed restore, a store keeps the stored
  // value of every part the user did not change.
  struct UserChanges {
    bool processingSettings = false;  // mode, agent address, date folder format
    bool localWorkspace = false;
    bool remoteWorkspace = false;
  };

  // Signals one state update.
  void notifyChanged();
  // Starts a request that offers `controls`: refused (false) while another runs, else busy() is
  // set and the flags of the offered controls start over. endRequest() clears busy().
  bool beginRequest(RequestControls controls);
  void endRequest();
  // What requests act on (the sources, the target, the processing settings) was changed, by
  // the user or by a request that began.
  void markChanged() { ++changeMark_; }
  // No request runs and nothing requests act on changed since `mark` was taken: an operation
  // that waited may now apply what it was asked for.
  bool unchangedSince(uint64_t mark) const { return !busy_ && changeMark_ == mark; }
  // The progress receiver handed to every long operation; drops reports once the state is gone.
  velmarq::ProgressCallback progressCallback();
  void updateProgress(const velmarq::OperationProgress& progress);

  QCoro::Task<void> applyPlan();
  // After a local execution stopped part-way: the kept plan holds only the moves not done yet,
  // and none when every move is done.
  QCoro::Task<void> keepUnfinishedMoves();

  // Stores the settings; failures go to the status line. Never throws.
  QCoro::Task<void> saveSettings();
  // Starts saveSettings() without waiting for it.
  void startSaveSettings();
  // Copies the sources and target into the current mode's workspace slot.
  void rememberActiveWorkspace();
  AppSettings settingsFromState() const;
  // Reads the index summary of the current target; drops an answer for an earlier target.
  QCoro::Task<void> loadTargetIndexInfo();
  // "saveAccess" / "restoreAccess" on the folder-access channel: the answer's value (for
  // "restoreAccess", the folder's new path when it was found again under another name); throws
  // the channel's error.
  QCoro::Task<QVariant> invokeFolderAccess(QString method, QString path);
  // A new client for the current agent address and token; throws the address error.
  std::unique_ptr<AgentClient> agentClient() const;
  // The remote folder browser (remote mode) or the platform's folder chooser (local mode);
  // none when closed without a folder. Throws when neither can be opened.
  QCoro::Task<std::optional<QString>> chooseFolder(QString remoteTitle,
                                                   std::optional<QString> remoteInitialPath,
                                                   QString localConfirmLabel);
  // The folder choice of "Add source folder" and "Choose target folder", one failure scope:
  // chooseFolder(), then, unless `ignored` holds for the chosen path, "saveAccess" in local
  // mode. The chosen folder; none when none was chosen, it was ignored, the state went away or
  // the choice failed (then the notice "The folder picker could not be opened: " and the
  // error's text is shown).
  QCoro::Task<std::optional<QString>> chooseFolderForUse(
      QString remoteTitle, std::optional<QString> remoteInitialPath, QString localConfirmLabel,
      std::function<bool(const std::string& path)> ignored);
  // What "restoreAccess" gave for the local folders.
  struct FolderAccessRestore {
    // "<folder>: <failure>" for each folder whose access could not be restored.
    QStringList failures;
    // The new path of each folder that was found again under another name.
    std::map<std::string, std::string> movedFolders;
  };
  // "restoreAccess" of every local folder of `workspace`, each tried whatever the others gave.
  QCoro::Task<FolderAccessRestore> restoreLocalFolderAccess(WorkspaceSettings workspace);
  // After the settings were restored or applied: the index summary, then the agent's
  // information, then a resumed agent job, each finished before the next.
  QCoro::Task<void> reloadForAppliedSettings();

  // Drops the plan and the source scan (a change of the sources or their options).
  void clearPlanAndScanResult();
  // Drops the plan and both scan results.
  void clearPlanAndResults();
  // One state update after the sources or their options changed: drops the plan and the source
  // scan.
  void sourcesChanged();
  // Whether the option controls of the source at `index` may change it now.
  bool canChangeSourceAt(int index) const;
  // Puts `changed` at `index` and starts storing the settings.
  void replaceSource(int index, velmarq::PhotoSource changed);
  void markActiveWorkspaceChanged();
  void removeSourcesWithPath(const std::string& path);

  InventoryPageDependencies dependencies_;

  std::shared_ptr<VelmarqService> service_;
  std::vector<velmarq::PhotoSource> sources_;
  std::optional<PreparedPlan> plan_;
  std::optional<velmarq::ScanResult> scanResult_;
  std::optional<velmarq::ScanResult> targetScanResult_;
  std::optional<velmarq::TargetIndexInfo> targetIndexInfo_;
  std::optional<std::string> targetPath_;
  bool busy_ = false;
  RequestControls requestControls_;
  std::optional<QString> status_;
  std::optional<velmarq::OperationProgress> progress_;
  bool stopRequested_ = false;
  bool cancelTargetCheckRequested_ = false;
  ProcessingMode processingMode_ = ProcessingMode::local;
  WorkspaceSettings localWorkspace_;
  WorkspaceSettings remoteWorkspace_;
  QString agentUrl_;
  QString agentToken_;
  std::optional<AgentInfo> agentInfo_;
  QString appVersion_;
  velmarq::TargetDateFolderFormat targetDateFolderFormat_ =
      velmarq::TargetDateFolderFormat::yearMonthDay;
  RestorePhase restorePhase_ = RestorePhase::pending;
  bool started_ = false;
  UserChanges userChanges_;
  std::shared_ptr<SettingsSaveTurns> saveTurns_ = std::make_shared<SettingsSaveTurns>();
  // Counts the changes of what requests act on (see markChanged).
  uint64_t changeMark_ = 0;
  // How many of the screen's dialogs and folder choosers are open.
  int openDialogs_ = 0;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_INVENTORY_PAGE_STATE_H_
