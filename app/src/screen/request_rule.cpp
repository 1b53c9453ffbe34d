#include "tavrine/screen/request_rule.h"

#include <exception>
#include <utility>

#include "tavrine/screen/screen_texts.h"

namespace tavrine {

// Ends the request of run() once: when its work has ended, or when whatever else ends run()'s
// frame (a failure that is no std::exception, or the frame destroyed while it waits) takes the
// frame down. Either way only while the owner exists: once it is gone the rule is gone with it.
class RequestRule::Ending {
 public:
  Ending(RequestRule& rule, QPointer<QObject> alive) : rule_(rule), alive_(std::move(alive)) {}
  Ending(const Ending&) = delete;
  Ending& operator=(const Ending&) = delete;
  ~Ending() { end(); }

  void end() {
    if (ended_ || !alive_)
      return;
    ended_ = true;
    rule_.endRequest();
    rule_.notify_();
  }

 private:
  RequestRule& rule_;
  QPointer<QObject> alive_;
  bool ended_ = false;
};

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
  Ending ending(*this, alive);
  notify_();
  // Reports that arrive once the screen is gone are dropped.
  velmarq::ProgressCallback onProgress = [this, alive](const velmarq::OperationProgress& report) {
    if (!alive)
      return;
    progress_ = report;
    notify_();
  };
  std::optional<QString> endStatus;
  try {
    QCoro::Task<std::optional<QString>> working = work(std::move(onProgress));
    endStatus = co_await working;
  } catch (const std::exception& error) {
    // The work reports its own failures; one that escapes it still ends the request.
    endStatus = operationStoppedStatus(error);
  }
  if (!alive)
    co_return;
  if (endStatus)
    status_ = endStatus;
  ending.end();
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
