#include "tavrine/screen/request_rule.h"

#include <utility>

#include "tavrine/screen/screen_texts.h"

namespace tavrine {

bool RequestRule::stopControlVisible() const {
  return busy_ && controls_.stop && progress_ &&
         progress_->phase == velmarq::kPhaseHashingSourceFiles;
}

bool RequestRule::cancelControlVisible() const {
  return busy_ && controls_.cancel && progress_ && isTargetCheckPhase(progress_->phase);
}

bool RequestRule::beginRequest(Controls controls, QString openingStatus) {
  if (busy_)
    return false;
  busy_ = true;
  controls_ = controls;
  if (controls.stop)
    stopRequested_ = false;
  if (controls.cancel)
    cancelRequested_ = false;
  status_ = std::move(openingStatus);
  markChanged();
  return true;
}

void RequestRule::endRequest() {
  busy_ = false;
}

QCoro::Task<void> RequestRule::run(Controls controls, QString openingStatus, Work work,
                                   QPointer<QObject> alive) {
  if (!beginRequest(controls, std::move(openingStatus)))
    co_return;
  notify_();
  // Reports that arrive once the screen is gone are dropped.
  velmarq::ProgressCallback onProgress = [this, alive](const velmarq::OperationProgress& report) {
    if (!alive)
      return;
    progress_ = report;
    notify_();
  };
  QCoro::Task<std::optional<QString>> working = work(std::move(onProgress));
  const std::optional<QString> endStatus = co_await working;
  if (!alive)
    co_return;
  if (endStatus)
    status_ = endStatus;
  endRequest();
  notify_();
}

bool RequestRule::requestStop(QString status) {
  if (!stopControlVisible())
    return false;
  stopRequested_ = true;
  status_ = std::move(status);
  notify_();
  return true;
}

bool RequestRule::requestCancel(QString status) {
  if (!cancelControlVisible())
    return false;
  cancelRequested_ = true;
  status_ = std::move(status);
  notify_();
  return true;
}

}  // namespace tavrine
