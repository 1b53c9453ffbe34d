#ifndef TAVRINE_SCREEN_FOLDER_DELETION_OFFER_H_
#define TAVRINE_SCREEN_FOLDER_DELETION_OFFER_H_

#include <QObject>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <string>

#include "tavrine/screen/inventory_page_dependencies.h"
#include "tavrine/screen/screen_requests.h"

namespace tavrine {

// The offer that comes with removing a local source: a folder that holds only system metadata
// may be deleted from the disk, after the dialog "Remove empty source folder?". The folder is
// looked at and deleted on a background thread, through the factory's environment.
//
// Thread: UI thread. Every asynchronous step checks after each wait that this object still
// exists and ends quietly when it does not; the background steps hold the factory.
class FolderDeletionOffer : public QObject {
  Q_OBJECT

 public:
  FolderDeletionOffer(const InventoryPageDependencies& dependencies, ScreenRequests& requests,
                      QObject* parent = nullptr);

  // Offers to delete the folder at `path` when it holds only system metadata, and deletes it
  // when asked. Whether the source may leave the list now: not when the deletion failed (the
  // notice "The source folder could not be deleted: " names why), nor when a request began or
  // what requests act on changed since `mark` while the folder stays on the disk; a deleted
  // folder leaves once no request runs.
  QCoro::Task<bool> offer(std::string path, uint64_t mark);

 private:
  InventoryPageDependencies dependencies_;
  ScreenRequests& requests_;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_FOLDER_DELETION_OFFER_H_
