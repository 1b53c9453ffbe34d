/*
 * Keeps string preferences in QSettings, either in the platform's default location or in an INI
 * file at a given path. Each read and write opens its own QSettings object, so no state lives
 * between calls. A QSettings error status becomes a FileSystemException that names the settings
 * file.
 */
#include "tavrine/stores/preferences_store.h"

#include <QSettings>

#include <memory>
#include <utility>

#include "velmarq/base/errors.h"

namespace tavrine {

namespace {

// A fresh QSettings per call: nothing is kept in memory between calls.
std::unique_ptr<QSettings> openSettings(const std::optional<QString>& filePath) {
  if (filePath)
    return std::make_unique<QSettings>(*filePath, QSettings::IniFormat);
  return std::make_unique<QSettings>();
}

void throwOnFailure(const QSettings& settings, const char* message) {
  if (settings.status() != QSettings::NoError) {
    throw velmarq::FileSystemException(message, settings.fileName().toStdString());
  }
}

}  // namespace

QSettingsPreferencesStore::QSettingsPreferencesStore() = default;

QSettingsPreferencesStore::QSettingsPreferencesStore(QString filePath)
    : filePath_(std::move(filePath)) {}

QCoro::Task<std::optional<QString>> QSettingsPreferencesStore::readString(QString key) {
  auto settings = openSettings(filePath_);
  throwOnFailure(*settings, "Cannot read settings");
  const QVariant value = settings->value(key);
  // A key that was never written gives an invalid QVariant, which is returned as absent rather
  // than as an empty string.
  if (!value.isValid())
    co_return std::nullopt;
  co_return value.toString();
}

QCoro::Task<void> QSettingsPreferencesStore::writeString(QString key, QString value) {
  auto settings = openSettings(filePath_);
  settings->setValue(key, value);
  // Flushes to storage now, so the status checked next reflects this write.
  settings->sync();
  throwOnFailure(*settings, "Cannot write settings");
  co_return;
}

}  // namespace tavrine
