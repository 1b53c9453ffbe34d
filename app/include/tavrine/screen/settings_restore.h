#ifndef TAVRINE_SCREEN_SETTINGS_RESTORE_H_
#define TAVRINE_SCREEN_SETTINGS_RESTORE_H_

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "tavrine/screen/inventory_page_dependencies.h"
#include "tavrine/services/velmarq_service.h"
#include "tavrine/stores/app_settings.h"

namespace tavrine {

// What the restore at start-up found.
struct RestoredSettings {
  // The stored settings, the local folders found again under new names under those names, and
  // the processing mode local when the stored agent address cannot be used; none when the stored
  // settings could not be read at all.
  std::optional<AppSettings> settings;
  QString token;
  // A service for the restored mode, address and token.
  std::shared_ptr<VelmarqService> service;
  // What could not be restored, each named in the status; empty when everything was.
  QStringList failures;
  // Local folders were found again under new names: the settings are to be stored again.
  bool foldersMoved = false;
};

// Restores what the screen stored: the settings, the agent's token, the access to every local
// folder (one "restoreAccess" each) and the service. Every setting that can be restored is: a
// folder whose access cannot be restored stays in its list (a scan that meets it fails with its
// own text), and an unusable agent address leaves the screen in local mode. Reads the stores and
// the channel of `dependencies` only; none once `caller` is gone after a wait.
//
// Thread: UI thread.
QCoro::Task<std::optional<RestoredSettings>> restoreStoredSettings(
    InventoryPageDependencies dependencies, QPointer<QObject> caller);

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_SETTINGS_RESTORE_H_
