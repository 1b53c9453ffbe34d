#ifndef TAVRINE_SCREEN_FOLDER_ACCESS_CALLS_H_
#define TAVRINE_SCREEN_FOLDER_ACCESS_CALLS_H_

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <map>
#include <string>

#include "tavrine/platform/method_channel.h"
#include "tavrine/platform/platform_services.h"
#include "tavrine/stores/app_settings.h"

namespace tavrine {

// "saveAccess" / "restoreAccess" of `path` on the folder-access channel `channel` (none fails as
// a channel without a handler does): the answer's value (for "restoreAccess", the folder's new
// path when it was found again under another name); throws the channel's error.
QCoro::Task<QVariant> invokeFolderAccess(MethodChannel* channel, QString method, QString path);

// What "restoreAccess" gave for the local folders of a workspace.
struct FolderAccessRestore {
  // "<folder>: <failure>" for each folder whose access could not be restored.
  QStringList failures;
  // The new path of each folder that was found again under another name.
  std::map<std::string, std::string> movedFolders;
};

// "restoreAccess" of every folder of `workspace` (the sources in order, then the target), one
// at a time, each tried whatever the others gave; no further call once `caller` is gone. Never
// throws.
QCoro::Task<FolderAccessRestore> restoreFolderAccess(MethodChannel* channel,
                                                     WorkspaceSettings workspace,
                                                     QPointer<QObject> caller);

// `workspace` with the folders of `moved` under their new paths.
WorkspaceSettings withMovedFolders(WorkspaceSettings workspace,
                                   const std::map<std::string, std::string>& moved);

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_FOLDER_ACCESS_CALLS_H_
