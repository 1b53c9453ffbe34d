// The screen driven as a desktop user drives it: the wheel, the keyboard, and texts from outside.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <string>
#include <vector>

#include "support/accessible_tree.h"
#include "support/dialog_test_support.h"
#include "support/gate.h"
#include "support/inventory_page_harness.h"
#include "support/inventory_page_widget_fixture.h"
#include "support/test_agent.h"
#include "tavrine/dialogs/agent_settings_dialog.h"
#include "tavrine/dialogs/plan_confirmation_dialog.h"
#include "tavrine/screen/duplicate_group_list.h"
#include "tavrine/screen/source_list.h"
#include "tavrine/widgets/color_scheme.h"
#include "tavrine/widgets/material_dialog.h"
#include "tavrine/widgets/material_widgets.h"
#include "tavrine/widgets/theme.h"

namespace tavrine {
namespace {

using test_support::drawsAsPlainText;
using test_support::localSettings;
using test_support::planWith;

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

// The number of pixels of `image` within a small distance of `color`.
int pixelsNear(const QImage& image, const QColor& color) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
              std::abs(pixel.blue() - color.blue()) <=
          24)
        ++count;
    }
  }
  return count;
}

// The application's theme for the life of the guard, then the look the tests run with again.
class ThemeApplied {
 public:
  ThemeApplied()
      : styleName_(QApplication::style()->name()),
        palette_(QApplication::palette()),
        font_(QApplication::font()),
        styleSheet_(qApp->styleSheet()) {
    applyTheme(qApp);
  }
  ~ThemeApplied() {
    qApp->setStyleSheet(styleSheet_);
    QApplication::setStyle(QStyleFactory::create(styleName_));
    QApplication::setPalette(palette_);
    QApplication::setFont(font_);
  }

 private:
  QString styleName_;
  QPalette palette_;
  QFont font_;
  QString styleSheet_;
};

class InventoryPageInputTest : public test_support::InventoryPageWidgetTest {
 protected:
  SourceCard* card(int index) { return page->sourceList()->card(index); }

  // Starts the screen with two sources (the second in event-folder mode) and a target, in an
  // active window, ready for the keyboard.
  void startWithTwoSources() {
    AppSettings settings = localSettings({"/photos/a", "/photos/b"}, "/library");
    settings.localWorkspace.sources[1].organizationMode =
        velmarq::SourceOrganizationMode::eventFolders;
    store(settings);
    startActive();
  }

  // The widgets that Tab reaches from `first`, `count` of them, `first` included.
  std::vector<QWidget*> tabChainFrom(QWidget* first, int count) {
    first->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> chain{QApplication::focusWidget()};
    while (static_cast<int>(chain.size()) < count) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      chain.push_back(QApplication::focusWidget());
    }
    return chain;
  }

  template <typename W>
  W* openDialog(const char* objectName = nullptr) {
    for (W* dialog : window()->findChildren<W*>()) {
      if (dialog->isVisible() &&
          (objectName == nullptr || dialog->objectName() == QLatin1String(objectName)))
        return dialog;
    }
    return nullptr;
  }
};

