// The screen as a screen-reader user meets it: through the accessible tree (roles, names, states,
// relations, the order of parts), the actions assistive technology calls and the events it
// hears, and the keyboard.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/accessibility_events.h"
#include "support/accessible_tree.h"
#include "support/dialog_test_support.h"
#include "support/inventory_page_harness.h"
#include "support/inventory_page_widget_fixture.h"
#include "support/test_agent.h"
#include "tavrine/agent/agent_client.h"
#include "tavrine/dialogs/folder_deletion_dialog.h"
#include "tavrine/dialogs/organization_mode_help_dialog.h"
#include "tavrine/dialogs/plan_confirmation_dialog.h"
#include "tavrine/dialogs/processing_dialogs.h"
#include "tavrine/screen/source_list.h"
#include "tavrine/widgets/material_dialog.h"
#include "tavrine/widgets/material_widgets.h"

namespace tavrine {
namespace {

using test_support::findAccessible;
using test_support::localSettings;
using test_support::planWith;
using test_support::startTask;

QAccessibleInterface* accessibleOf(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

// Calls the action `action` of `object` as assistive technology does.
void doAccessibleAction(QObject* object, const QString& action) {
  QAccessibleInterface* part = accessibleOf(object);
  ASSERT_NE(part, nullptr);
  ASSERT_NE(part->actionInterface(), nullptr);
  part->actionInterface()->doAction(action);
}

// Whether `events` hold one of `type` about an object of `role` named `name`.
bool heard(const test_support::AccessibilityEvents& events, QAccessible::Event type,
           QAccessible::Role role, const QString& name) {
  const std::vector<test_support::AccessibilityEvent> ofType = events.ofType(type);
  return std::any_of(ofType.begin(), ofType.end(), [&](const test_support::AccessibilityEvent& e) {
    return e.role == role && e.name == name;
  });
}

class ScreenAccessibilityTest : public test_support::InventoryPageWidgetTest {
 protected:
  SourceCard* card(int index) { return page->sourceList()->card(index); }

  // Starts the screen with two sources and a target, in an active window.
  void startWithTwoSources() {
    store(localSettings({"/photos/a", "/photos/b"}, "/library"));
    startActive();
  }

  // The dialogs on show over the screen.
  std::vector<MaterialDialog*> openDialogs() {
    std::vector<MaterialDialog*> open;
    for (MaterialDialog* dialog : page->findChildren<MaterialDialog*>()) {
      if (dialog->isVisible())
        open.push_back(dialog);
    }
    return open;
  }
};

// Every dialog of the screen holds it while it is open: the dialog is modal in the tree and reads
// its title (a heading) first; the controls beneath are disabled in the tree and take no action
// that assistive technology calls; Escape closes the dialog and the keyboard and the controls
// come back.
TEST_F(ScreenAccessibilityTest, ADialogHoldsTheScreenBeneathItAgainstEveryRoute) {
  startWithTwoSources();
  test_support::TestAgent agent;
  agent.setHandler([](const test_support::RecordedRequest&) {
    return test_support::jsonReply(test_support::photosTopLevelListing());
  });
  struct Case {
    const char* title;
    std::function<std::shared_ptr<void>(QWidget* screen)> open;
  };
  const std::vector<Case> cases = {
      {"Scan summary",
       [](QWidget* screen) {
         PlanConfirmation confirmation;
         confirmation.moveCount = 1;
         confirmation.newCount = 1;
         return std::shared_ptr<void>(startTask(showPlanConfirmationDialog(screen, confirmation)));
       }},
      {"Processing settings",
       [](QWidget* screen) {
         return std::shared_ptr<void>(startTask(showAgentSettingsDialog(
             screen, AgentConfiguration{ProcessingMode::local, "", "",
                                        velmarq::TargetDateFolderFormat::yearMonthDay})));
       }},
      {"Organization modes",
       [](QWidget* screen) {
         showOrganizationModeHelp(screen);
         return std::shared_ptr<void>();
       }},
      {"Remove empty source folder?",
       [](QWidget* screen) {
         return std::shared_ptr<void>(
             startTask(askToDeleteEmptySourceFolder(screen, QStringLiteral("/photos/a"))));
       }},
      {"Choose source folder on server",
       [&agent](QWidget* screen) {
         return std::shared_ptr<void>(startTask(showRemoteDirectoryPicker(
             screen, std::make_unique<AgentClient>(agent.baseUrl(), "tok"),
             QStringLiteral("Choose source folder on server"), std::nullopt)));
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.title);
    const QString title = QString::fromLatin1(test.title);
    QPushButton* keyboardBefore = page->chooseTargetButton();
    keyboardBefore->setFocus(Qt::TabFocusReason);
    const std::shared_ptr<void> outcome = test.open(page);
    ASSERT_TRUE(until([&]() { return openDialogs().size() == 1; }));
    MaterialDialog* dialog = openDialogs().front();

    QAccessibleInterface* tree = accessibleOf(dialog);
    EXPECT_EQ(tree->role(), QAccessible::Dialog);
    EXPECT_EQ(tree->text(QAccessible::Name), title);
    EXPECT_TRUE(tree->state().modal);
    ASSERT_GT(tree->childCount(), 0);
    EXPECT_EQ(tree->child(0)->role(), QAccessible::Heading);
    EXPECT_EQ(tree->child(0)->text(QAccessible::Name), title);

    // Beneath, every control is disabled, and an action called on it does nothing.
    for (QWidget* control : std::vector<QWidget*>{
             card(0)->helpButton(), card(0)->removeButton(), card(0)->removeEmptyFolders(),
             card(0)->organizationField()->comboBox(), page->moveToTargetButton(),
             page->processingSettingsButton()}) {
      SCOPED_TRACE(accessibleOf(control)->text(QAccessible::Name).toStdString());
      EXPECT_TRUE(accessibleOf(control)->state().disabled);
    }
    QSignalSpy helpPressed(card(0)->helpButton(), &QAbstractButton::pressed);
    QSignalSpy removePressed(card(0)->removeButton(), &QAbstractButton::pressed);
    doAccessibleAction(card(0)->helpButton(), QAccessibleActionInterface::pressAction());
    doAccessibleAction(card(0)->removeButton(), QAccessibleActionInterface::pressAction());
    doAccessibleAction(card(0)->removeEmptyFolders(), QAccessibleActionInterface::toggleAction());
    doAccessibleAction(card(0)->organizationField()->comboBox(),
                       QAccessibleActionInterface::pressAction());
    page->redrawNow();
    EXPECT_EQ(helpPressed.count(), 0);
    EXPECT_EQ(removePressed.count(), 0);
    EXPECT_TRUE(card(0)->removeEmptyFolders()->isChecked());
    EXPECT_FALSE(card(0)->organizationField()->comboBox()->view()->isVisible());
    EXPECT_EQ(state().sources().size(), 2u);
    EXPECT_EQ(openDialogs().size(), 1u);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(until([&]() { return openDialogs().empty(); }));
    EXPECT_EQ(QApplication::focusWidget(), keyboardBefore);
    EXPECT_FALSE(accessibleOf(card(0)->helpButton())->state().disabled);
    EXPECT_FALSE(accessibleOf(page->moveToTargetButton())->state().disabled);
  }
}

// "Move to target folder" and "Refresh target index" are disabled while their request runs. The
// keyboard stays in the target section: on the progress bar, named by the label beside it, then
// on the stop or cancel control that appears, and on the bar again once that control is pressed;
// at the end it is back on the button. It never passes through the source pane. Each request
// runs after the other, so the bar has the last label of the one before when the second begins.
TEST_F(ScreenAccessibilityTest, TheKeyboardFollowsALongRequestInTheTargetSection) {
  struct Case {
    const char* name;
    QPushButton* (InventoryPage::*button)() const;
    const char* phase;
    QPushButton* (InventoryPage::*control)() const;
  };
  const std::vector<Case> cases = {
      {"move", &InventoryPage::moveToTargetButton, "Hashing source files",
       &InventoryPage::stopButton},
      {"target check", &InventoryPage::refreshTargetIndexButton, "Checking target library",
       &InventoryPage::cancelButton},
  };
  startWithTwoSources();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    test_support::Gate gate;
    factory->local->plan = planWith(1, 0, "/library");
    factory->local->scanGate = &gate;
    factory->local->targetGate = &gate;
    QPushButton* button = (page->*test.button)();
    QPushButton* control = (page->*test.control)();
    test_support::AccessibilityEvents recorder;
    button->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    ASSERT_TRUE(until([&]() { return state().busy(); }));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), page->progressBar());
    // As the bar takes the keyboard, it is read by the label of this request, not by none or by
    // the last label of the request before.
    const std::vector<test_support::AccessibilityEvent> focusOnBar =
        recorder.ofType(QAccessible::Focus);
    ASSERT_FALSE(focusOnBar.empty());
    EXPECT_EQ(focusOnBar.back().role, QAccessible::ProgressBar);
    EXPECT_FALSE(state().progressLabel().isEmpty());
    EXPECT_EQ(focusOnBar.back().name.toStdString(), state().progressLabel().toStdString());

    factory->local->report(velmarq::OperationProgress{test.phase, 1, 4, std::nullopt});
    page->redrawNow();
    ASSERT_TRUE(control->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), control);
    QAccessibleInterface* bar = accessibleOf(page->progressBar());
    EXPECT_EQ(bar->text(QAccessible::Name), page->progressLabel()->text());
    EXPECT_TRUE(bar->text(QAccessible::Name).startsWith(QString::fromLatin1(test.phase)));
    EXPECT_EQ(test_support::labelOf(bar), page->progressLabel()->text());

