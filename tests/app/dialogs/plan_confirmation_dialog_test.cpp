/*
 * Tests the plan confirmation dialog shown from a PlanConfirmation summary, covering its texts,
 * answers, keyboard use and button layout. move builds one MoveAction, and confirmationOf tallies
 * actions into counts and byte totals the way the dialog's figures are expected to read.
 * answerWith posts a zero-delay callback, then calls showPlanConfirmationDialog through
 * waitForTask. Once the event loop runs, that callback finds the visible dialog and lets the test
 * drive it, while a 5 s deadline rejects any dialog that is still open. The answers are true for
 * Move files, false for Cancel, and nullopt when the dialog closes without an answer.
 */
#include "tavrine/dialogs/plan_confirmation_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

#include "support/wait_for.h"

namespace tavrine {
namespace {

using test_support::waitForTask;

velmarq::MoveAction move(bool isDuplicate, int64_t sizeBytes) {
  velmarq::MoveAction action;
  action.source = "/photos/a.jpg";
  // Only the destination and the duplicate flag differ between the two kinds; every action shares
  // one source path.
  action.destination = isDuplicate ? "/library/duplicates/a.jpg" : "/library/a.jpg";
  action.isDuplicate = isDuplicate;
  action.sizeBytes = sizeBytes;
  return action;
}

// moveCount counts every action. For example, {new 1500, new 500, duplicate 2048} gives newCount
// 2, newBytes 2000, duplicateCount 1 and duplicateBytes 2048.
PlanConfirmation confirmationOf(std::vector<velmarq::MoveAction> moves, bool partialScan) {
  PlanConfirmation confirmation;
  confirmation.moveCount = moves.size();
  for (const velmarq::MoveAction& action : moves) {
    if (action.isDuplicate) {
      ++confirmation.duplicateCount;
      confirmation.duplicateBytes += action.sizeBytes;
    } else {
      ++confirmation.newCount;
      confirmation.newBytes += action.sizeBytes;
    }
  }
  confirmation.partialScan = partialScan;
  return confirmation;
}

QStringList labelTexts(QWidget* dialog) {
  QStringList texts;
  for (QLabel* label : dialog->findChildren<QLabel*>())
    texts << label->text();
  return texts;
}

class PlanConfirmationDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(900, 650);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // Opens the dialog, lets `answer` work it once it is on show, and returns its answer.
  std::optional<bool> answerWith(const PlanConfirmation& confirmation,
                                 std::function<void(PlanConfirmationDialog*)> answer) {
    // A zero-delay timer can fire only once an event loop runs, which happens after the call below
    // has begun, so the callback sees the dialog that call opened.
    QTimer::singleShot(0, &window_, [this, answer]() {
      PlanConfirmationDialog* open = nullptr;
      // Dialogs from earlier answerWith calls in the same test may still be children of the
      // window; only a visible one is driven, and with several the last one found wins.
      for (auto* dialog : window_.findChildren<PlanConfirmationDialog*>()) {
        if (dialog->isVisible())
          open = dialog;
      }
      if (!open) {
        ADD_FAILURE() << "no plan confirmation dialog on show";
        return;
      }
      answer(open);
    });
    // A deadline: a dialog still open after it is closed without an answer.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &window_, [this]() {
      ADD_FAILURE() << "the dialog did not close";
      for (auto* dialog : window_.findChildren<PlanConfirmationDialog*>())
        dialog->reject();
    });
    deadline.start(5000);
    // The task's optional<bool> is returned as is, so a dialog rejected by the deadline yields
    // nullopt.
    return waitForTask(showPlanConfirmationDialog(&window_, confirmation));
  }

  QWidget window_;
};

