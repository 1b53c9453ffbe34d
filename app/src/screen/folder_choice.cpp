/*
 * Lets the user pick a folder, on the remote agent or on this computer depending on the processing
 * mode in the settings. open() sends the request to the remote directory picker or to the local
 * folder chooser. choose() wraps that pick in an OpenDialog for the length of the wait and drops
 * the pick if the requests changed meanwhile or the caller's filter rejects it. For a local folder
 * it also saves access over the folder-access channel. A failure in either step ends in a notice
 * and an empty result.
 */
#include "tavrine/screen/folder_choice.h"

#include <QPointer>

#include <exception>
#include <utility>

#include "tavrine/screen/folder_access_calls.h"
#include "tavrine/screen/open_dialog.h"
#include "tavrine/screen/screen_texts.h"
#include "velmarq/base/errors.h"

namespace tavrine {

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

FolderChoice::FolderChoice(InventoryPageDependencies dependencies, const ScreenSettings& settings,
                           ScreenRequests& requests, QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      settings_(settings),
      requests_(requests) {}

QCoro::Task<std::optional<QString>> FolderChoice::open(QString remoteTitle,
                                                       std::optional<QString> remoteInitialPath,
                                                       QString localTitle,
                                                       QString localConfirmLabel) {
  if (settings_.processingMode() == ProcessingMode::remote) {
    QCoro::Task<std::optional<QString>> browsing = dependencies_.ui->pickRemoteDirectory(
        settings_.agentClient(), std::move(remoteTitle), std::move(remoteInitialPath));
    co_return co_await browsing;
  }
  FolderChooser* chooser = dependencies_.folderChooser;
  // In local mode without a chooser this throws; choose() catches it and shows the message as a
  // notice.
  if (!chooser)
    throw velmarq::StateError("No folder chooser is available.");
  QCoro::Task<std::optional<QString>> choosing =
      chooser->chooseFolder(std::move(localTitle), std::move(localConfirmLabel));
  co_return co_await choosing;
}

QCoro::Task<std::optional<QString>> FolderChoice::choose(
    QString remoteTitle, std::optional<QString> remoteInitialPath, QString localTitle,
    QString localConfirmLabel, std::function<bool(const std::string& path)> ignored) {
  // The object may be destroyed while the coroutine is suspended; self then reads null and the
  // code returns without touching any member.
  QPointer<FolderChoice> self(this);
  // The mode is read before the pick, so a mode change during the wait does not change whether
  // access is saved.
  const bool remote = settings_.processingMode() == ProcessingMode::remote;
  const uint64_t mark = requests_.changeMark();
  std::optional<QString> chosen;
  std::optional<QString> failure;
  // Kept open for the whole pick and closed only once the pick returns and the object still
  // exists.
  OpenDialog dialog(requests_, this);
  try {
    QCoro::Task<std::optional<QString>> choosing =
        open(std::move(remoteTitle), std::move(remoteInitialPath), std::move(localTitle),
             std::move(localConfirmLabel));
    chosen = co_await choosing;
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  if (!self)
    co_return std::nullopt;
  dialog.close();
  if (!failure) {
    // A folder chosen after a request began, or after what it would change changed, is dropped.
    if (!chosen || !requests_.unchangedSince(mark) || ignored(chosen->toStdString()))
      co_return std::nullopt;
    // Remote picks return at once; only local ones go through saveAccess first.
    if (remote)
      co_return chosen;
    try {
      QCoro::Task<QVariant> saving = invokeFolderAccess(dependencies_.folderAccessChannel,
                                                        QStringLiteral("saveAccess"), *chosen);
      co_await saving;
      co_return chosen;
    } catch (const std::exception& error) {
      // A failed save discards the pick and falls through to the same notice as a failed picker.
      failure = errorText(error);
    }
    if (!self)
      co_return std::nullopt;
  }
  dependencies_.ui->showNotice(QStringLiteral("The folder picker could not be opened: ") +
                               *failure);
  co_return std::nullopt;
}

}  // namespace tavrine
