#include "tavrine/screen/folder_deletion_offer.h"

#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "tavrine/screen/open_dialog.h"
#include "tavrine/screen/screen_texts.h"
#include "tavrine/services/background_task.h"
#include "velmarq/move/metadata_only_folder.h"

namespace tavrine {

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

FolderDeletionOffer::FolderDeletionOffer(const InventoryPageDependencies& dependencies,
                                         ScreenRequests& requests, QObject* parent)
    : QObject(parent), dependencies_(dependencies), requests_(requests) {}

QCoro::Task<bool> FolderDeletionOffer::offer(std::string path, uint64_t mark) {
  QPointer<FolderDeletionOffer> self(this);
  // The factory holds the environment; the background steps keep it alive.
  std::shared_ptr<ProcessingServiceFactory> factory = dependencies_.serviceFactory;
  bool offer = false;
  std::function<bool()> emptinessTest = [factory, path]() {
    return velmarq::isEffectivelyEmpty(factory->env(), path);
  };
  QCoro::Task<bool> testing = runInBackground<bool>(std::move(emptinessTest));
  try {
    offer = co_await testing;
  } catch (const std::exception&) {
    // A folder that cannot be looked at is simply not offered for deletion.
    offer = false;
  }
  if (!self || !requests_.unchangedSince(mark))
    co_return false;
  if (!offer)
    co_return true;

  OpenDialog dialog(requests_, this);
  bool deleteFolder = false;
  std::optional<QString> dialogFailure;
  try {
    QCoro::Task<bool> asking = dependencies_.ui->offerFolderDeletion(QString::fromStdString(path));
    deleteFolder = co_await asking;
  } catch (const std::exception& error) {
    dialogFailure = operationStoppedStatus(error);
  }
  if (!self)
    co_return false;
  dialog.close();
  if (dialogFailure) {
    // Without an answer the folder stays on the disk and in the list.
    requests_.showStatus(*dialogFailure);
    co_return false;
  }
  if (!requests_.unchangedSince(mark))
    co_return false;
  if (!deleteFolder)
    co_return true;

  std::optional<QString> failure;
  std::function<void()> removal = [factory, path]() {
    velmarq::removeMetadataOnlyFolder(factory->env(), path);
  };
  QCoro::Task<void> removing = runInBackground<void>(std::move(removal));
  try {
    co_await removing;
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  if (!self)
    co_return false;
  if (failure) {
    dependencies_.ui->showNotice(QStringLiteral("The source folder could not be deleted: ") +
                                 *failure);
    co_return false;
  }
  // The folder is gone from the disk: it leaves the list whatever began meanwhile, once no
  // request runs that could act on it.
  co_return !requests_.busy();
}

}  // namespace tavrine