TEST_F(PlanConfirmationDialogTest, ShowsTheCountsSizesAndClosingSentence) {
  const PlanConfirmation confirmation =
      confirmationOf({move(false, 1500), move(false, 500), move(true, 2048)}, false);
  QStringList texts;
  answerWith(confirmation, [&](PlanConfirmationDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Scan summary"));
    texts = labelTexts(dialog);
    dialog->reject();
  });
  EXPECT_TRUE(texts.contains(QStringLiteral("Scan summary")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Media files found")));
  // "3" is the moveCount, which counts new files and duplicates together.
  EXPECT_TRUE(texts.contains(QStringLiteral("3")));
  EXPECT_TRUE(texts.contains(QStringLiteral("New files")));
  // Two new files total 2000 bytes and the single duplicate has 2048 bytes, yet both are expected
  // to read "2.0 KB".
  EXPECT_TRUE(texts.contains(QStringLiteral("2 · 2.0 KB")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Exact duplicates")));
  EXPECT_TRUE(texts.contains(QStringLiteral("1 · 2.0 KB")));
  EXPECT_TRUE(texts.contains(
      QStringLiteral("2 new files will be moved to the target library. 1 duplicates will be moved "
                     "to the duplicates subdirectory. Every copy is verified before its source is "
                     "removed.")));
  // partialScan is false, so the warning must be absent.
  EXPECT_FALSE(texts.contains(QStringLiteral(
      "Partial scan: this plan contains only files that were fully scanned before you stopped.")));
}

TEST_F(PlanConfirmationDialogTest, OnlyDuplicatesShowZeroNewFiles) {
  QStringList texts;
  answerWith(confirmationOf({move(true, 10)}, false), [&](PlanConfirmationDialog* dialog) {
    texts = labelTexts(dialog);
    dialog->reject();
  });
  // With no new files, both the count and the size read zero: "0 · 0 B".
  EXPECT_TRUE(texts.contains(QStringLiteral("0 · 0 B")));
  // A substring filter is used because this sentence is only the opening of the longer closing
  // label.
  EXPECT_TRUE(
      texts.filter(QStringLiteral("0 new files will be moved to the target library. ")).size() ==
      1);
}

TEST_F(PlanConfirmationDialogTest, StoppedScanShowsThePartialScanWarningFirst) {
  QStringList texts;
  answerWith(confirmationOf({move(false, 10)}, true), [&](PlanConfirmationDialog* dialog) {
    texts = labelTexts(dialog);
    dialog->reject();
  });
  const int warning = texts.indexOf(QStringLiteral(
      "Partial scan: this plan contains only files that were fully scanned before you stopped."));
  ASSERT_GE(warning, 0);
  // A lower index means the warning label comes before the first summary label in child order.
  EXPECT_LT(warning, texts.indexOf(QStringLiteral("Media files found")));
}

TEST_F(PlanConfirmationDialogTest, MoveFilesAnswersTrueCancelFalseOutsideClickNothing) {
  const PlanConfirmation confirmation = confirmationOf({move(false, 10)}, false);
  EXPECT_EQ(answerWith(confirmation,
                       [](PlanConfirmationDialog* dialog) {
                         QTest::mouseClick(dialog->action(QStringLiteral("Move files")),
                                           Qt::LeftButton);
                       }),
            std::optional<bool>(true));
  EXPECT_EQ(answerWith(confirmation,
                       [](PlanConfirmationDialog* dialog) {
                         QTest::mouseClick(dialog->action(QStringLiteral("Cancel")),
                                           Qt::LeftButton);
                       }),
            std::optional<bool>(false));
  EXPECT_EQ(answerWith(confirmation,
                       [this](PlanConfirmationDialog* dialog) {
                         // The dialog lives inside the window rather than as its own window, so
                         // (5, 5) in window coordinates lands beside it.
                         EXPECT_FALSE(dialog->isWindow());
                         QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {},
                                           QPoint(5, 5));
                       }),
            std::nullopt);
}

// The keyboard alone: "Move files" is the default and has the focus when the dialog opens; a
// focused "Cancel" takes Return for itself; Escape closes without an answer.
TEST_F(PlanConfirmationDialogTest, TheKeyboardAnswersAsTheButtonsDo) {
  const PlanConfirmation confirmation = confirmationOf({move(false, 10)}, false);
  struct Case {
    const char* name;
    std::function<void(PlanConfirmationDialog*)> keys;
    std::optional<bool> answer;
  };
  const std::vector<Case> cases = {
      {"Return as it opens",
       [](PlanConfirmationDialog* dialog) {
         ASSERT_EQ(dialog->focusWidget(), dialog->action(QStringLiteral("Move files")));
         QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
       },
       true},
      {"keypad Enter as it opens",
       [](PlanConfirmationDialog* dialog) {
         // KeypadModifier marks this as the keypad key, which is expected to answer like Return.
         QTest::keyClick(dialog->focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
       },
       true},
      {"Tab to Cancel, then Return",
       [](PlanConfirmationDialog* dialog) {
         // One Tab from the focused "Move files" reaches "Cancel", even though Cancel sits to its
         // left, as the layout test below checks.
         QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
         ASSERT_EQ(dialog->focusWidget(), dialog->action(QStringLiteral("Cancel")));
         QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
       },
       false},
      {"Escape",
       [](PlanConfirmationDialog* dialog) {
         // Escape closes the dialog without an answer, giving nullopt rather than false.
         QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
       },
       std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(answerWith(confirmation, test.keys), test.answer);
  }
}

TEST_F(PlanConfirmationDialogTest, ButtonsComeInOrderCancelThenMoveFiles) {
  answerWith(confirmationOf({move(false, 10)}, false), [](PlanConfirmationDialog* dialog) {
    QPushButton* cancel = dialog->action(QStringLiteral("Cancel"));
    QPushButton* moveFiles = dialog->action(QStringLiteral("Move files"));
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(moveFiles, nullptr);
    // Comparing x positions works because both buttons are in the same dialog and share one
    // coordinate space.
    EXPECT_LT(cancel->x(), moveFiles->x());
    // "Move files" is marked as the filled button through a dynamic property that the code under
    // test sets.
    EXPECT_EQ(moveFiles->property("buttonStyle").toString(), QStringLiteral("filled"));
    dialog->reject();
  });
}

}  // namespace
}  // namespace tavrine
