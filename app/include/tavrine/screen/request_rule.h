#ifndef TAVRINE_SCREEN_REQUEST_RULE_H_
#define TAVRINE_SCREEN_REQUEST_RULE_H_

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "velmarq/base/models.h"

namespace tavrine {

// The busy rule of the screen, written once, with what a running request shows: the status
// line, the latest progress report and the stop and cancel controls of its own phases.
//
// - run() is the one way a request runs: it refuses while another runs, else sets busy, the
//   controls the request offers and the opening status, runs the request's work, and ends with
//   the status the work answers. The request ends however its work ends: a failure that escapes
//   the work ends it with the failure in the status.
// - An operation of the user that waits (a chooser, a dialog, the disk, the folder-access
//   channel) takes changeMark() first and applies what it was asked for only when
//   unchangedSince() that mark: no request began and nothing requests act on changed
//   meanwhile.
// - A request offers the stop and cancel controls of its own phases only, so that a move never
//   inherits a scan's. A press counts only while its control is shown: one that arrives after
//   the request ended or left the control's phases (the redraw that hides the control comes a
//   moment later) changes nothing.
// - The screen's dialogs are counted open from dialogOpened() to dialogClosed() (see
//   OpenDialog, which closes the count however the dialog's wait ends).
//
// Thread: UI thread. `notify` is called after every change.
class RequestRule {
 public:
  // The controls a request offers while it runs: a source scan offers the stop control, a
  // target check the cancel control; a move offers neither.
  struct Controls {
    bool stop = false;
    bool cancel = false;
  };
  // The work of a request: gets the progress receiver, answers the status to end with (none
  // keeps the status).
  using Work = std::function<QCoro::Task<std::optional<QString>>(velmarq::ProgressCallback)>;

  explicit RequestRule(std::function<void()> notify) : notify_(std::move(notify)) {}

  bool busy() const { return busy_; }
  const std::optional<QString>& status() const { return status_; }
  const std::optional<velmarq::OperationProgress>& progress() const { return progress_; }
  bool stopRequested() const { return stopRequested_; }
  bool cancelRequested() const { return cancelRequested_; }
  bool stopControlVisible() const;
  bool cancelControlVisible() const;

  // Runs a request; see above. `alive` is the owner, checked after the work's wait: once it is
  // gone nothing of this rule is touched, even when the wait never resumes.
  QCoro::Task<void> run(Controls controls, QString openingStatus, Work work,
                        QPointer<QObject> alive);

  // The stop and cancel controls were pressed: false, changing nothing, unless the control is
  // shown; else the flag is set with `status`.
  bool requestStop(QString status);
  bool requestCancel(QString status);

  uint64_t changeMark() const { return changeMark_; }
  void markChanged() { ++changeMark_; }
  bool unchangedSince(uint64_t mark) const { return !busy_ && changeMark_ == mark; }
  void dialogOpened() { ++openDialogs_; }
  void dialogClosed() { --openDialogs_; }
  bool dialogOpen() const { return openDialogs_ > 0; }

  void setStatus(std::optional<QString> status) { status_ = std::move(status); }
  void setProgress(std::optional<velmarq::OperationProgress> progress) {
    progress_ = std::move(progress);
  }

 private:
  class Ending;

  bool beginRequest(Controls controls, QString openingStatus);
  void endRequest();

  std::function<void()> notify_;
  bool busy_ = false;
  Controls controls_;
  uint64_t changeMark_ = 0;
  int openDialogs_ = 0;
  std::optional<QString> status_;
  std::optional<velmarq::OperationProgress> progress_;
  bool stopRequested_ = false;
  bool cancelRequested_ = false;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_REQUEST_RULE_H_
