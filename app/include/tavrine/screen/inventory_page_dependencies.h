#ifndef TAVRINE_SCREEN_INVENTORY_PAGE_DEPENDENCIES_H_
#define TAVRINE_SCREEN_INVENTORY_PAGE_DEPENDENCIES_H_

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tavrine/agent/agent_client.h"
#include "tavrine/dialogs/agent_configuration.h"
#include "tavrine/platform/method_channel.h"
#include "tavrine/platform/platform_services.h"
#include "tavrine/services/processing_service_factory.h"
#include "tavrine/stores/agent_credential_store.h"
#include "tavrine/stores/settings_store.h"
#include "velmarq/base/models.h"

namespace tavrine {

// What the plan confirmation dialog ("Scan summary") shows, worked out once when it opens: counts
// and sums only, so that opening it over a large plan copies none of its moves.
struct PlanConfirmation {
  // The plan's moves, and those of them whose isDuplicate is false / true.
  size_t moveCount = 0;
  size_t newCount = 0;
  size_t duplicateCount = 0;
  // Sums of sizeBytes over the new / duplicate moves (0 when there are none).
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

// The production dependencies: the stores over the platform's preferences and secure stores
// (QSettings and the keychain when none is registered), services whose index caches live in the
// platform's application support folder and which work through the operating system's
// environment, the platform's folder chooser and package information, `folderAccessChannel` and
// `ui`.
InventoryPageDependencies productionInventoryPageDependencies(PlatformServices& platform,
                                                              MethodChannel& folderAccessChannel,
                                                              InventoryPageUi& ui);

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_INVENTORY_PAGE_DEPENDENCIES_H_
