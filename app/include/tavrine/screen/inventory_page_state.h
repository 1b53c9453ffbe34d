#ifndef TAVRINE_SCREEN_INVENTORY_PAGE_STATE_H_
#define TAVRINE_SCREEN_INVENTORY_PAGE_STATE_H_

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tavrine/agent/agent_records.h"
#include "tavrine/screen/agent_job_recovery.h"
#include "tavrine/screen/inventory_page_dependencies.h"
#include "tavrine/screen/screen_requests.h"
#include "tavrine/screen/screen_settings.h"
#include "tavrine/screen/screen_texts.h"
#include "tavrine/screen/sources_and_target.h"
#include "tavrine/services/prepared_plan.h"
#include "tavrine/stores/app_settings.h"
#include "velmarq/base/models.h"
#include "velmarq/text/date_time.h"

namespace tavrine {

// The state of the main screen, which the widgets draw from and call: a thin composition of four
// parts, each a QObject of its own with its own changed():
// - ScreenSettings: the processing settings, both workspaces, the restore and the stores;
// - SourcesAndTarget: the source list and the target folder of the current mode;
// - ScreenRequests: busy, status, progress, stop and cancel, the plan and the results, and the
//   requests (move, target check), with the busy rule written once;
// - AgentJobRecovery: the agent's information and the job found again at start-up.
// This class wires them, forwards the widgets' reads and calls, and sends changed() after every
// change of any part. It holds no widget.
//
// The UI thread never waits for file or network work: the services, the stores and the folder
// tests run asynchronously (file work on a background thread). Handlers that return a task may
// be called and the task dropped: the work runs on by itself.
//
// Thread: create, use and destroy on the UI thread.
class InventoryPageState : public QObject {
  Q_OBJECT

 public:
  using RestorePhase = ScreenSettings::RestorePhase;

  // The state with its initial values: local mode with a local service, no sources, no target,
  // version text "…". Nothing is loaded until initState().
  explicit InventoryPageState(InventoryPageDependencies dependencies, QObject* parent = nullptr);
  ~InventoryPageState() override;

  // The production dependencies (see productionInventoryPageDependencies).
  static InventoryPageDependencies productionDependencies(PlatformServices& platform,
                                                          MethodChannel& folderAccessChannel,
                                                          InventoryPageUi& ui);

  // ---- What the widgets draw (read-only) ----

  // The sources of the current mode in processing (priority) order.
  const std::vector<velmarq::PhotoSource>& sources() const { return folders_->sources(); }
  // The target folder of the current mode, or none.
  std::optional<QString> targetPath() const;
  // The prepared plan a confirmation would execute, its moves (empty without a plan) and the
  // source scan it rests on.
  const std::optional<PreparedPlan>& plan() const { return requests_->plan(); }
  const std::vector<velmarq::MoveAction>& moves() const { return requests_->moves(); }
  const velmarq::ScanResult* scanResult() const { return requests_->scanResult(); }
  // The result of the last "Refresh target index".
  const std::optional<velmarq::ScanResult>& targetScanResult() const {
    return requests_->targetScanResult();
  }
  // The index summary of the target folder, or none.
  const std::optional<velmarq::TargetIndexInfo>& targetIndexInfo() const {
    return requests_->targetIndexInfo();
  }
  // "Target index last updated: <formatIndexDate> · <n> indexed files", or
  // "Target index last updated: not available".
  QString targetIndexLine() const { return tavrine::targetIndexLine(targetIndexInfo()); }

  // A request runs.
  bool busy() const { return requests_->busy(); }
  // The status line; none shows none.
  const std::optional<QString>& status() const { return requests_->status(); }
  // The latest progress report of the running request.
  const std::optional<velmarq::OperationProgress>& progress() const {
    return requests_->progress();
  }
  // The text under the progress bar: the phase with "<n> found" or "<n> of <total>", else the
  // status, else "Working…".
  QString progressLabel() const { return tavrine::progressLabel(progress(), status()); }
  // The bar's fraction in 0.0..1.0; none for an indeterminate bar.
  std::optional<double> progressValue() const { return tavrine::progressValue(progress()); }
  // The display name of the progress report's current file, when it has one.
  std::optional<QString> progressFileName() const;

  // The stop control: shown while a request that scans sources runs, in the phase "Hashing
  // source files"; labelled "Stop and review scanned files", or "Stopping…" and disabled once
  // pressed.
  bool stopRequested() const { return requests_->stopRequested(); }
  bool stopControlVisible() const { return requests_->stopControlVisible(); }
  bool stopControlEnabled() const { return !stopRequested(); }
  QString stopControlLabel() const { return tavrine::stopControlLabel(stopRequested()); }
  // The cancel control: shown while a request that checks the target runs, in "Discovering
  // target files", "Organising unknown target files" or "Checking target library"; labelled
  // "Cancel target check", or "Cancelling…" and disabled once pressed.
  bool cancelTargetCheckRequested() const { return requests_->cancelRequested(); }
  bool cancelControlVisible() const { return requests_->cancelControlVisible(); }
  bool cancelControlEnabled() const { return !cancelTargetCheckRequested(); }
  QString cancelControlLabel() const {
    return tavrine::cancelControlLabel(cancelTargetCheckRequested());
  }

