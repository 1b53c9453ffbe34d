#ifndef TAVRINE_DIALOGS_PLAN_CONFIRMATION_DIALOG_H_
#define TAVRINE_DIALOGS_PLAN_CONFIRMATION_DIALOG_H_

#include <qcoro/qcorotask.h>

#include <optional>

#include "tavrine/screen/inventory_page_state.h"
#include "tavrine/widgets/material_dialog.h"

namespace tavrine {

// The plan confirmation dialog "Scan summary": the partial-scan warning when the plan rests on a
// stopped scan, the counts and sizes of the planned moves, and what confirming does.
class PlanConfirmationDialog : public MaterialDialog {
  Q_OBJECT

 public:
  // The result code of "Cancel"; "Move files" closes with QDialog::Accepted and a click outside
  // with QDialog::Rejected.
  static constexpr int kCancelled = 2;

  PlanConfirmationDialog(QWidget* parent, const PlanConfirmation& confirmation);
};

// Opens the dialog over `parent` and completes with true for "Move files", false for "Cancel"
// and none when it was closed otherwise (a click outside it).
QCoro::Task<std::optional<bool>> showPlanConfirmationDialog(QWidget* parent,
                                                            PlanConfirmation confirmation);

}  // namespace tavrine

#endif  // TAVRINE_DIALOGS_PLAN_CONFIRMATION_DIALOG_H_
