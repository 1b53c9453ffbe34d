// The screen driven as a desktop user drives it: the wheel, the keyboard, and texts from outside.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <string>
#include <vector>

#include "support/dialog_test_support.h"
#include "support/inventory_page_widget_fixture.h"
#include "support/test_agent.h"
#include "tavrine/screen/source_list.h"
#include "tavrine/widgets/material_widgets.h"

namespace tavrine {
namespace {

using test_support::drawsAsPlainText;
using test_support::localSettings;

// One notch of a mouse wheel at `widget`'s centre, delivered as the window system delivers it:
// to the widget under the pointer, and on to its parents while none takes it.
void wheelNotch(QWidget* widget, int angleDelta) {
  const QPoint local = widget->rect().center();
  QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, angleDelta),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&event);
  // Straight to notify(): sendEvent() would mark the event as sent by the program, and Qt gives
  // such a wheel event to its receiver alone.
  QApplication::instance()->notify(widget, &event);
}

class InventoryPageInputTest : public test_support::InventoryPageWidgetTest {
 protected:
  SourceCard* card(int index) { return page->sourceList()->card(index); }
};

TEST_F(InventoryPageInputTest, TheWheelOverAClosedDropDownScrollsThePaneAndChangesNothing) {
  AppSettings settings =
      localSettings({"/photos/a", "/photos/b", "/photos/c", "/photos/d", "/photos/e"}, "/lib");
  settings.localWorkspace.sources[1].organizationMode =
      velmarq::SourceOrganizationMode::eventFolders;
  store(settings);
  start();
  QScrollBar* bar = page->leftPane()->verticalScrollBar();
  ASSERT_TRUE(until([&]() { return bar->maximum() > 0; }))
      << "the source pane must scroll for this test";

  struct Case {
    const char* name;
    QComboBox* dropDown;
  };
  const std::vector<Case> cases = {
      {"organisation mode of the first card", card(0)->organizationField()->comboBox()},
      {"organisation mode of the second card", card(1)->organizationField()->comboBox()},
      {"dates in event folders", card(1)->dateField()->comboBox()},
      {"organisation mode of the last card", card(4)->organizationField()->comboBox()},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    page->leftPane()->ensureWidgetVisible(test.dropDown);
    const std::vector<velmarq::PhotoSource> before = state().sources();
    const int index = test.dropDown->currentIndex();
    const int position = bar->value();
    // Down where the pane can go down, else up.
    const bool down = position < bar->maximum();
    for (int notch = 0; notch < 3; ++notch)
      wheelNotch(test.dropDown, down ? -120 : 120);
    page->redrawNow();

    EXPECT_EQ(test.dropDown->currentIndex(), index);
    EXPECT_EQ(state().sources(), before);
    EXPECT_FALSE(test.dropDown->hasFocus());
    if (down)
      EXPECT_GT(bar->value(), position);
    else
      EXPECT_LT(bar->value(), position);
  }

  // The keyboard still chooses while the drop-down has focus.
  QComboBox* mode = card(0)->organizationField()->comboBox();
  mode->setFocus();
  QTest::keyClick(mode, Qt::Key_Down);
  EXPECT_EQ(state().sources()[0].organizationMode,
            velmarq::SourceOrganizationMode::preserveFolderStructure);
}

TEST_F(InventoryPageInputTest, TheProcessingChipShowsTheAgentNameAsPlainText) {
  const QString name = QStringLiteral("<b>Bold</b> <font color=red>Agent</font>");
  test_support::TestAgent agent;
  agent.setHandler([&](const test_support::RecordedRequest& request) {
    if (request.target == "/v1/info") {
      return test_support::jsonReply(
          R"({"name":")" + name.toUtf8().replace('"', "\\\"") +
          R"(","version":"<h1>2</h1>","apiVersion":1,"allowedRoots":[],"capabilities":[]})");
    }
    return test_support::jsonReply(R"({"error":"not here"})", 503);
  });
  AppSettings settings;
  settings.processingMode = ProcessingMode::remote;
  settings.agentUrl = agent.baseUrl().toStdString();
  store(settings);
  start();
  ASSERT_TRUE(until([&]() { return state().agentInfo().has_value() && !state().busy(); }));

  const QString shown = name + QStringLiteral(" <h1>2</h1>");
  ASSERT_EQ(page->processingChip()->text(), shown);
  const QLabel* label = nullptr;
  for (const QLabel* child : page->processingChip()->findChildren<QLabel*>()) {
    if (child->text() == shown)
      label = child;
  }
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(drawsAsPlainText(label, shown));
}

}  // namespace
}  // namespace tavrine
