/*
 * Shows the scan summary before files are moved. It lists the found, new and duplicate files with
 * their counts and sizes, adds a warning when the scan was partial, and ends with a closing
 * sentence above the Cancel and Move files actions. showPlanConfirmationDialog awaits the dialog
 * and maps the result: true for Move files, false for Cancel, and nullopt for any other ending,
 * such as an outside click. It then deletes the dialog.
 */
#include "tavrine/dialogs/plan_confirmation_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "tavrine/widgets/material_widgets.h"
#include "velmarq/text/byte_format.h"

namespace tavrine {
namespace {

constexpr int kContentWidth = 460;

// Example: a count of 12 gives "12 · " followed by whatever velmarq::formatBytes makes of the byte
// total.
QString countAndSize(size_t count, int64_t bytes) {
  return QString::number(count) + QStringLiteral(" · ") +
         QString::fromStdString(velmarq::formatBytes(bytes));
}

// One summary row: the label takes the free width, the value follows at the end edge in weight
// 600, with 5 of space above and below.
QWidget* summaryRow(const QString& label, const QString& value, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 5, 0, 5);
  layout->setSpacing(12);
  QLabel* labelText = createText(label, TextRole::bodyMedium, row);
  QLabel* valueText = createText(value, TextRole::bodyMedium, row);
  valueText->setWordWrap(false);
  valueText->setStyleSheet(QStringLiteral("font-weight: 600;"));
  valueText->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
  // Stretch 1 against 0 gives the label all spare width, while the unwrapped value keeps its
  // natural width.
  layout->addWidget(labelText, 1);
  layout->addWidget(valueText, 0);
  return row;
}

}  // namespace

PlanConfirmationDialog::PlanConfirmationDialog(QWidget* parent,
                                               const PlanConfirmation& confirmation)
    : MaterialDialog(parent, QStringLiteral("Scan summary"), kContentWidth,
                     Dismissal::byOutsideClick) {
  setObjectName(QStringLiteral("planConfirmationDialog"));
  QVBoxLayout* content = contentLayout();
  // The warning and its divider appear only for a partial scan, above the summary rows.
  if (confirmation.partialScan) {
    QLabel* warning = createText(QStringLiteral("Partial scan: this plan contains only files that "
                                                "were fully scanned before you stopped."),
                                 TextRole::bodyMedium, this);
    warning->setObjectName(QStringLiteral("partialScanWarning"));
    warning->setStyleSheet(QStringLiteral("font-weight: 600;"));
    content->addWidget(warning);
    content->addWidget(createDivider(28, this));
  }
  // This row shows moveCount alone, with no size beside it.
  content->addWidget(summaryRow(QStringLiteral("Media files found"),
                                QString::number(confirmation.moveCount), this));
  content->addWidget(summaryRow(QStringLiteral("New files"),
                                countAndSize(confirmation.newCount, confirmation.newBytes), this));
  content->addWidget(
      summaryRow(QStringLiteral("Exact duplicates"),
                 countAndSize(confirmation.duplicateCount, confirmation.duplicateBytes), this));
  content->addWidget(createDivider(28, this));
  QLabel* closing = createText(
      QString::number(confirmation.newCount) +
          QStringLiteral(" new files will be moved to the target library. ") +
          QString::number(confirmation.duplicateCount) +
          QStringLiteral(" duplicates will be moved to the duplicates subdirectory. Every copy is "
                         "verified before its source is removed."),
      TextRole::bodyMedium, this);
  closing->setObjectName(QStringLiteral("closingSentence"));
  content->addWidget(closing);

  // kCancelled differs from QDialog::Rejected, so an explicit Cancel can be told apart from a
  // dismissal by outside click.
  addAction(QStringLiteral("Cancel"), ButtonStyle::text, kCancelled);
  // The filled action is the default: Return confirms unless the focus is on "Cancel".
  setDefaultAction(addAction(QStringLiteral("Move files"), ButtonStyle::filled, QDialog::Accepted));
}

QCoro::Task<std::optional<bool>> showPlanConfirmationDialog(QWidget* parent,
                                                            PlanConfirmation confirmation) {
  QPointer<PlanConfirmationDialog> dialog = new PlanConfirmationDialog(parent, confirmation);
  // The QPointer guards against the dialog being destroyed during the wait, for example with its
  // parent.
  const int result = co_await showDialogAndWait(dialog);
  if (dialog)
    dialog->deleteLater();
  if (result == QDialog::Accepted)
    co_return true;
  if (result == PlanConfirmationDialog::kCancelled)
    co_return false;
  // Any result other than Accepted or kCancelled, as when the dialog is dismissed without an
  // action, yields nullopt.
  co_return std::nullopt;
}

}  // namespace tavrine
