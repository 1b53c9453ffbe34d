#include "tavrine/widgets/material_widgets.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "tavrine/widgets/color_scheme.h"
#include "tavrine/widgets/theme.h"

namespace tavrine {
namespace {

// Counts the pixels of `area` in `image` that stand out from the colour at its top left corner.
int markedPixels(const QImage& image, const QRect& area) {
  const QColor background = image.pixelColor(area.topLeft());
  int marked = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (qAbs(pixel.lightness() - background.lightness()) > 40)
        ++marked;
    }
  }
  return marked;
}

TEST(OutlinedDropDownTest, ShowsADropDownArrowUnderTheApplicationStyleSheet) {
  QWidget window;
  window.setStyleSheet(themeStyleSheet(lightColorScheme()));
  auto* layout = new QVBoxLayout(&window);
  auto* field = new OutlinedDropDown(QStringLiteral("Organization mode"), &window);
  field->comboBox()->addItem(QStringLiteral("Organize by capture date"));
  layout->addWidget(field);
  window.resize(360, 120);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  QComboBox* box = field->comboBox();
  QStyleOptionComboBox option;
  option.initFrom(box);
  const QRect arrow =
      box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
  ASSERT_FALSE(arrow.isEmpty());
  const QImage picture = box->grab().toImage();
  EXPECT_GT(markedPixels(picture, arrow.intersected(picture.rect())), 10);
}

TEST(ClampedLabelTest, DrawsItsTextInTheColourGiven) {
  ClampedLabel label(2);
  label.setText(QStringLiteral("/photos/camera/IMG_0001.jpg"));
  label.setTextColor(QColor(200, 0, 0));
  label.resize(300, 40);
  const QImage picture = label.grab().toImage();
  int red = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QColor pixel = picture.pixelColor(x, y);
      if (pixel.red() > 150 && pixel.green() < 80 && pixel.blue() < 80)
        ++red;
    }
  }
  EXPECT_GT(red, 20);
}

}  // namespace
}  // namespace tavrine