TEST_F(InventoryPageInputTest, ReturnAndEnterPressTheFocusedButton) {
  startWithTwoSources();
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));

    page->addSourceButton()->setFocus(Qt::TabFocusReason);
    const size_t chosen = chooser.confirmButtonTexts.size();
    press(key);
    ASSERT_TRUE(until([&]() { return chooser.confirmButtonTexts.size() == chosen + 1; }));
    EXPECT_EQ(chooser.confirmButtonTexts.back(), QStringLiteral("Add folder"));
    ASSERT_TRUE(until([&]() { return !state().busy(); }));

    page->chooseTargetButton()->setFocus(Qt::TabFocusReason);
    press(key);
    ASSERT_TRUE(until([&]() { return chooser.confirmButtonTexts.size() == chosen + 2; }));
    EXPECT_EQ(chooser.confirmButtonTexts.back(), QStringLiteral("Choose target folder"));
    ASSERT_TRUE(until([&]() { return !state().busy(); }));

    page->refreshTargetIndexButton()->setFocus(Qt::TabFocusReason);
    const size_t checks = factory->local->targetScanCalls.size();
    press(key);
    ASSERT_TRUE(until(
        [&]() { return factory->local->targetScanCalls.size() == checks + 1 && !state().busy(); }));

    factory->local->plan = planWith(1, 0, "/library");
    page->moveToTargetButton()->setFocus(Qt::TabFocusReason);
    press(key);
    ASSERT_TRUE(until([&]() { return openDialog<PlanConfirmationDialog>() != nullptr; }));
    openDialog<PlanConfirmationDialog>()->reject();
    ASSERT_TRUE(until([&]() { return openDialog<PlanConfirmationDialog>() == nullptr; }));
    ASSERT_TRUE(until([&]() { return !state().busy(); }));

    card(0)->helpButton()->setFocus(Qt::TabFocusReason);
    press(key);
    ASSERT_TRUE(until(
        [&]() { return openDialog<MaterialDialog>("organizationModeHelpDialog") != nullptr; }));
    openDialog<MaterialDialog>("organizationModeHelpDialog")->reject();

    page->processingSettingsButton()->setFocus(Qt::TabFocusReason);
    press(key);
    ASSERT_TRUE(until([&]() { return openDialog<AgentSettingsDialog>() != nullptr; }));
    openDialog<AgentSettingsDialog>()->reject();
    ASSERT_TRUE(
        until([&]() { return !state().busy() && openDialog<AgentSettingsDialog>() == nullptr; }));
  }

  // The remove button of the first card, last: the source goes.
  window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  card(0)->removeButton()->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Return);
  ASSERT_TRUE(until([&]() { return state().sources().size() == 1; }));
  EXPECT_EQ(state().sources()[0].path, "/photos/b");
}

// The confirmation opened from the keyboard takes the keyboard: Return there moves the files, and
// the screen beneath is out of Tab's reach while it is open.
TEST_F(InventoryPageInputTest, TheConfirmationTakesTheKeyboardAndReturnMovesTheFiles) {
  startWithTwoSources();
  factory->local->plan = planWith(2, 1, "/library");
  test_support::Gate scan;
  test_support::Gate execution;
  factory->local->scanGate = &scan;
  factory->local->executeGate = &execution;
  page->moveToTargetButton()->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Return);
  ASSERT_TRUE(until([&]() { return state().busy(); }));
  // The scan runs with the button disabled; then the confirmation opens.
  EXPECT_FALSE(page->moveToTargetButton()->isEnabled());
  scan.open();
  ASSERT_TRUE(until([&]() { return openDialog<PlanConfirmationDialog>() != nullptr; }));
  PlanConfirmationDialog* dialog = openDialog<PlanConfirmationDialog>();
  EXPECT_EQ(QApplication::focusWidget(), dialog->action(QStringLiteral("Move files")));
  for (int tab = 0; tab < 4; ++tab) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
  }
  EXPECT_EQ(QApplication::focusWidget(), dialog->action(QStringLiteral("Move files")));
  press(Qt::Key_Return);
  ASSERT_TRUE(until([&]() { return !factory->local->executeCalls.empty() && state().busy(); }));
  execution.open();
  ASSERT_TRUE(until([&]() { return !state().busy(); }));
  EXPECT_EQ(page->targetStatusLabel()->text(),
            QStringLiteral("3 files moved successfully. Run a new scan."));
  // The keyboard is back where the user left it, although the button was disabled meanwhile.
  EXPECT_TRUE(until([&]() { return QApplication::focusWidget() == page->moveToTargetButton(); }));
}

