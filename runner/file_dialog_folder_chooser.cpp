#include "file_dialog_folder_chooser.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorosignal.h>

namespace tavrine {

void configureFolderDialog(QFileDialog& dialog, const QString& title,
                           const QString& confirmButtonText) {
  // The window says what the folder is chosen for: each chooser is told apart from the other, and
  // its accept button from the main window's button of the same name.
  dialog.setWindowTitle(title);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setLabelText(QFileDialog::Accept, confirmButtonText);
}

QCoro::Task<std::optional<QString>> FileDialogFolderChooser::chooseFolder(
    QString title, QString confirmButtonText) {
  const QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
  configureFolderDialog(*dialog, title, confirmButtonText);
  dialog->open();
  const std::optional<int> result = co_await qCoro(dialog.data(), &QDialog::finished);
  if (!dialog)
    co_return std::nullopt;
  const QStringList selected = dialog->selectedFiles();
  dialog->deleteLater();
  if (result != QDialog::Accepted || selected.isEmpty())
    co_return std::nullopt;
  co_return std::optional<QString>(selected.first());
}

}  // namespace tavrine