    press(Qt::Key_Return);
    EXPECT_FALSE(control->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), page->progressBar());

    gate.open();
    ASSERT_TRUE(until([&]() {
      for (MaterialDialog* dialog : openDialogs())
        dialog->reject();
      return !state().busy() && openDialogs().empty();
    }));
    EXPECT_EQ(QApplication::focusWidget(), button);
    const std::vector<test_support::AccessibilityEvent> focus = recorder.ofType(QAccessible::Focus);
    EXPECT_FALSE(focus.empty());
    for (QWidget* sourcePart : page->leftPane()->findChildren<QWidget*>()) {
      const QAccessibleInterface* part = accessibleOf(sourcePart);
      for (const test_support::AccessibilityEvent& event : focus)
        EXPECT_NE(event.target, part) << event.name.toStdString();
    }
    factory->local->scanGate = nullptr;
    factory->local->targetGate = nullptr;
  }
}

// The status line of the target section is the status bar, and it is heard whenever a request
// ends, even with the same text as the last time; its copy under the source list is not read a
// second time meanwhile.
TEST_F(ScreenAccessibilityTest, TheResultOfARequestIsHeardFromTheStatusBar) {
  startWithTwoSources();
  QAccessibleInterface* statusBar = accessibleOf(page->targetStatusLabel());
  EXPECT_EQ(statusBar->role(), QAccessible::StatusBar);

  for (const char* run : {"a first target check", "the same check again", "a move"}) {
    SCOPED_TRACE(run);
    test_support::AccessibilityEvents recorder;
    test_support::Gate gate;
    if (std::string(run) == "a move") {
      factory->local->plan = planWith(2, 0, "/library");
      factory->local->executeGate = &gate;
      page->moveToTargetButton()->click();
      ASSERT_TRUE(until([&]() { return openDialogs().size() == 1; }));
      openDialogs().front()->action(QStringLiteral("Move files"))->click();
    } else {
      factory->local->targetGate = &gate;
      page->refreshTargetIndexButton()->click();
    }
    ASSERT_TRUE(until([&]() { return state().busy() && openDialogs().empty(); }));
    gate.open();
    ASSERT_TRUE(until([&]() { return !state().busy(); }));
    factory->local->executeGate = nullptr;
    factory->local->targetGate = nullptr;
    ASSERT_TRUE(state().status().has_value());
    const QString status = *state().status();
    EXPECT_EQ(statusBar->text(QAccessible::Name), status);
    EXPECT_TRUE(heard(recorder, QAccessible::NameChanged, QAccessible::StatusBar, status));
    // Read once: the copy under the source list shows the same text, without a name of its own.
    EXPECT_EQ(page->sourceStatusLabel()->text(), status);
    EXPECT_TRUE(accessibleOf(page->sourceStatusLabel())->text(QAccessible::Name).isEmpty());
  }

  // While a request runs, the copy under the source list is the one on show, and it is read.
  test_support::Gate gate;
  factory->local->targetGate = &gate;
  page->refreshTargetIndexButton()->click();
  ASSERT_TRUE(until([&]() { return state().busy(); }));
  EXPECT_FALSE(page->targetStatusLabel()->isVisible());
  EXPECT_EQ(accessibleOf(page->sourceStatusLabel())->text(QAccessible::Name),
            page->sourceStatusLabel()->text());
  gate.open();
  ASSERT_TRUE(until([&]() { return !state().busy(); }));
}

