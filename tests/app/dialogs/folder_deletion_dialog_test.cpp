/*
 * Tests the dialog that asks whether to delete an empty source folder from disk, covering its
 * keyboard paths and a click beside it. askToDeleteEmptySourceFolder returns a task that startTask
 * runs. The fixture finds the open dialog by its object name, hands it to a case's keys, then
 * waits for the task's answer: true means delete, false means keep, and nullopt from answerWith
 * means the dialog did not finish.
 */
#include "tavrine/dialogs/folder_deletion_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <functional>
#include <vector>

#include "support/accessible_tree.h"
#include "support/dialog_test_support.h"
#include "tavrine/widgets/material_dialog.h"

namespace tavrine {
namespace {

using test_support::startTask;
using test_support::waitUntil;

class FolderDeletionDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(900, 650);
    window_.show();
    // Activation matters because the keyboard cases read and type into
    // QApplication::focusWidget(), which stays null while no window of the application is active.
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }

  // Opens the dialog, lets `act` work it, and answers what it completed with (none when it is
  // still open).
  std::optional<bool> answerWith(const std::function<void(MaterialDialog*)>& act) {
    // The dialog is looked up right after the task starts, so this relies on
    // askToDeleteEmptySourceFolder showing it before it first waits.
    auto answer = startTask(askToDeleteEmptySourceFolder(&window_, QStringLiteral("/photos/a")));
    // The lookup is by object name, so another MaterialDialog under the window cannot be mistaken
    // for this one.
    auto* dialog = window_.findChild<MaterialDialog*>(QStringLiteral("folderDeletionDialog"));
    // Returning here lets the case fail through its comparison instead of calling `act` with a
    // null dialog.
    if (dialog == nullptr) {
      ADD_FAILURE() << "no dialog";
      return std::nullopt;
    }
    act(dialog);
    // If the dialog never finishes, nullopt is returned, and that never equals a case's expected
    // true or false.
    if (!waitUntil([&] { return answer->finished; }))
      return std::nullopt;
    return answer->value;
  }

  QWidget window_;
};

// Deleting a folder from disk is never what Return does by itself: the dialog opens with the
// keyboard on "Keep folder on disk" and has no default; the deletion takes Tab, then Return.
TEST_F(FolderDeletionDialogTest, TheKeyboardKeepsTheFolderUnlessDeletionIsChosen) {
  struct Case {
    const char* name;
    std::function<void(MaterialDialog*)> keys;
    bool deleted;
  };
  // Each case opens a fresh dialog over the same window and expects the answer it completes with.
  const std::vector<Case> cases = {
      {"Return as it opens",
       [](MaterialDialog* dialog) {
         // A failed ASSERT here returns only from the lambda, so the dialog stays open, waitUntil
         // gives up, and answerWith yields nullopt.
         ASSERT_EQ(QApplication::focusWidget(),
                   dialog->action(QStringLiteral("Keep folder on disk")));
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
       },
       false},
      {"Escape",
       [](MaterialDialog*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); },
       false},
      {"Tab to the deletion, then Return",
       [](MaterialDialog* dialog) {
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         ASSERT_EQ(QApplication::focusWidget(),
                   dialog->action(QStringLiteral("Delete folder from disk")));
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
       },
       true},
  };
  // SCOPED_TRACE tags any failure with the case name, since all three share one test.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(answerWith(test.keys), std::optional<bool>(test.deleted));
  }
}

TEST_F(FolderDeletionDialogTest, AClickBesideItLeavesItOpenAndItIsInTheWindowsTree) {
  auto answer = startTask(askToDeleteEmptySourceFolder(&window_, QStringLiteral("/photos/a")));
  QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
  // The short wait lets the click be processed before checking that the task is still unfinished.
  QTest::qWait(20);
  EXPECT_FALSE(answer->finished);
  QAccessibleInterface* dialog =
      test_support::findAccessible(test_support::accessibleTreeOf(&window_), QAccessible::Dialog,
                                   QStringLiteral("Remove empty source folder?"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(test_support::findAccessible(dialog, QAccessible::PushButton,
                                         QStringLiteral("Delete folder from disk")),
            nullptr);
  // QPushButton::click() answers without keyboard or mouse input, which also closes the dialog for
  // the rest of the run.
  window_.findChild<MaterialDialog*>()->action(QStringLiteral("Keep folder on disk"))->click();
  ASSERT_TRUE(waitUntil([&] { return answer->finished; }));
  EXPECT_EQ(answer->value, std::optional<bool>(false));
}

}  // namespace
}  // namespace tavrine
