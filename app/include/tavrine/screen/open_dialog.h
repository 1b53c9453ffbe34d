#ifndef TAVRINE_SCREEN_OPEN_DIALOG_H_
#define TAVRINE_SCREEN_OPEN_DIALOG_H_

#include <QObject>
#include <QPointer>

namespace tavrine {

class ScreenRequests;

// One of the screen's dialogs or folder choosers, counted open from construction until close()
// or destruction, whichever comes first: a dialog whose wait fails, or whose waiting frame is
// destroyed without resuming, is counted closed all the same, so that a job found later is not
// refused for good.
//
// The count belongs to `requests`, which is touched only while `alive` (the part that opened the
// dialog, which `requests` outlives) exists.
// Thread: UI thread.
class OpenDialog {
 public:
  OpenDialog(ScreenRequests& requests, QPointer<QObject> alive);
  ~OpenDialog();
  OpenDialog(const OpenDialog&) = delete;
  OpenDialog& operator=(const OpenDialog&) = delete;

  // The dialog answered; later calls do nothing.
  void close();

 private:
  ScreenRequests& requests_;
  QPointer<QObject> alive_;
  bool open_ = true;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_OPEN_DIALOG_H_
