/*
 * Asks, through a dialog that only its actions close, whether an empty source folder should also
 * be deleted from disk. It resolves true only for the delete action.
 */
#include "tavrine/dialogs/folder_deletion_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "tavrine/widgets/material_dialog.h"
#include "tavrine/widgets/material_widgets.h"

namespace tavrine {
namespace {

constexpr int kContentWidth = 420;
// Differs from QDialog::Accepted (1) and QDialog::Rejected (0); only Accepted counts as delete, so
// this and any other result give false.
constexpr int kKeep = 2;

}  // namespace

QCoro::Task<bool> askToDeleteEmptySourceFolder(QWidget* parent, QString folderPath) {
  QPointer<MaterialDialog> dialog =
      new MaterialDialog(parent, QStringLiteral("Remove empty source folder?"), kContentWidth,
                         MaterialDialog::Dismissal::onlyByActions);
  dialog->setObjectName(QStringLiteral("folderDeletionDialog"));
  dialog->contentLayout()->addWidget(createText(
      QStringLiteral("The source folder is empty. Do you also want to delete it from disk?\n\n") +
          folderPath,
      TextRole::bodyMedium, dialog));
  dialog->addAction(QStringLiteral("Keep folder on disk"), ButtonStyle::text, kKeep);
  dialog->addAction(QStringLiteral("Delete folder from disk"), ButtonStyle::filled,
                    QDialog::Accepted);
  // The QPointer becomes null if the dialog is destroyed during the wait, for example with its
  // parent, so deleteLater is called only on a live dialog.
  const int result = co_await showDialogAndWait(dialog);
  if (dialog)
    dialog->deleteLater();
  co_return result == QDialog::Accepted;
}

}  // namespace tavrine