// Without sources, "Move to target folder" is refused with a notice: a notification, heard as it
// appears, each time.
TEST_F(ScreenAccessibilityTest, ARefusalIsHeardAsANotification) {
  store(localSettings({}, "/library"));
  start();
  const QString refusal = QStringLiteral("Add at least one source folder first.");
  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE(time);
    test_support::AccessibilityEvents recorder;
    page->moveToTargetButton()->click();
    ASSERT_TRUE(until([&]() {
      return heard(recorder, QAccessible::ObjectShow, QAccessible::Notification, refusal);
    }));
  }
}

// With two sources every control of a card is there twice: each is tied to its card, which is a
// group named by the card's number and folder, and each control's description says so too.
TEST_F(ScreenAccessibilityTest, EachControlOfASourceCardSaysWhichSourceItBelongsTo) {
  startWithTwoSources();
  for (int index = 0; index < 2; ++index) {
    SCOPED_TRACE(index);
    const QString title = index == 0 ? QStringLiteral("1. a") : QStringLiteral("2. b");
    QAccessibleInterface* group = accessibleOf(card(index));
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_TRUE(group->text(QAccessible::Name).contains(title));
    for (QWidget* control : std::vector<QWidget*>{
             card(index)->removeButton(), card(index)->helpButton(),
             card(index)->removeEmptyFolders(), card(index)->organizationField()->comboBox(),
             card(index)->dateField()->comboBox()}) {
      QAccessibleInterface* part = accessibleOf(control);
      SCOPED_TRACE(part->text(QAccessible::Name).toStdString());
      EXPECT_TRUE(part->text(QAccessible::Description).contains(title));
      QAccessibleInterface* holder = part->parent();
      while (holder != nullptr && holder->object() != card(index))
        holder = holder->parent();
      EXPECT_NE(holder, nullptr);
    }
  }
  // After a reorder the numbers follow.
  state().reorderSources(1, 0);
  page->redrawNow();
  EXPECT_TRUE(accessibleOf(card(0)->removeButton())
                  ->text(QAccessible::Description)
                  .contains(QStringLiteral("1. b")));
}

