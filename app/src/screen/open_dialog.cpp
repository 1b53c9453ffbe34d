/*
 * Marks a dialog as open on the requests for as long as this object lives. The requests are told
 * it closed once, through close() or the destructor, unless the alive object is already gone.
 */
#include "tavrine/screen/open_dialog.h"

#include <utility>

#include "tavrine/screen/screen_requests.h"

namespace tavrine {

OpenDialog::OpenDialog(ScreenRequests& requests, QPointer<QObject> alive)
    : requests_(requests), alive_(std::move(alive)) {
  requests_.dialogOpened();
}

OpenDialog::~OpenDialog() {
  close();
}

void OpenDialog::close() {
  if (!open_ || !alive_)
    return;
  open_ = false;
  requests_.dialogClosed();
}

}  // namespace tavrine
