#ifndef TAVRINE_RUNNER_FOLDER_ACCESS_CHANNEL_H_
#define TAVRINE_RUNNER_FOLDER_ACCESS_CHANNEL_H_

#include <QPointer>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include "folder_access.h"
#include "tavrine/platform/method_channel.h"
#include "tavrine/platform/platform_services.h"

namespace tavrine {

// Answers one call of the folder-access channel for `folderAccess`. The checks run in this order,
// and the first that fails answers "invalid_path" ("A folder path is required.", no details):
// `folderAccess` still exists; the arguments are a map with text keys; the map has "path"; its
// value is a text. Only then is the method read: "saveAccess" and "restoreAccess" run the
// operation of that name and answer success with no value (with the folder's new path as a text
// when "restoreAccess" found it renamed), or "folder_access_failed" with the failure's
// description and the path as passed; any other method is not implemented.
QCoro::Task<MethodResult> handleFolderAccessCall(QPointer<FolderAccess> folderAccess,
                                                 QString method, QVariant arguments);

// Installs on `channel` a handler that passes each call to handleFolderAccessCall. The handler
// holds `folderAccess` only weakly: once it is gone, calls are answered "invalid_path".
void setUpFolderAccessChannel(MethodChannel& channel, FolderAccess& folderAccess);

}  // namespace tavrine

#endif  // TAVRINE_RUNNER_FOLDER_ACCESS_CHANNEL_H_