  // The controls that change sources, the target or the settings ("Add source folder", drag
  // handles, the source options, remove, "Choose target folder", processing settings): enabled
  // when not busy and the restore has applied or failed.
  bool canChangeSettings() const { return settings_->canChange(); }
  // "Refresh target index" and "Move to target folder": enabled when not busy.
  bool canStartWork() const { return !busy(); }
  RestorePhase restorePhase() const { return settings_->restorePhase(); }

  // The processing settings in use.
  ProcessingMode processingMode() const { return settings_->processingMode(); }
  const QString& agentUrl() const { return settings_->agentUrl(); }
  const QString& agentToken() const { return settings_->agentToken(); }
  velmarq::TargetDateFolderFormat targetDateFolderFormat() const {
    return settings_->targetDateFolderFormat();
  }
  // The remembered workspaces of both modes (the current mode's is brought up to date at each
  // store).
  const WorkspaceSettings& localWorkspace() const { return settings_->localWorkspace(); }
  const WorkspaceSettings& remoteWorkspace() const { return settings_->remoteWorkspace(); }
  // The service in use works through the agent (the app bar's processing chip).
  bool isRemoteService() const { return settings_->service()->isRemote(); }
  // What the agent reported about itself; none shows "Agent not connected".
  const std::optional<AgentInfo>& agentInfo() const { return recovery_->agentInfo(); }
  // The version text after "App ": "…" until read, "1.4.0+27", "1.4.0" or "unknown".
  const QString& appVersion() const { return appVersion_; }

  // "2024-03-05 09:07": `value` in local time, minutes precision.
  static QString formatIndexDate(const velmarq::DateTime& value) {
    return tavrine::formatIndexDate(value);
  }
  // True when the two paths are equal after normalisation or one lies inside the other, by
  // whole path components, case-sensitive (POSIX rules, for both modes on this host).
  static bool pathsOverlap(const QString& first, const QString& second) {
    return tavrine::pathsOverlap(first, second);
  }
  // The last path component (a trailing separator ignored).
  QString displayBasename(const QString& path) const { return tavrine::displayBasename(path); }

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
  QCoro::Task<void> addSource() { return folders_->addSource(); }
  // A drop of the source list: `newIndex` counted before the item is taken out. Ignored while
  // busy.
  void reorderSources(int oldIndex, int newIndex) { folders_->reorderSources(oldIndex, newIndex); }
  // The option controls of the source card at `index`; none changes nothing.
  void setOrganizationMode(int index, std::optional<velmarq::SourceOrganizationMode> mode) {
    folders_->setOrganizationMode(index, mode);
  }
  void setParentFolderDateMode(int index, std::optional<velmarq::ParentFolderDateMode> mode) {
    folders_->setParentFolderDateMode(index, mode);
  }
  void setDeleteEmptyDirectories(int index, std::optional<bool> deleteEmptyDirectories) {
    folders_->setDeleteEmptyDirectories(index, deleteEmptyDirectories);
  }
  // The remove button of a card: removes every source with that path; in local mode offers to
  // delete a folder that holds only system metadata.
  QCoro::Task<void> removeSource(velmarq::PhotoSource source) {
    return folders_->removeSource(std::move(source));
  }
  // "Choose target folder".
  QCoro::Task<void> chooseTarget() { return folders_->chooseTarget(); }

  // "Move to target folder": scans and plans when there is no plan, then asks for confirmation
  // and executes.
  QCoro::Task<void> moveToTarget() { return requests_->moveToTarget(); }
  // "Refresh target index".
  QCoro::Task<void> scanTargetForDuplicates() { return requests_->scanTargetForDuplicates(); }
  // The stop and cancel controls; return at once. Each does nothing unless its control is shown
  // (a press that arrives after the control was hidden is late).
  void stopAndReview() { requests_->stopAndReview(); }
  void cancelTargetCheck() { requests_->cancelTargetCheck(); }

  // The processing settings button: opens the dialog and applies what it gives.
  QCoro::Task<void> configureProcessing();
  // Reads the agent's description (remote mode only). Never fails.
  QCoro::Task<void> refreshAgentInfo() { return recovery_->refreshAgentInfo(); }
  // Reattaches to an unfinished agent job of the target (remote mode, not busy). Never fails.
  // The screen stays idle while it looks for a job; a search that ends after another request
  // began or the sources, the target or the processing settings changed, or while one of the
  // screen's dialogs is open, ends quietly without taking the job over.
  QCoro::Task<void> resumeRemoteAgentJob() { return recovery_->resumeJob(); }

 Q_SIGNALS:
  // After every state update; the widgets redraw from the accessors.
  void changed();

 private:
  // After the settings were restored or applied: the index summary, then the agent's
  // information, then a resumed agent job, each finished before the next.
  QCoro::Task<void> reloadForAppliedSettings();
  void notifyChanged() { Q_EMIT changed(); }

  InventoryPageDependencies dependencies_;
  // Destroyed in reverse order: the parts that borrow the requests and the settings go first.
  std::unique_ptr<ScreenRequests> requests_;
  std::unique_ptr<ScreenSettings> settings_;
  std::unique_ptr<SourcesAndTarget> folders_;
  std::unique_ptr<AgentJobRecovery> recovery_;
  QString appVersion_;
  bool started_ = false;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_INVENTORY_PAGE_STATE_H_
