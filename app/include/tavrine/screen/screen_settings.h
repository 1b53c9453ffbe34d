#ifndef TAVRINE_SCREEN_SCREEN_SETTINGS_H_
#define TAVRINE_SCREEN_SCREEN_SETTINGS_H_

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "tavrine/agent/agent_client.h"
#include "tavrine/screen/inventory_page_dependencies.h"
#include "tavrine/screen/screen_requests.h"
#include "tavrine/screen/settings_writer.h"
#include "tavrine/services/velmarq_service.h"
#include "tavrine/stores/app_settings.h"

namespace tavrine {

// The screen's settings: the processing mode with its service, the agent's address and token,
// the date folder format and the workspaces of both modes; their restore at start-up (read by
// restoreStoredSettings()), their stores (SettingsWriter) and the processing settings dialog.
//
// A restore that fails in part restores every setting it can; later stores then keep the stored
// value of every part the user did not change, so that an unplugged drive or an unusable agent
// address never costs the user the other settings.
//
// Thread: UI thread. Every asynchronous step checks after each wait that this object still
// exists and ends quietly when it does not.
class ScreenSettings : public QObject {
  Q_OBJECT

 public:
  enum class RestorePhase {
    pending,  // not applied yet: the controls that change settings are held disabled
    applied,  // the stored settings are on screen
    failed,   // some or all of the stored settings could not be restored; later stores keep
              // what the user did not change
  };

  // What a restore or a confirmed settings dialog puts on screen.
  struct Shown {
    WorkspaceSettings workspace;
    // Restore: folders were found again under new names (the workspace holds them), to be
    // stored. Settings dialog: the user changed the token, to be stored.
    bool storeAfterwards = false;
  };

  // `activeWorkspace` reads the sources and the target on screen, which belong to the current
  // mode's workspace. Starts in local mode with a local service.
  ScreenSettings(InventoryPageDependencies dependencies, ScreenRequests& requests,
                 std::function<WorkspaceSettings()> activeWorkspace, QObject* parent = nullptr);

  ProcessingMode processingMode() const { return processingMode_; }
  const QString& agentUrl() const { return agentUrl_; }
  const QString& agentToken() const { return agentToken_; }
  velmarq::TargetDateFolderFormat targetDateFolderFormat() const { return dateFolderFormat_; }
  const WorkspaceSettings& localWorkspace() const { return localWorkspace_; }
  const WorkspaceSettings& remoteWorkspace() const { return remoteWorkspace_; }
  RestorePhase restorePhase() const { return restorePhase_; }
  const std::shared_ptr<VelmarqService>& service() const { return service_; }
  // The controls that change settings act: no request runs and the restore has ended.
  bool canChange() const;
  // A new client for the current agent address and token; throws the address error.
  std::unique_ptr<AgentClient> agentClient() const;

  // Restores the stored settings and folder access; what to show, or none when the stored
  // settings could not be read at all. Failures go to the status line.
  QCoro::Task<std::optional<Shown>> restore();
  // The processing settings dialog, applied as confirmed: the workspace of the new mode, or none
  // when the dialog was closed, a request began meanwhile, or the settings could not be applied.
  QCoro::Task<std::optional<Shown>> configure();
  // Stores the token in use; a failure goes to the status line.
  QCoro::Task<void> storeToken() { return writer_.storeToken(agentToken_); }

  // The user changed the sources or the target of the current mode's workspace.
  void markActiveWorkspaceChanged() { writer_.markWorkspaceChanged(processingMode_); }
  // Stores the settings, built from the screen when this store's turn comes; a failure goes to
  // the status line. Never throws. startSave() does not wait.
  QCoro::Task<void> save() { return writer_.save(); }
  void startSave() { writer_.save(); }

 Q_SIGNALS:
  void changed();

 private:
  void rememberActiveWorkspace();
  AppSettings settingsFromState() const;
  void notifyChanged() { Q_EMIT changed(); }

  InventoryPageDependencies dependencies_;
  ScreenRequests& requests_;
  std::function<WorkspaceSettings()> activeWorkspace_;

  std::shared_ptr<VelmarqService> service_;
  ProcessingMode processingMode_ = ProcessingMode::local;
  QString agentUrl_;
  QString agentToken_;
  velmarq::TargetDateFolderFormat dateFolderFormat_ = velmarq::TargetDateFolderFormat::yearMonthDay;
  WorkspaceSettings localWorkspace_;
  WorkspaceSettings remoteWorkspace_;
  RestorePhase restorePhase_ = RestorePhase::pending;
  SettingsWriter writer_;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_SCREEN_SETTINGS_H_
