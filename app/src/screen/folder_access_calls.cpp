#include "tavrine/screen/folder_access_calls.h"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "tavrine/screen/screen_texts.h"

namespace tavrine {

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

QCoro::Task<QVariant> invokeFolderAccess(MethodChannel* channel, QString method, QString path) {
  if (!channel)
    throw MissingPluginException(method, QString::fromLatin1(kFolderAccessChannelName));
  ChannelMap arguments;
  arguments.entries.append({QVariant(QStringLiteral("path")), QVariant(path)});
  QCoro::Task<QVariant> call = channel->invokeMethod(method, QVariant::fromValue(arguments));
  co_return co_await call;
}

QCoro::Task<FolderAccessRestore> restoreFolderAccess(MethodChannel* channel,
                                                     WorkspaceSettings workspace,
                                                     QPointer<QObject> caller) {
  std::vector<std::string> folders;
  for (const velmarq::PhotoSource& source : workspace.sources)
    folders.push_back(source.path);
  if (workspace.targetPath)
    folders.push_back(*workspace.targetPath);
  FolderAccessRestore restore;
  for (const std::string& folder : folders) {
    const QString path = QString::fromStdString(folder);
    std::optional<QString> failure;
    QVariant answer;
    QCoro::Task<QVariant> restoring =
        invokeFolderAccess(channel, QStringLiteral("restoreAccess"), path);
    try {
      answer = co_await restoring;
    } catch (const PlatformException& error) {
      // The channel's details repeat the path, which the text names already.
      failure = error.message();
    } catch (const std::exception& error) {
      failure = errorText(error);
    }
    if (!caller)
      co_return restore;
    if (failure) {
      restore.failures.append(path + QStringLiteral(": ") + *failure);
    } else if (answer.typeId() == QMetaType::QString && !answer.toString().isEmpty() &&
               answer.toString() != path) {
      restore.movedFolders[folder] = answer.toString().toStdString();
    }
  }
  co_return restore;
}

WorkspaceSettings withMovedFolders(WorkspaceSettings workspace,
                                   const std::map<std::string, std::string>& moved) {
  for (velmarq::PhotoSource& source : workspace.sources) {
    auto found = moved.find(source.path);
    if (found != moved.end())
      source.path = found->second;
  }
  if (workspace.targetPath) {
    auto found = moved.find(*workspace.targetPath);
    if (found != moved.end())
      workspace.targetPath = found->second;
  }
  return workspace;
}

}  // namespace tavrine
