#include "tavrine/widgets/material_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <vector>

#include "support/dialog_test_support.h"
#include "tavrine/widgets/material_widgets.h"

namespace tavrine {
namespace {

using test_support::waitUntil;

constexpr int kContentWidth = 420;

// A text of the dialog's content wraps at the dialog's content width, whatever its length: a
// short question is not squeezed into a narrow column beside an empty half of the dialog.
TEST(MaterialDialogTest, AWrappedTextSpansTheContentWidth) {
  const std::vector<QString> texts = {
      QStringLiteral("The source folder is empty. Do you also want to delete it from disk?"),
      QStringLiteral("Short line."),
      QStringLiteral("The source folder is empty. Do you also want to delete it from disk?\n\n"
                     "/photos/a"),
      QStringLiteral("Uses each file's capture date. Year-only source folders are removed, undated "
                     "intermediate folders receive the year, and an undated final folder receives "
                     "the full date. Example: Day trips/2002/Zoo becomes 2002/2002 Day trips/"
                     "2002-12-31 Zoo."),
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    QWidget window;
    window.resize(900, 650);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* dialog = new MaterialDialog(&window, QStringLiteral("Question"), kContentWidth,
                                      MaterialDialog::Dismissal::onlyByActions);
    QLabel* label = createText(text, TextRole::bodyMedium, dialog);
    dialog->contentLayout()->addWidget(label);
    dialog->addAction(QStringLiteral("Keep folder on disk"), ButtonStyle::text, 2);
    dialog->showOverParent();
    ASSERT_TRUE(waitUntil([&] { return label->isVisible() && label->width() > 0; }));
    QTest::qWait(20);  // the refit after the first layout
    EXPECT_EQ(label->width(), kContentWidth);
    EXPECT_EQ(dialog->width(), label->width() + 2 * 24);
  }
}

// The keyboard goes back where it was when the dialog closes: to the control it was on, or to
// none when it was on none (a dialog opened with the mouse), not to the window's first control.
TEST(MaterialDialogTest, ClosingGivesTheKeyboardBackWhereItWas) {
  for (const bool keyboardOnAButton : {true, false}) {
    SCOPED_TRACE(keyboardOnAButton);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QPushButton(QStringLiteral("Processing settings"), &window);
    auto* second = new QPushButton(QStringLiteral("Move to target folder"), &window);
    for (QPushButton* button : {first, second}) {
      button->setFocusPolicy(Qt::TabFocus);
      layout->addWidget(button);
    }
    window.resize(900, 650);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    if (keyboardOnAButton)
      second->setFocus(Qt::TabFocusReason);
    else if (QApplication::focusWidget() != nullptr)
      QApplication::focusWidget()->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), keyboardOnAButton ? second : nullptr);

    auto* dialog = new MaterialDialog(&window, QStringLiteral("Organization modes"), 420,
                                      MaterialDialog::Dismissal::byOutsideClick);
    dialog->addAction(QStringLiteral("Close"), ButtonStyle::text, QDialog::Accepted);
    dialog->showOverParent();
    ASSERT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    QTest::qWait(10);
    EXPECT_EQ(QApplication::focusWidget(), keyboardOnAButton ? second : nullptr);
  }
}

}  // namespace
}  // namespace tavrine