// A request disables the button that started it, and Qt would hand the keyboard on to the next
// control still enabled (a card's help button in the source pane), ringed for the whole request
// and opened by a second Return. The keyboard stays in the target section instead, on the
// progress bar below the button; Tab still reaches the controls, and when the request ends the
// keyboard is back on the button.
TEST_F(InventoryPageInputTest, WhileARequestRunsTheKeyboardStaysInTheTargetSection) {
  // Enough cards that the first one's help button lies out of view.
  store(
      localSettings({"/photos/a", "/photos/b", "/photos/c", "/photos/d", "/photos/e"}, "/library"));
  startActive();
  factory->local->plan = planWith(2, 1, "/library");
  test_support::Gate scan;
  factory->local->scanGate = &scan;
  page->moveToTargetButton()->setFocus(Qt::TabFocusReason);
  QScrollBar* sources = page->leftPane()->verticalScrollBar();
  ASSERT_TRUE(until([&]() { return sources->maximum() > 0; }));
  sources->setValue(sources->maximum());
  const int scrolled = sources->value();
  press(Qt::Key_Return);
  ASSERT_TRUE(until([&]() { return state().busy(); }));
  page->redrawNow();
  EXPECT_FALSE(page->moveToTargetButton()->isEnabled());
  EXPECT_EQ(sources->value(), scrolled);
  ASSERT_EQ(QApplication::focusWidget(), page->progressBar())
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                      : "no widget");
  // A Return now opens nothing.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  page->redrawNow();
  EXPECT_EQ(openDialog<MaterialDialog>(), nullptr);
  // Tab still reaches a control, and a control the user chose keeps the keyboard.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QWidget* chosen = QApplication::focusWidget();
  ASSERT_NE(chosen, nullptr);
  EXPECT_NE(chosen, page->progressBar());
  page->redrawNow();
  EXPECT_EQ(QApplication::focusWidget(), chosen);

  scan.open();
  ASSERT_TRUE(until([&]() { return openDialog<PlanConfirmationDialog>() != nullptr; }));
  press(Qt::Key_Escape);
  ASSERT_TRUE(until([&]() { return !state().busy(); }));
}

TEST_F(InventoryPageInputTest, TabFollowsTheReadingOrder) {
  startWithTwoSources();
  const std::vector<QWidget*> expected = {
      page->processingSettingsButton(),
      card(0)->organizationField()->comboBox(),
      card(0)->helpButton(),
      card(0)->removeEmptyFolders(),
      card(0)->removeButton(),
      card(1)->organizationField()->comboBox(),
      card(1)->helpButton(),
      card(1)->dateField()->comboBox(),
      card(1)->removeEmptyFolders(),
      card(1)->removeButton(),
      page->addSourceButton(),
      page->chooseTargetButton(),
      page->refreshTargetIndexButton(),
      page->moveToTargetButton(),
  };
  EXPECT_EQ(tabChainFrom(page->processingSettingsButton(), int(expected.size())), expected);

  // A card added later takes its place before "Add source folder", and the pane scrolls to it.
  chooser.answers.push_back(QStringLiteral("/photos/c"));
  page->addSourceButton()->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Return);
  ASSERT_TRUE(until([&]() { return page->sourceList()->count() == 3 && !state().busy(); }));
  const std::vector<QWidget*> chain = tabChainFrom(card(1)->removeButton(), 7);
  EXPECT_EQ(chain,
            (std::vector<QWidget*>{card(1)->removeButton(),
                                   card(2)->organizationField()->comboBox(), card(2)->helpButton(),
                                   card(2)->removeEmptyFolders(), card(2)->removeButton(),
                                   page->addSourceButton(), page->chooseTargetButton()}));
  card(2)->removeButton()->setFocus(Qt::TabFocusReason);
  const QRect shown = page->leftPane()->viewport()->rect();
  const QRect button(card(2)->removeButton()->mapTo(page->leftPane()->viewport(), QPoint(0, 0)),
                     card(2)->removeButton()->size());
  EXPECT_TRUE(shown.contains(button));
}

// The results come after the target section: Tab goes on from "Move to target folder" to the
// duplicate group cards, which Return opens.
TEST_F(InventoryPageInputTest, TabGoesOnFromTheTargetSectionToTheDuplicateGroups) {
  startWithTwoSources();
  PreparedPlan plan = planWith(2, 1, "/library");
  velmarq::DuplicateGroup group;
  group.files = {plan.scanResult.files[0], plan.scanResult.files[2]};
  plan.scanResult.duplicateGroups = {group, group};
  factory->local->plan = plan;
  page->moveToTargetButton()->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Return);
  ASSERT_TRUE(until([&]() { return openDialog<PlanConfirmationDialog>() != nullptr; }));
  press(Qt::Key_Escape);
  ASSERT_TRUE(until([&]() {
    return !state().busy() && page->scanGroups()->isVisible() &&
           page->scanGroups()->groupCount() == 2 &&
           QApplication::focusWidget() == page->moveToTargetButton();
  }));

  EXPECT_EQ(tabChainFrom(page->moveToTargetButton(), 2),
            (std::vector<QWidget*>{page->moveToTargetButton(), page->scanGroups()}));
  press(Qt::Key_Return);
  EXPECT_TRUE(page->scanGroups()->isExpanded(0));
}

