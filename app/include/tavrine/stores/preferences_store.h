#ifndef TAVRINE_STORES_PREFERENCES_STORE_H_
#define TAVRINE_STORES_PREFERENCES_STORE_H_

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tavrine {

// String values under string keys that last across launches. Failures are thrown.
class PreferencesStore {
 public:
  PreferencesStore() = default;
  PreferencesStore(const PreferencesStore&) = delete;
  PreferencesStore& operator=(const PreferencesStore&) = delete;
  virtual ~PreferencesStore() = default;

  // The value stored under `key`, or none when nothing is stored there.
  virtual QCoro::Task<std::optional<QString>> readString(QString key) = 0;

  // Stores `value` under `key`; completes when the value has reached the store.
  virtual QCoro::Task<void> writeString(QString key, QString value) = 0;
};

// The production store: QSettings in the user's scope.
class QSettingsPreferencesStore : public PreferencesStore {
 public:
  // The native settings of the application's organisation and name.
  QSettingsPreferencesStore();
  // An INI file at `filePath`.
  explicit QSettingsPreferencesStore(QString filePath);

  QCoro::Task<std::optional<QString>> readString(QString key) override;
  QCoro::Task<void> writeString(QString key, QString value) override;

 private:
  std::optional<QString> filePath_;
};

}  // namespace tavrine

#endif  // TAVRINE_STORES_PREFERENCES_STORE_H_
