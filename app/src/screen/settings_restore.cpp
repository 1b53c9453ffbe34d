#include "tavrine/screen/settings_restore.h"

#include <exception>
#include <utility>

#include "tavrine/screen/folder_access_calls.h"
#include "tavrine/screen/screen_texts.h"

namespace tavrine {

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

QCoro::Task<std::optional<RestoredSettings>> restoreStoredSettings(
    InventoryPageDependencies dependencies, QPointer<QObject> caller) {
  RestoredSettings restored;
  try {
    QCoro::Task<AppSettings> loading = dependencies.settingsStore->load();
    restored.settings = co_await loading;
  } catch (const std::exception& error) {
    restored.failures.append(errorText(error));
  }
  if (!caller)
    co_return std::nullopt;
  if (!restored.settings)
    co_return restored;
  QCoro::Task<QString> reading = dependencies.agentCredentialStore->readToken();
  restored.token = co_await reading;
  if (!caller)
    co_return std::nullopt;

  AppSettings& settings = *restored.settings;
  QCoro::Task<FolderAccessRestore> restoringAccess =
      restoreFolderAccess(dependencies.folderAccessChannel, settings.localWorkspace, caller);
  const FolderAccessRestore access = co_await restoringAccess;
  if (!caller)
    co_return std::nullopt;
  restored.failures.append(access.failures);
  settings.localWorkspace = withMovedFolders(settings.localWorkspace, access.movedFolders);
  restored.foldersMoved = !access.movedFolders.empty();

  const QString agentUrl = QString::fromStdString(settings.agentUrl);
  try {
    restored.service = dependencies.serviceFactory->createService(settings.processingMode, agentUrl,
                                                                  restored.token);
  } catch (const std::exception& error) {
    restored.failures.append(errorText(error));
    settings.processingMode = ProcessingMode::local;
    restored.service =
        dependencies.serviceFactory->createService(ProcessingMode::local, agentUrl, restored.token);
  }
  co_return restored;
}

}  // namespace tavrine
