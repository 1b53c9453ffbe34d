#ifndef TAVRINE_SCREEN_SCREEN_REQUESTS_H_
#define TAVRINE_SCREEN_SCREEN_REQUESTS_H_

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavrine/screen/inventory_page_dependencies.h"
#include "tavrine/services/prepared_plan.h"
#include "tavrine/services/velmarq_service.h"
#include "velmarq/base/models.h"

namespace tavrine {

// What a request acts on, as the screen shows it when the request reads it.
struct RequestSubject {
  std::shared_ptr<VelmarqService> service;
  std::vector<velmarq::PhotoSource> sources;
  std::optional<std::string> targetPath;
  velmarq::TargetDateFolderFormat dateFolderFormat = velmarq::TargetDateFolderFormat::yearMonthDay;
};

// The screen's requests and what they leave: busy, the status line, the progress of the running
// request, its stop and cancel controls, the plan and the scan results, the target's index
// summary; and the requests themselves: "Move to target folder" (scan, confirmation, execution),
// "Refresh target index", stop and cancel, and an agent job taken over.
//
// The busy rule lives here, written once: a request begins only while none runs, and the other
// parts apply what a user operation asked for only when no request began and nothing a request
// acts on changed while the operation waited (changeMark(), unchangedSince()). A request offers
// the stop and cancel controls of its own phases only, so that a move never inherits a scan's.
//
// Thread: UI thread. Every asynchronous step checks after each wait that this object still
// exists and ends quietly when it does not.
class ScreenRequests : public QObject {
  Q_OBJECT

 public:
  // The controls a request offers while it runs: a source scan offers the stop control, a
  // target check the cancel control; a move offers neither.
  struct Controls {
    bool stop = false;
    bool cancel = false;
  };

  // `subject` reads what a request acts on from the other parts of the screen.
  ScreenRequests(InventoryPageDependencies dependencies, std::function<RequestSubject()> subject,
                 QObject* parent = nullptr);

  bool busy() const { return busy_; }
  const std::optional<QString>& status() const { return status_; }
  const std::optional<velmarq::OperationProgress>& progress() const { return progress_; }
  const std::optional<PreparedPlan>& plan() const { return plan_; }
  const std::vector<velmarq::MoveAction>& moves() const;
  const std::optional<velmarq::ScanResult>& scanResult() const { return scanResult_; }
  const std::optional<velmarq::ScanResult>& targetScanResult() const { return targetScanResult_; }
  const std::optional<velmarq::TargetIndexInfo>& targetIndexInfo() const {
    return targetIndexInfo_;
  }
  bool stopRequested() const { return stopRequested_; }
  bool cancelRequested() const { return cancelRequested_; }
  // Shown while a request that offers the control runs, in that control's phases.
  bool stopControlVisible() const;
  bool cancelControlVisible() const;

  // ---- The busy rule, for the operations of the other parts ----

  // Changes whenever a request begins or what requests act on changes (markChanged()).
  uint64_t changeMark() const { return changeMark_; }
  void markChanged() { ++changeMark_; }
  // No request runs and nothing changed since `mark` was taken.
  bool unchangedSince(uint64_t mark) const { return !busy_ && changeMark_ == mark; }
  // The screen's dialogs and folder choosers that are open: a job found meanwhile is not taken
  // over.
  void dialogOpened() { ++openDialogs_; }
  void dialogClosed() { --openDialogs_; }
  bool dialogOpen() const { return openDialogs_ > 0; }

  // ---- Requests ----

  // "Move to target folder": scans and plans when there is no plan, then asks for confirmation
  // and executes.
  QCoro::Task<void> moveToTarget();
  // "Refresh target index".
  QCoro::Task<void> scanTargetForDuplicates();
  // The stop and cancel controls; return at once. Each does nothing while a request runs that
  // does not offer its control.
  void stopAndReview();
  void cancelTargetCheck();
  // A request that follows work begun elsewhere (an agent job found again): opens with
  // `openingStatus` and `progress`, runs `work` with the progress receiver, and ends with the
  // status `work` answers (none keeps the status). Refused while a request runs.
  QCoro::Task<void> follow(
      Controls controls, QString openingStatus, std::optional<velmarq::OperationProgress> progress,
      std::function<QCoro::Task<std::optional<QString>>(velmarq::ProgressCallback)> work);

  // Reads the index summary of the current target; drops an answer for an earlier target.
  QCoro::Task<void> loadTargetIndexInfo();

  // ---- What the other parts change ----

  void showStatus(QString status);
  // A change of the sources or their options: the plan and the source scan go.
  void dropPlanAndScanResult();
  // A new target: the plan, both scan results and the index summary go.
  void dropResultsOfTarget();
  // New processing settings: everything of the requests starts over, with `status`.
  void startOver(QString status);
  // A plan or a target check taken over from an agent job.
  void takePlan(PreparedPlan plan, std::optional<velmarq::TargetIndexInfo> info);
  void takeTargetCheck(std::optional<velmarq::ScanResult> result,
                       std::optional<velmarq::TargetIndexInfo> info);
  // Moves that completed elsewhere: the plan and the results go, the index summary is `info`.
  void takeCompletedMoves(std::optional<velmarq::TargetIndexInfo> info);

 Q_SIGNALS:
  void changed();

 private:
  // The one begin/end pair of every request: begin refuses while another runs, else sets busy,
  // the offered controls and their flags, and the opening status.
  bool beginRequest(Controls controls, QString openingStatus);
  void endRequest();

  QCoro::Task<void> scanAndPlan(RequestSubject subject);
  QCoro::Task<void> applyPlan();
  // After a local execution stopped part-way: the kept plan holds only the moves not done yet,
  // and none when every move is done.
  QCoro::Task<void> keepUnfinishedMoves();
  velmarq::ProgressCallback progressCallback();
  void notifyChanged() { Q_EMIT changed(); }

  InventoryPageDependencies dependencies_;
  std::function<RequestSubject()> subject_;

  bool busy_ = false;
  Controls controls_;
  uint64_t changeMark_ = 0;
  int openDialogs_ = 0;
  std::optional<QString> status_;
  std::optional<velmarq::OperationProgress> progress_;
  bool stopRequested_ = false;
  bool cancelRequested_ = false;
  std::optional<PreparedPlan> plan_;
  std::optional<velmarq::ScanResult> scanResult_;
  std::optional<velmarq::ScanResult> targetScanResult_;
  std::optional<velmarq::TargetIndexInfo> targetIndexInfo_;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_SCREEN_REQUESTS_H_
