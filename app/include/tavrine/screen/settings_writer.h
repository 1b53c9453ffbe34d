#ifndef TAVRINE_SCREEN_SETTINGS_WRITER_H_
#define TAVRINE_SCREEN_SETTINGS_WRITER_H_

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "tavrine/screen/inventory_page_dependencies.h"
#include "tavrine/screen/screen_requests.h"
#include "tavrine/screen/settings_save_turns.h"
#include "tavrine/stores/app_settings.h"

namespace tavrine {

// What the user changed since the start: after a partial restore, a store keeps the stored value
// of every part the user did not change.
struct UserSettingChanges {
  bool processingSettings = false;  // mode, agent address, date folder format
  bool localWorkspace = false;
  bool remoteWorkspace = false;
};

// `stored` with the parts in `changes` replaced by those of `onScreen`. Pure.
AppSettings withUserChanges(AppSettings stored, const AppSettings& onScreen,
                            UserSettingChanges changes);

// Writes the screen's settings and the agent's token to their stores: one store of the settings
// at a time, in the order asked for (SettingsSaveTurns), each built from the screen when its turn
// comes, with the record of what the user changed. A failure goes to the status line.
//
// Thread: UI thread. The stores in flight hold the store and the turns; once this object is gone
// they end without reading the screen or showing anything.
class SettingsWriter : public QObject {
  Q_OBJECT

 public:
  // `onScreen` builds the settings to store from the screen as it is when a store's turn comes.
  SettingsWriter(const InventoryPageDependencies& dependencies, ScreenRequests& requests,
                 std::function<AppSettings()> onScreen, QObject* parent = nullptr);

  // Not every stored setting reached the screen: from now on a store writes the stored settings
  // back with only the parts the user changed replaced, and a store that cannot be read is not
  // overwritten.
  void keepWhatTheUserDidNotChange() { keepUnchanged_ = true; }
  void markProcessingSettingsChanged() { userChanges_.processingSettings = true; }
  void markWorkspaceChanged(ProcessingMode mode);

  // Stores the settings when this store's turn comes. Never throws.
  QCoro::Task<void> save();
  // Stores `token` as the agent's token. Never throws.
  QCoro::Task<void> storeToken(QString token);

 private:
  std::shared_ptr<SettingsStore> settingsStore_;
  std::shared_ptr<AgentCredentialStore> credentialStore_;
  ScreenRequests& requests_;
  std::function<AppSettings()> onScreen_;
  bool keepUnchanged_ = false;
  UserSettingChanges userChanges_;
  std::shared_ptr<SettingsSaveTurns> saveTurns_ = std::make_shared<SettingsSaveTurns>();
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_SETTINGS_WRITER_H_
