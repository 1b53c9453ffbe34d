/*
 * Checks that an ElidedLabel too narrow for its text shows a shortened text and keeps the full
 * text as its tool tip. Its context menu's Copy puts the whole text on the clipboard, not the
 * shortened one.
 */
#include "tavrine/widgets/elided_label.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "support/context_menu.h"

namespace tavrine {
namespace {

TEST(ElidedLabelTest, ACutTextCanBeReadInTheToolTipAndCopiedWhole) {
  const QString path = QStringLiteral(
      "/srv/photos/a very long folder name/another long folder name/"
      "and one more/IMG_0001.jpg");
  QWidget window;
  auto* label = new ElidedLabel(&window);
  label->setText(path);
  label->setGeometry(0, 0, 120, 24);
  window.resize(200, 40);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_NE(label->displayedText(), path);
  EXPECT_EQ(label->toolTip(), path);

  // Seeding the clipboard with other text shows that Copy really replaced it.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  EXPECT_EQ(test_support::useContextMenu(label, QPoint(10, 10), QStringLiteral("Copy")),
            QStringList{QStringLiteral("Copy")});
  EXPECT_EQ(QGuiApplication::clipboard()->text(), path);
}

}  // namespace
}  // namespace tavrine
