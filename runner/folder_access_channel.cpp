#include "folder_access_channel.h"

#include <QHash>
#include <QMap>

#include <exception>
#include <optional>
#include <utility>

namespace tavrine {

namespace {

constexpr QLatin1String kPathKey("path");

MethodResult invalidPath() {
  return MethodResult::error(QStringLiteral("invalid_path"),
                             QStringLiteral("A folder path is required."));
}

bool isText(const QVariant& value) {
  return value.typeId() == QMetaType::QString;
}

// The value under "path" of a map whose keys are all texts; none when the arguments are no such
// map or lack "path". A QVariantMap or QVariantHash is a map with text keys as well.
std::optional<QVariant> pathEntry(const QVariant& arguments) {
  if (arguments.typeId() == qMetaTypeId<ChannelMap>()) {
    const ChannelMap map = arguments.value<ChannelMap>();
    std::optional<QVariant> path;
    for (const auto& [key, value] : map.entries) {
      if (!isText(key))
        return std::nullopt;
      if (key.toString() == kPathKey)
        path = value;
    }
    return path;
  }
  if (arguments.typeId() == QMetaType::QVariantMap) {
    const QVariantMap map = arguments.toMap();
    if (!map.contains(kPathKey))
      return std::nullopt;
    return map.value(kPathKey);
  }
  if (arguments.typeId() == QMetaType::QVariantHash) {
    const QVariantHash map = arguments.toHash();
    if (!map.contains(kPathKey))
      return std::nullopt;
    return map.value(kPathKey);
  }
  return std::nullopt;
}

std::optional<QString> pathArgument(const QVariant& arguments) {
  const std::optional<QVariant> path = pathEntry(arguments);
  if (!path || !isText(*path))
    return std::nullopt;
  return path->toString();
}

}  // namespace

QCoro::Task<MethodResult> handleFolderAccessCall(QPointer<FolderAccess> folderAccess,
                                                 QString method, QVariant arguments) {
  if (!folderAccess)
    co_return invalidPath();
  const std::optional<QString> path = pathArgument(arguments);
  if (!path)
    co_return invalidPath();

  std::optional<QString> failure;
  QString restoredPath;
  try {
    if (method == QLatin1String("saveAccess"))
      co_await folderAccess->saveAccess(*path);
    else if (method == QLatin1String("restoreAccess"))
      restoredPath = co_await folderAccess->restoreAccess(*path);
    else
      co_return MethodResult::notImplemented();
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  if (failure)
    co_return MethodResult::error(QStringLiteral("folder_access_failed"), *failure, *path);
  // The window went away while the store was busy: the operation was left unfinished.
  if (!folderAccess)
    co_return invalidPath();
  // A folder found again under another name is answered with its new path.
  if (!restoredPath.isEmpty() && restoredPath != *path)
    co_return MethodResult::success(restoredPath);
  co_return MethodResult::success();
}

void setUpFolderAccessChannel(MethodChannel& channel, FolderAccess& folderAccess) {
  channel.setAsyncMethodCallHandler(
      [folderAccess = QPointer<FolderAccess>(&folderAccess)](QString method, QVariant arguments) {
        return handleFolderAccessCall(folderAccess, std::move(method), std::move(arguments));
      });
}

}  // namespace tavrine
