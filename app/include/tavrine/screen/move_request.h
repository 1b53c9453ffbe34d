#ifndef TAVRINE_SCREEN_MOVE_REQUEST_H_
#define TAVRINE_SCREEN_MOVE_REQUEST_H_

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <functional>
#include <optional>

#include "tavrine/screen/inventory_page_dependencies.h"
#include "tavrine/screen/request_rule.h"
#include "tavrine/screen/request_subject.h"
#include "velmarq/base/models.h"

namespace tavrine {

class ScreenRequests;

// "Move to target folder", a part of the screen's requests: scans and plans when there is no
// plan (a request that offers the stop and cancel controls), asks for confirmation, and executes
// the plan (a request that offers neither). After a local execution that stopped part-way the
// kept plan holds only the moves not done yet, so that a retry completes them.
//
// Thread: UI thread. Every asynchronous step checks after each wait that this object still
// exists and ends quietly when it does not.
class MoveRequest : public QObject {
  Q_OBJECT

 public:
  // `requests` holds the plan and the results; `rule` runs the requests.
  MoveRequest(InventoryPageDependencies dependencies, ScreenRequests& requests, RequestRule& rule,
              std::function<RequestSubject()> subject, QObject* parent = nullptr);

  QCoro::Task<void> moveToTarget();

 private:
  // The work of the two requests; each answers the status to end with.
  QCoro::Task<std::optional<QString>> scanAndPlan(RequestSubject subject,
                                                  velmarq::ProgressCallback onProgress);
  QCoro::Task<std::optional<QString>> execute(RequestSubject subject, size_t moveCount,
                                              velmarq::ProgressCallback onProgress);
  QCoro::Task<void> confirmAndExecute();
  QCoro::Task<void> keepUnfinishedMoves();

  InventoryPageDependencies dependencies_;
  ScreenRequests& requests_;
  RequestRule& rule_;
  std::function<RequestSubject()> subject_;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_MOVE_REQUEST_H_
