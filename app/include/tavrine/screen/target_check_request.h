#ifndef TAVRINE_SCREEN_TARGET_CHECK_REQUEST_H_
#define TAVRINE_SCREEN_TARGET_CHECK_REQUEST_H_

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "tavrine/screen/request_context.h"
#include "tavrine/screen/request_subject.h"
#include "velmarq/base/models.h"

namespace tavrine {

// "Refresh target index", a part of the screen's requests: checks the target library for exact
// duplicates and reads its index summary (a request that offers the cancel control), and
// cancels that check when asked.
//
// Thread: UI thread. Every asynchronous step checks after each wait that this object still
// exists and ends quietly when it does not.
class TargetCheckRequest : public QObject {
  Q_OBJECT

 public:
  explicit TargetCheckRequest(RequestContext context, QObject* parent = nullptr);

  QCoro::Task<void> scanTargetForDuplicates();
  // Returns at once; does nothing unless the cancel control is shown.
  void cancel();

 private:
  // The work of the request; answers the status to end with.
  QCoro::Task<std::optional<QString>> checkTarget(RequestSubject subject,
                                                  velmarq::ProgressCallback onProgress);

  RequestContext context_;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_TARGET_CHECK_REQUEST_H_
