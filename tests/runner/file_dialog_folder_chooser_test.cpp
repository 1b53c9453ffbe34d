/*
 * Checks that the folder chooser shows a visible folder-only file dialog and turns the user's
 * answer into its task's result. Each test starts `chooseFolder`, finds the dialog among the
 * top-level widgets while the task is still pending, then accepts or rejects it directly.
 * Afterwards, pending deferred deletes are flushed so that no dialog outlives its test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>

#include <optional>
#include <utility>

#include "file_dialog_folder_chooser.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace tavrine {
namespace {

using test_support::waitForTask;
using velmarq::test::TempDir;

// Scans the top-level widgets and returns the first visible file dialog, or null; hidden dialogs
// still waiting for deletion are passed over.
QFileDialog* openFileDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    if (dialog && dialog->isVisible())
      return dialog;
  }
  return nullptr;
}

// Runs the pending deferred deletions, so a closed dialog leaves the top-level widget list before
// the next lookup.
void deleteClosedDialogs() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(FileDialogFolderChooserTest, OpensAFolderOnlyDialogAndAnswersTheChosenFolder) {
  TempDir dir;
  const QString photos = QString::fromStdString(dir.file("photos"));
  ASSERT_TRUE(QDir().mkpath(photos));
  FileDialogFolderChooser chooser;

  QCoro::Task<std::optional<QString>> choice = chooser.chooseFolder(
      QStringLiteral("Select the target folder"), QStringLiteral("Choose target folder"));
  QFileDialog* dialog = openFileDialog();
  ASSERT_NE(dialog, nullptr);
  // The task is still pending while the dialog is open, so showing the dialog does not block.
  EXPECT_FALSE(choice.isReady());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select the target folder"));
  EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
  EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
  EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Choose target folder"));

  // Selects the folder by its full path inside the directory the dialog shows, so accepting yields
  // exactly `photos`.
  dialog->setDirectory(QString::fromStdString(dir.path()));
  dialog->selectFile(photos);
  // Through the base: QFileDialog checks the selection in its own (protected) accept().
  static_cast<QDialog*>(dialog)->accept();
  EXPECT_EQ(waitForTask(std::move(choice)), std::optional<QString>(photos));
  deleteClosedDialogs();
  // Only holds after the deferred deletion above; a closed but undeleted dialog would still be a
  // top-level widget.
  EXPECT_EQ(openFileDialog(), nullptr);
}

TEST(FileDialogFolderChooserTest, AnswersNoneWhenCancelled) {
  FileDialogFolderChooser chooser;
  QCoro::Task<std::optional<QString>> choice =
      chooser.chooseFolder(QStringLiteral("Select"), QStringLiteral("Add"));
  QFileDialog* dialog = openFileDialog();
  ASSERT_NE(dialog, nullptr);
  // Rejecting must resolve the task to none rather than to an empty path.
  dialog->reject();
  EXPECT_EQ(waitForTask(std::move(choice)), std::nullopt);
  deleteClosedDialogs();
}

}  // namespace
}  // namespace tavrine
