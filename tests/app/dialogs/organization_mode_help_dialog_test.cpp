/*
 * Tests the organization-mode help dialog. showOrganizationModeHelp opens it at once and returns a
 * QPointer to a MaterialDialog rather than a task, so each test observes its closing as that
 * pointer turning null after deletion. The checks cover its title, the order and wording of its
 * labels, and that the Close button, Return, Escape and a click beside it each close and delete
 * it.
 */
#include "tavrine/dialogs/organization_mode_help_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "tavrine/widgets/material_dialog.h"

namespace tavrine {
namespace {

class OrganizationModeHelpDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(900, 650);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  QWidget window_;
};

TEST_F(OrganizationModeHelpDialogTest, ShowsTheThreeModesInOrderWithTypographicApostrophes) {
  QPointer<MaterialDialog> dialog = showOrganizationModeHelp(&window_);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Organization modes"));
  QStringList texts;
  // findChildren returns labels in child order, and the order checks below compare positions in
  // this list.
  for (QLabel* label : dialog->findChildren<QLabel*>())
    texts << label->text();
  const int capture = texts.indexOf(QStringLiteral("Organize by capture date"));
  const int preserve = texts.indexOf(QStringLiteral("Preserve source folder structure"));
  const int events = texts.indexOf(QStringLiteral("Organize event folders"));
  // Only capture is checked for presence; capture < preserve then forces preserve >= 1, and
  // preserve < events forces events >= 2, so all three must be found.
  ASSERT_GE(capture, 0);
  EXPECT_LT(capture, preserve);
  EXPECT_LT(preserve, events);
  // filter matches substrings, so a count of 1 means exactly one label holds the phrase with the
  // typographic apostrophe U+2019, not an ASCII one.
  EXPECT_EQ(texts.filter(QString::fromUtf16(u"Uses each file\u2019s capture date.")).size(), 1);
  EXPECT_EQ(texts.filter(QString::fromUtf16(u"with each file\u2019s capture date; this can split"))
                .size(),
            1);
  EXPECT_TRUE(
      texts.contains(QStringLiteral("Places media in the configured date hierarchy. Example: "
                                    "2024/2024-05/2024-05-18/photo.jpg.")));
  // Closing here keeps the dialog from lingering while the fixture tears down.
  dialog->close();
}

TEST_F(OrganizationModeHelpDialogTest, CloseButtonClosesAndDeletesIt) {
  QPointer<MaterialDialog> dialog = showOrganizationModeHelp(&window_);
  ASSERT_TRUE(dialog);
  QPushButton* close = dialog->action(QStringLiteral("Close"));
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  // QTRY polls for up to 2000 ms, since deletion happens after the click returns.
  QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 2000);
}

TEST_F(OrganizationModeHelpDialogTest, ReturnAndEscapeCloseIt) {
  // Each key gets a new dialog, because the first one is deleted once it closes.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    QPointer<MaterialDialog> dialog = showOrganizationModeHelp(&window_);
    ASSERT_TRUE(dialog);
    // Return closes it only because Close holds the focus when it opens.
    ASSERT_EQ(dialog->focusWidget(), dialog->action(QStringLiteral("Close")));
    QTest::keyClick(dialog->focusWidget(), key);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 2000);
  }
}

TEST_F(OrganizationModeHelpDialogTest, ClickOutsideClosesIt) {
  QPointer<MaterialDialog> dialog = showOrganizationModeHelp(&window_);
  ASSERT_TRUE(dialog);
  QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
  QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 2000);
}

}  // namespace
}  // namespace tavrine
