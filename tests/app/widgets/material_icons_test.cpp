/*
 * Checks the Material icon helpers against the installed icon font. Each listed icon's name shapes
 * into one 24-pixel glyph that paints visible pixels, and an unknown code point has no name. Only
 * the help icon is drawn mirrored right to left. render paints an icon black on a transparent
 * 48×48 image, which the two counters then measure by alpha.
 */
#include "tavrine/widgets/material_icons.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace tavrine {
namespace {

// The icons the glyph test loops over; an icon left out of this list goes unchecked.
constexpr char32_t kEveryIcon[] = {
    icons::kAdd,
    icons::kArrowUpward,
    icons::kComputer,
    icons::kDeleteOutline,
    icons::kDragHandle,
    icons::kDriveFileMove,
    icons::kDriveFileMoveOutline,
    icons::kFolderOpen,
    icons::kHelpOutline,
    icons::kInfoOutline,
    icons::kCheck,
    icons::kNetworkCheck,
    icons::kCancelOutlined,
    icons::kContentCopyOutlined,
    icons::kCopyAllOutlined,
    icons::kDnsOutlined,
    icons::kFolderOutlined,
    icons::kPhotoOutlined,
    icons::kSettingsOutlined,
    icons::kStopCircleOutlined,
};

QImage render(char32_t codePoint, Qt::LayoutDirection direction) {
  QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintMaterialIcon(&painter, QRect(0, 0, 48, 48), codePoint, Qt::black, direction);
  return image;
}

// The share of pixels whose coverage differs clearly between two images of the same size.
double differingShare(const QImage& a, const QImage& b) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      // Alpha differences of up to 96 out of 255 are ignored, so antialiased glyph edges do not
      // count as a difference.
      if (std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 96)
        ++differing;
    }
  }
  // The count is divided by a's pixel count; b is read at the same coordinates, so it must be at
  // least as large as a.
  return double(differing) / (a.width() * a.height());
}

int paintedPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Alpha above 64 counts as painted, so faint antialiasing fringes are left out.
      if (qAlpha(image.pixel(x, y)) > 64)
        ++count;
    }
  }
  return count;
}

TEST(MaterialIconsTest, EveryIconIsOneGlyphOfTheInstalledFont) {
  ASSERT_TRUE(loadMaterialIconFont()) << "fonts-material-design-icons-iconfont is not installed";
  const QFontMetrics metrics(materialIconFont(24));
  for (char32_t codePoint : kEveryIcon) {
    const QString name = materialIconName(codePoint);
    SCOPED_TRACE(name.toStdString());
    ASSERT_FALSE(name.isEmpty());
    // The name is shaped into its ligature: one glyph as wide as the icon's size.
    EXPECT_EQ(metrics.horizontalAdvance(name), 24);
    EXPECT_GT(paintedPixels(render(codePoint, Qt::LeftToRight)), 20);
  }
}

TEST(MaterialIconsTest, UnknownCodePointHasNoName) {
  EXPECT_TRUE(materialIconName(0xE000).isEmpty());
}

TEST(MaterialIconsTest, OnlyTheHelpIconMirrorsInRightToLeft) {
  ASSERT_TRUE(loadMaterialIconFont());
  const QImage help = render(icons::kHelpOutline, Qt::LeftToRight);
  const QImage helpRightToLeft = render(icons::kHelpOutline, Qt::RightToLeft);
  // Under 0.2% of pixels may differ from the mirrored left-to-right image, while over 1% must
  // differ from the unmirrored one, so the glyph really flips.
  EXPECT_LT(differingShare(helpRightToLeft, help.mirrored(true, false)), 0.002);
  EXPECT_GT(differingShare(helpRightToLeft, help), 0.01);

  const QImage move = render(icons::kDriveFileMove, Qt::LeftToRight);
  // Exact image equality: the move icon is drawn the same in both directions.
  EXPECT_EQ(render(icons::kDriveFileMove, Qt::RightToLeft), move);
}

}  // namespace
}  // namespace tavrine
