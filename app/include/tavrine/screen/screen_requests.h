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
#include "tavrine/screen/request_results.h"
#include "tavrine/screen/request_rule.h"
#include "tavrine/screen/request_subject.h"
#include "tavrine/services/prepared_plan.h"
#include "tavrine/services/velmarq_service.h"
#include "velmarq/base/models.h"

namespace tavrine {

class MoveRequest;
class TargetCheckRequest;

// The screen's requests and what they leave: busy, the status line, the progress of the running
// request, its stop and cancel controls, the plan and the scan results, the target's index
// summary; and the requests themselves: "Move to target folder" (scan, confirmation, execution),
// "Refresh target index", stop and cancel, and an agent job taken over.
//
// Every request runs through the screen's one busy rule (RequestRule), which the other parts
// consult too: they apply what a user operation asked for only when no request began and
// nothing a request acts on changed while the operation waited (changeMark(),
// unchangedSince()).
//
// The requests themselves run in parts of their own (MoveRequest, TargetCheckRequest), which
// this object owns; what they leave is held in a RequestResults, which this object owns and
// whose changes it announces.
//
// Thread: UI thread. Every asynchronous step checks after each wait that this object still
// exists and ends quietly when it does not.
class ScreenRequests : public QObject {
  Q_OBJECT

 public:
  using Controls = RequestRule::Controls;

  // `subject` reads what a request acts on from the other parts of the screen.
  ScreenRequests(InventoryPageDependencies dependencies, std::function<RequestSubject()> subject,
                 QObject* parent = nullptr);
  ~ScreenRequests() override;

  bool busy() const { return rule_.busy(); }
  const std::optional<QString>& status() const { return rule_.status(); }
  const std::optional<velmarq::OperationProgress>& progress() const { return rule_.progress(); }
  const std::optional<PreparedPlan>& plan() const { return results_.plan(); }
  const std::vector<velmarq::MoveAction>& moves() const { return results_.moves(); }
  // The source scan on screen, or none. It stays where it is until it is replaced or dropped.
  const velmarq::ScanResult* scanResult() const { return results_.scanResult(); }
  const std::optional<velmarq::ScanResult>& targetScanResult() const {
    return results_.targetScanResult();
  }
  const std::optional<velmarq::TargetIndexInfo>& targetIndexInfo() const {
    return results_.targetIndexInfo();
  }
  bool stopRequested() const { return rule_.stopRequested(); }
  bool cancelRequested() const { return rule_.cancelRequested(); }
  // Shown while a request that offers the control runs, in that control's phases.
  bool stopControlVisible() const { return rule_.stopControlVisible(); }
  bool cancelControlVisible() const { return rule_.cancelControlVisible(); }

  // ---- The busy rule, for the operations of the other parts ----

  // Changes whenever a request begins or what requests act on changes (markChanged()).
  uint64_t changeMark() const { return rule_.changeMark(); }
  void markChanged() { rule_.markChanged(); }
  // No request runs and nothing changed since `mark` was taken.
  bool unchangedSince(uint64_t mark) const { return rule_.unchangedSince(mark); }
  // The screen's dialogs and folder choosers that are open: a job found meanwhile is not taken
  // over.
  void dialogOpened() { rule_.dialogOpened(); }
  void dialogClosed() { rule_.dialogClosed(); }
  bool dialogOpen() const { return rule_.dialogOpen(); }

  // ---- Requests ----

  // "Move to target folder": scans and plans when there is no plan, then asks for confirmation
  // and executes.
  QCoro::Task<void> moveToTarget();
  // "Refresh target index".
  QCoro::Task<void> scanTargetForDuplicates();
  // The stop and cancel controls; return at once. Each does nothing unless its control is shown
  // (a press that arrives after the control was hidden is late).
  void stopAndReview();
  void cancelTargetCheck();
  // A request that follows work begun elsewhere (an agent job found again): opens with
  // `openingStatus` and `progress`, runs `work` with the progress receiver, and ends with the
  // status `work` answers (none keeps the status). Refused while a request runs.
  QCoro::Task<void> follow(Controls controls, QString openingStatus,
                           std::optional<velmarq::OperationProgress> progress,
                           RequestRule::Work work);

  // Reads the index summary of the current target. Reads answer in any order: the answer of one
  // that is no longer the latest (another read started, the summary changed meanwhile) or that
  // is for another target or service than the one shown now is dropped.
  QCoro::Task<void> loadTargetIndexInfo();

  // ---- What the other parts change ----

  void showStatus(QString status);
  // A change of the sources or their options: the plan and the source scan go.
  void dropPlanAndScanResult();
  // A new target: the plan, both scan results and the index summary go.
  void dropResultsOfTarget();
  // New processing settings: everything of the requests starts over, with `status`.
  void startOver(QString status);
  // A plan or a target check taken over from an agent job. A plan brings the index summary it
  // was made with.
  void takePlan(PreparedPlan plan);
  void takeTargetCheck(std::optional<velmarq::ScanResult> result,
                       std::optional<velmarq::TargetIndexInfo> info);
  // Moves that completed: the plan and the results go, the index summary is `info`.
  void takeCompletedMoves(std::optional<velmarq::TargetIndexInfo> info);
  // The plan goes (a cancelled scan, a failed remote execution), or keeps only `moves` (none
  // left drops it).
  void dropPlan();
  void keepOnlyMoves(std::vector<velmarq::MoveAction> moves);
  // A source scan starts: its earlier result goes.
  void dropScanResult();

 Q_SIGNALS:
  void changed();

 private:
  void notifyChanged() { Q_EMIT changed(); }

  InventoryPageDependencies dependencies_;
  std::function<RequestSubject()> subject_;
  RequestRule rule_{[this]() { notifyChanged(); }};
  RequestResults results_;
  std::unique_ptr<MoveRequest> move_;
  std::unique_ptr<TargetCheckRequest> targetCheck_;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_SCREEN_REQUESTS_H_
