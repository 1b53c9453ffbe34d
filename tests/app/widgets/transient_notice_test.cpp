#include "tavrine/widgets/transient_notice.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace tavrine {
namespace {

using namespace std::chrono_literals;

TEST(TransientNoticeTest, ShowsOverTheBottomEdgeOfTheWindow) {
  QWidget window;
  window.resize(900, 650);
  window.show();
  TransientNotice::show(&window, QStringLiteral("Choose a target folder first."));

  TransientNotice* notice = TransientNotice::current(&window);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), QStringLiteral("Choose a target folder first."));
  EXPECT_TRUE(notice->isVisible());
  const QRect area = notice->geometry();
  EXPECT_TRUE(window.rect().contains(area));
  EXPECT_GT(area.top(), window.height() / 2);
  EXPECT_LE(window.height() - area.bottom(), 24);
}

TEST(TransientNoticeTest, TheFirstNoticeOfAWindowIsTallEnoughForAllItsLines) {
  QWidget window;
  window.resize(900, 650);
  window.show();
  const QString text = QStringLiteral(
      "Scan and plan failed: FileSystemException: Cannot open file, path = "
      "'/Volumes/Backup/Photos/a folder with a long name/another long folder/IMG_0001.JPG'");
  TransientNotice::show(&window, text);

  TransientNotice* notice = TransientNotice::current(&window);
  ASSERT_NE(notice, nullptr);
  // The height is that of the wrapped text with the notice's own padding and font.
  EXPECT_EQ(notice->height(), notice->heightForWidth(notice->width()));
  EXPECT_GT(notice->height(), 2 * notice->fontMetrics().height());
  EXPECT_LE(notice->geometry().bottom(), window.height());
}

TEST(TransientNoticeTest, NewestReplacesTheOneOnShow) {
  QWidget window;
  window.resize(900, 650);
  window.show();
  TransientNotice::show(&window, QStringLiteral("first"), 200ms);
  QTest::qWait(120);
  // Long enough that a loaded machine's late timers cannot end it before the check below.
  TransientNotice::show(&window, QStringLiteral("second"), 1000ms);

  EXPECT_EQ(window.findChildren<TransientNotice*>().size(), 1);
  ASSERT_NE(TransientNotice::current(&window), nullptr);
  EXPECT_EQ(TransientNotice::current(&window)->text(), QStringLiteral("second"));
  // The second notice runs its own time: it is still there after the first one's would have
  // ended, and then goes away.
  QTest::qWait(120);
  EXPECT_NE(TransientNotice::current(&window), nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(TransientNotice::current(&window) == nullptr, 5000);
}

TEST(TransientNoticeTest, DefaultDurationIsFourSeconds) {
  EXPECT_EQ(TransientNotice::kDefaultDuration, 4000ms);
}

}  // namespace
}  // namespace tavrine