TEST_F(InventoryPageInputTest, EveryFocusableControlShowsAFocusMarkInTheThemesColours) {
  const ThemeApplied theme;
  startWithTwoSources();
  const ColorScheme scheme = lightColorScheme();
  struct Case {
    const char* name;
    QWidget* control;
    QWidget* drawn;  // what draws the mark: the control or its field
    QColor mark;
  };
  const std::vector<Case> cases = {
      {"settings", page->processingSettingsButton(), page->processingSettingsButton(),
       scheme.primary},
      {"organisation mode", card(0)->organizationField()->comboBox(), card(0)->organizationField(),
       scheme.primary},
      {"help", card(0)->helpButton(), card(0)->helpButton(), scheme.primary},
      {"dates in event folders", card(1)->dateField()->comboBox(), card(1)->dateField(),
       scheme.primary},
      {"remove empty folders", card(0)->removeEmptyFolders(), card(0)->removeEmptyFolders(),
       scheme.primary},
      {"remove", card(0)->removeButton(), card(0)->removeButton(), scheme.primary},
      {"add source folder", page->addSourceButton(), page->addSourceButton(), scheme.primary},
      {"choose target folder", page->chooseTargetButton(), page->chooseTargetButton(),
       scheme.primary},
      {"refresh target index", page->refreshTargetIndexButton(), page->refreshTargetIndexButton(),
       scheme.primary},
      {"move to target folder", page->moveToTargetButton(), page->moveToTargetButton(),
       scheme.primaryContainer},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    page->moveToTargetButton()->setFocus(Qt::TabFocusReason);
    if (test.control == page->moveToTargetButton())
      page->addSourceButton()->setFocus(Qt::TabFocusReason);
    ASSERT_FALSE(test.control->hasFocus());
    const QImage plain = test.drawn->grab().toImage();
    test.control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test.control->hasFocus());
    const QImage focused = test.drawn->grab().toImage();
    EXPECT_GE(pixelsNear(focused, test.mark), pixelsNear(plain, test.mark) + 40);
  }
}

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

// Assistive technology finds every control by a name: the icon-only buttons by what they do, the
// drop-downs by their labels, the chips by their texts.
TEST_F(InventoryPageInputTest, EveryIconButtonChipAndFieldHasAnAccessibleName) {
  startWithTwoSources();
  QAccessibleInterface* tree = test_support::accessibleTreeOf(window());
  using Role = QAccessible::Role;
  for (const auto& [role, name] : std::vector<std::pair<Role, QString>>{
           {QAccessible::PushButton, QStringLiteral("Processing settings")},
           {QAccessible::PushButton, QStringLiteral("Explain organization modes")},
           {QAccessible::PushButton, QStringLiteral("Remove source")},
           {QAccessible::CheckBox, QStringLiteral("Remove empty folders after moving")},
           {QAccessible::PushButton, QStringLiteral("Add source folder")},
           {QAccessible::PushButton, QStringLiteral("Move to target folder")},
       }) {
    EXPECT_NE(test_support::findAccessible(tree, role, name), nullptr) << name.toStdString();
  }
  for (const QString& chip : {QStringLiteral("App 1.4.0+27"), QStringLiteral("This computer")}) {
    EXPECT_NE(test_support::findAccessible(tree,
                                           [&](QAccessibleInterface* part) {
                                             return part->text(QAccessible::Name) == chip;
                                           }),
              nullptr)
        << chip.toStdString();
  }
  for (const auto& [dropDown, label] : std::vector<std::pair<QComboBox*, QString>>{
           {card(0)->organizationField()->comboBox(), QStringLiteral("Organization mode")},
           {card(1)->dateField()->comboBox(), QStringLiteral("Dates in event folders")},
       }) {
    QAccessibleInterface* part = QAccessible::queryAccessibleInterface(dropDown);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(test_support::labelOf(part), label);
    EXPECT_EQ(dropDown->accessibleName(), label);
  }
  // Every button that shows only an icon is named, wherever it is.
  for (QToolButton* button : window()->findChildren<QToolButton*>()) {
    if (button->isVisible() && button->text().isEmpty()) {
      EXPECT_FALSE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).isEmpty())
          << button->objectName().toStdString();
    }
  }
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
