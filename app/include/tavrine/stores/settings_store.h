#ifndef TAVRINE_STORES_SETTINGS_STORE_H_
#define TAVRINE_STORES_SETTINGS_STORE_H_

#include <qcoro/qcorotask.h>

#include <memory>

#include "tavrine/stores/app_settings.h"
#include "tavrine/stores/preferences_store.h"

namespace tavrine {

// Keeps AppSettings as one JSON text under "app_settings_v2". Reading is tolerant: a value that
// is missing or of the wrong kind falls back to its default, and a text that cannot be read at
// all gives the defaults (with the older "folder_settings_v1" workspace as the local one). The
// writer always writes the newest layout. Nothing is kept in memory between calls.
//
// Thread: UI thread.
class SettingsStore {
 public:
  // Uses the application's QSettings.
  SettingsStore();
  explicit SettingsStore(std::unique_ptr<PreferencesStore> preferences);

  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Throws only when the preferences store fails.
  QCoro::Task<AppSettings> load();

  // Replaces the stored text; throws the preferences store's failure.
  QCoro::Task<void> save(AppSettings settings);

 private:
  QCoro::Task<WorkspaceSettings> loadLegacyWorkspace();

  std::unique_ptr<PreferencesStore> preferences_;
};

}  // namespace tavrine

#endif  // TAVRINE_STORES_SETTINGS_STORE_H_
