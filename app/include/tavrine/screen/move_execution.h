#ifndef TAVRINE_SCREEN_MOVE_EXECUTION_H_
#define TAVRINE_SCREEN_MOVE_EXECUTION_H_

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <optional>

#include "tavrine/screen/request_context.h"
#include "tavrine/screen/request_subject.h"
#include "velmarq/base/models.h"

namespace tavrine {

// The second half of "Move to target folder": asks for confirmation of the plan on screen and
// executes it (a request that offers neither the stop nor the cancel control). After a local
// execution that stopped part-way the kept plan holds only the moves not done yet, so that a
// retry completes them; a remote execution that stopped drops the plan. An execution that did
// every move but could not bring the target index up to date with them is complete: its status
// says so, and the next run applies the moves to the index.
//
// Thread: UI thread. Every asynchronous step checks after each wait that this object still
// exists and ends quietly when it does not.
class MoveExecution : public QObject {
  Q_OBJECT

 public:
  explicit MoveExecution(RequestContext context, QObject* parent = nullptr);

  // Asks for confirmation of the plan on screen and, when the user confirms and nothing it
  // acts on changed meanwhile, executes it.
  QCoro::Task<void> confirmAndExecute();

 private:
  // The work of the request; answers the status to end with.
  QCoro::Task<std::optional<QString>> execute(RequestSubject subject, size_t moveCount,
                                              velmarq::ProgressCallback onProgress);
  // Every move was done (the target index kept up with them unless `indexNotUpdatedCause`):
  // the plan and the results go and the index summary is read again.
  QCoro::Task<std::optional<QString>> complete(RequestSubject subject, size_t moveCount,
                                               std::optional<QString> indexNotUpdatedCause);
  // The execution stopped with `stopped` as its status: keeps what is left of a local plan.
  QCoro::Task<QString> stop(RequestSubject subject, QString stopped);
  QCoro::Task<void> keepUnfinishedMoves();

  RequestContext context_;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_MOVE_EXECUTION_H_
