/*
 * Checks the outlined Material fields by painting them and reading pixels. The drop-down shows its
 * arrow under the application style sheet, and its open list marks the keyboard's entry without
 * moving entry text. A field's label takes the primary colour while focused, and ClampedLabel
 * paints in the colour it is given.
 */
#include "tavrine/widgets/material_widgets.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "tavrine/widgets/color_scheme.h"
#include "tavrine/widgets/theme.h"

namespace tavrine {
namespace {

// Counts the pixels of `area` in `image` that stand out from the colour at its top left corner.
int markedPixels(const QImage& image, const QRect& area) {
  // The top-left pixel is taken as the background, so the area must start outside what is being
  // counted.
  const QColor background = image.pixelColor(area.topLeft());
  int marked = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // Lightness differences of 40 or less count as the same background shade.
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
  // The arrow rectangle comes from the style itself, so the test follows wherever the style sheet
  // places the arrow.
  const QRect arrow =
      box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
  ASSERT_FALSE(arrow.isEmpty());
  const QImage picture = box->grab().toImage();
  // The rectangle is clipped to the grabbed picture so the loop never reads outside the image;
  // more than 10 standing-out pixels count as a drawn arrow.
  EXPECT_GT(markedPixels(picture, arrow.intersected(picture.rect())), 10);
}

// The list of an open drop-down marks the entry the keyboard is on, so the arrow keys show
// what Return will choose; marked or not, an entry's text stays where it is.
TEST(OutlinedDropDownTest, TheOpenListMarksTheEntryTheKeyboardIsOn) {
  QWidget window;
  window.setStyleSheet(themeStyleSheet(lightColorScheme()));
  auto* layout = new QVBoxLayout(&window);
  auto* field = new OutlinedDropDown(QStringLiteral("Organization mode"), &window);
  QComboBox* box = field->comboBox();
  box->addItems({QStringLiteral("Organize by capture date"),
                 QStringLiteral("Preserve source folder structure"),
                 QStringLiteral("Organize event folders")});
  layout->addWidget(field);
  window.resize(360, 120);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  box->showPopup();
  QAbstractItemView* list = box->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  std::map<int, std::set<int>> textStarts;
  // Down reaches entries 1 and 2, then Home goes back to entry 0, so each entry is the current one
  // once.
  for (int row : {1, 2, 0}) {
    SCOPED_TRACE(row);
    QTest::keyClick(list, row == 0 ? Qt::Key_Home : Qt::Key_Down);
    // Confirms the keyboard really reached the row before its picture is judged.
    ASSERT_EQ(list->currentIndex().row(), row);
    const QImage picture = list->viewport()->grab().toImage();
    auto rect = [&](int entry) { return list->visualRect(box->model()->index(entry, 0)); };
    // The background of each entry, at its leading edge where no text is drawn.
    auto background = [&](int entry) {
      // Two pixels in from the left edge at mid height, a point the entry's text does not reach.
      return picture.pixelColor(rect(entry).left() + 2, rect(entry).center().y());
    };
    // The next entry, wrapping from 2 to 0, is the unmarked comparison; for example, row 2 is
    // compared with entry 0.
    const int other = (row + 1) % 3;
    EXPECT_GT(qAbs(background(row).lightness() - background(other).lightness()), 8)
        << background(row).name().toStdString() << " " << background(other).name().toStdString();
    // Where the text of the entries that are not chosen (no check mark) begins.
    for (int entry : {1, 2}) {
      const QRect area = rect(entry);
      for (int x = area.left(); x <= area.right(); ++x) {
        // The first pixel darker than lightness 100, on the middle row or 3 pixels above it, marks
        // where text starts; the second row catches letters that miss the middle.
        if (picture.pixelColor(x, area.center().y()).lightness() < 100 ||
            picture.pixelColor(x, area.center().y() - 3).lightness() < 100) {
          textStarts[entry].insert(x);
          break;
        }
      }
    }
  }
  box->hidePopup();
  // A single start position per entry across all three pictures means marking an entry never
  // shifted its text.
  EXPECT_EQ(textStarts[1].size(), 1u);
  EXPECT_EQ(textStarts[2].size(), 1u);
}

// The label on a field's border takes the primary colour while the field has the keyboard and
// gives it back when the keyboard moves on, also after the field changed size while focused.
TEST(OutlinedFieldTest, TheLabelFollowsTheKeyboardInAndOut) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* mode = new OutlinedDropDown(QStringLiteral("Organization mode"), &window);
  mode->comboBox()->addItem(QStringLiteral("Organize by capture date"));
  auto* address = new OutlinedTextField(QStringLiteral("Agent address"), &window);
  layout->addWidget(mode);
  layout->addWidget(address);
  window.resize(360, 200);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Picks the child label whose text equals the field's label; an invalid colour comes back when
  // none matches.
  auto labelColour = [](const OutlinedField* field) {
    for (const QLabel* label : field->findChildren<QLabel*>()) {
      if (label->text() == field->label())
        return label->palette().color(QPalette::WindowText);
    }
    return QColor();
  };
  const ColorScheme scheme = lightColorScheme();

  // Each step acts, then gives the label colour expected on both fields afterwards.
  struct Step {
    const char* name;
    std::function<void()> act;
    QColor mode;
    QColor address;
  };
  const std::vector<Step> steps = {
      {"mode focused", [&] { mode->comboBox()->setFocus(Qt::TabFocusReason); }, scheme.primary,
       scheme.onSurfaceVariant},
      {"mode grows while focused", [&] { window.resize(380, 220); }, scheme.primary,
       scheme.onSurfaceVariant},
      {"address focused", [&] { address->lineEdit()->setFocus(Qt::TabFocusReason); },
       scheme.onSurfaceVariant, scheme.primary},
      {"mode focused again", [&] { mode->comboBox()->setFocus(Qt::BacktabFocusReason); },
       scheme.primary, scheme.onSurfaceVariant},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    // Lets the queued focus and resize events run before colours are read.
    QTest::qWait(10);
    // Comparing by name() uses only the #RRGGBB form, so alpha and colour spec are ignored.
    EXPECT_EQ(labelColour(mode).name(), step.mode.name());
    EXPECT_EQ(labelColour(address).name(), step.address.name());
  }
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
      // A strongly red pixel with little green or blue; more than 20 of them means the text was
      // drawn in the given red.
      if (pixel.red() > 150 && pixel.green() < 80 && pixel.blue() < 80)
        ++red;
    }
  }
  EXPECT_GT(red, 20);
}

}  // namespace
}  // namespace tavrine
