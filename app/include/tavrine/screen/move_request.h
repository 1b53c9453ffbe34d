#ifndef TAVRINE_SCREEN_MOVE_REQUEST_H_
#define TAVRINE_SCREEN_MOVE_REQUEST_H_

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "tavrine/screen/request_context.h"
#include "tavrine/screen/request_subject.h"
#include "velmarq/base/models.h"

namespace tavrine {

class MoveExecution;

// "Move to target folder", a part of the screen's requests: checks that there are sources and a
// target, scans and plans when there is no plan (a request that offers the stop and cancel
// controls), and hands a plan with moves to its MoveExecution for confirmation and execution.
//
// Ownership: owns its MoveExecution.
// Thread: UI thread. Every asynchronous step checks after each wait that this object still
// exists and ends quietly when it does not.
class MoveRequest : public QObject {
  Q_OBJECT

 public:
  explicit MoveRequest(RequestContext context, QObject* parent = nullptr);
  ~MoveRequest() override;

  QCoro::Task<void> moveToTarget();

 private:
  // The work of the scan request; answers the status to end with.
  QCoro::Task<std::optional<QString>> scanAndPlan(RequestSubject subject,
                                                  velmarq::ProgressCallback onProgress);

  RequestContext context_;
  std::unique_ptr<MoveExecution> execution_;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_MOVE_REQUEST_H_