// The screen is found by its headings, and the plan preview's icons, the only thing that tells a
// new file from a duplicate, are named.
TEST_F(ScreenAccessibilityTest, HeadingsAndThePlanPreviewsIconsAreRead) {
  startWithTwoSources();
  scanAndDecline(planWith(1, 1, "/library"));
  QAccessibleInterface* tree = test_support::accessibleTreeOf(window());
  for (const char* heading : {"Source folders", "Target folder", "Scan results", "Plan preview"})
    EXPECT_NE(findAccessible(tree, QAccessible::Heading, QString::fromLatin1(heading)), nullptr)
        << heading;
  for (const auto& [row, name] : std::vector<std::pair<int, QString>>{
           {0, QStringLiteral("New file")}, {1, QStringLiteral("Exact duplicate")}}) {
    SCOPED_TRACE(row);
    QAccessibleInterface* preview = accessibleOf(page->previewRows().at(row));
    ASSERT_NE(preview, nullptr);
    ASSERT_GT(preview->childCount(), 0);
    // The icon comes first, before the paths.
    EXPECT_EQ(preview->child(0)->text(QAccessible::Name), name);
  }
  // The scan's list of groups is not mistaken for the target's.
  EXPECT_NE(
      findAccessible(tree, QAccessible::List, QStringLiteral("Duplicate groups found by the scan")),
      nullptr);
}

// A screen reader asks how many parts a scrolling area has and then asks for each part, in
// separate questions; meanwhile the area's scroll bar may come or go (a request ends and the
// results shrink). The area keeps the same parts, a scroll bar that is not on show among them, so
// every part asked for exists, and a part beyond the last is none.
TEST_F(ScreenAccessibilityTest, AScrollingAreaKeepsItsPartsWhileItsScrollBarComesAndGoes) {
  startWithTwoSources();
  showOrganizationModeHelp(page);
  ASSERT_TRUE(until([&]() { return openDialogs().size() == 1; }));
  const std::vector<std::pair<const char*, QScrollArea*>> areas = {
      {"source pane", page->leftPane()},
      {"results pane", page->rightPane()},
      {"dialog content", openDialogs().front()->findChild<QScrollArea*>()}};
  for (const auto& [name, area] : areas) {
    SCOPED_TRACE(name);
    ASSERT_NE(area, nullptr);
    QAccessibleInterface* tree = accessibleOf(area);
    ASSERT_NE(tree, nullptr);
    const int parts = tree->childCount();
    for (Qt::ScrollBarPolicy policy : {Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOff}) {
      area->setVerticalScrollBarPolicy(policy);
      QApplication::processEvents();
      EXPECT_EQ(area->verticalScrollBar()->isVisible(), policy == Qt::ScrollBarAlwaysOn);
      ASSERT_EQ(tree->childCount(), parts);
      for (int part = 0; part < parts; ++part)
        EXPECT_NE(tree->child(part), nullptr) << part;
      EXPECT_EQ(tree->child(parts), nullptr);
    }
  }
}

// The two folder choosers say in their windows' titles what they choose, so they are told apart
// from each other and their accept buttons from the screen's buttons.
TEST_F(ScreenAccessibilityTest, EachFolderChooserSaysWhatItChooses) {
  startWithTwoSources();
  page->addSourceButton()->click();
  ASSERT_TRUE(until([&]() { return chooser.titles.size() == 1 && !state().busy(); }));
  page->chooseTargetButton()->click();
  ASSERT_TRUE(until([&]() { return chooser.titles.size() == 2 && !state().busy(); }));
  EXPECT_EQ(chooser.titles, (std::vector<QString>{QStringLiteral("Select a source folder to add"),
                                                  QStringLiteral("Select the target folder")}));
}

}  // namespace
}  // namespace tavrine
