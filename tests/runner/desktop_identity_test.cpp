#include "desktop_identity.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QSize>

namespace tavrine {
namespace {

// Puts the application's desktop id and window icon back as they were.
struct RestoreIdentity {
  ~RestoreIdentity() {
    QGuiApplication::setDesktopFileName(desktopFileName);
    QGuiApplication::setWindowIcon(windowIcon);
  }
  QString desktopFileName = QGuiApplication::desktopFileName();
  QIcon windowIcon = QGuiApplication::windowIcon();
};

// The window system groups the window with the menu entry by this id, and the installed desktop
// entry, icon and metadata carry the same name.
TEST(DesktopIdentityTest, GivesTheWindowSystemTheProgramsIdAndIcon) {
  const RestoreIdentity restore;
  applyDesktopIdentity();
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("com.velmarq.tavrine"));
  EXPECT_EQ(desktopAppId(), QGuiApplication::desktopFileName());

  const QIcon icon = QGuiApplication::windowIcon();
  const QList<QSize> sizes = icon.availableSizes();
  for (const int pixels : {16, 22, 24, 32, 48, 64, 128, 256, 512})
    EXPECT_TRUE(sizes.contains(QSize(pixels, pixels))) << pixels;
  // Each rendering is the drawing itself: opaque in the middle, clear in the corner outside the
  // rounded square.
  for (const int pixels : {16, 48, 512}) {
    const QImage image = icon.pixmap(QSize(pixels, pixels)).toImage();
    ASSERT_EQ(image.size(), QSize(pixels, pixels));
    EXPECT_EQ(qAlpha(image.pixel(pixels / 2, pixels / 2)), 255) << pixels;
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << pixels;
  }
}

}  // namespace
}  // namespace tavrine
