// The dialogs as assistive technology sees them: inside the main window's accessible tree while
// they are open, named by their titles, with their texts, fields and buttons named.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>

#include "support/accessible_tree.h"
#include "support/dialog_test_support.h"
#include "support/test_agent.h"
#include "tavrine/agent/agent_client.h"
#include "tavrine/dialogs/agent_settings_dialog.h"
#include "tavrine/dialogs/organization_mode_help_dialog.h"
#include "tavrine/dialogs/plan_confirmation_dialog.h"
#include "tavrine/dialogs/processing_dialogs.h"
#include "tavrine/dialogs/remote_directory_picker.h"
#include "tavrine/widgets/material_dialog.h"

namespace tavrine {
namespace {

using test_support::accessibleTreeOf;
using test_support::findAccessible;
using test_support::startTask;
using test_support::waitUntil;

// Whether the tree of `window` holds an open dialog named `title` whose part `role` is named
// `name`.
bool dialogShows(QWidget* window, const QString& title, QAccessible::Role role,
                 const QString& name) {
  // The dialog is found by its Dialog role and its title, and the second search starts from the
  // dialog itself, so a matching part elsewhere in the window does not count.
  QAccessibleInterface* dialog =
      findAccessible(accessibleTreeOf(window), QAccessible::Dialog, title);
  return dialog != nullptr && findAccessible(dialog, role, name) != nullptr;
}

class DialogAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(900, 650);
    window_.show();
    // Waiting for exposure before each test makes clicks at window coordinates and the accessible
    // tree reflect a window that is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  QWidget window_;
};

TEST_F(DialogAccessibilityTest, ThePlanConfirmationIsInTheWindowsTreeWithItsTextsAndButtons) {
  PlanConfirmation confirmation;
  // Only moveCount, newCount and newBytes are set, so the closing sentence below reads 1 new file
  // and 0 duplicates.
  confirmation.moveCount = 1;
  confirmation.newCount = 1;
  confirmation.newBytes = 10;
  const QString title = QStringLiteral("Scan summary");
  // Checking absence first shows that the later matches come from the dialog opened here.
  EXPECT_EQ(findAccessible(accessibleTreeOf(&window_), QAccessible::Dialog, title), nullptr);

  // startTask runs the dialog's task, and the returned holder exposes the finished and value
  // fields that the test polls.
  auto answer = startTask(showPlanConfirmationDialog(&window_, confirmation));
  ASSERT_TRUE(waitUntil([&] { return window_.findChild<PlanConfirmationDialog*>() != nullptr; }));
  EXPECT_TRUE(dialogShows(&window_, title, QAccessible::PushButton, QStringLiteral("Move files")));
  EXPECT_TRUE(dialogShows(&window_, title, QAccessible::PushButton, QStringLiteral("Cancel")));
  // The title appears twice, as the dialog's own name and as a Heading inside it.
  EXPECT_TRUE(dialogShows(&window_, title, QAccessible::Heading, title));
  EXPECT_TRUE(
      dialogShows(&window_, title, QAccessible::StaticText, QStringLiteral("Media files found")));
  EXPECT_TRUE(dialogShows(&window_, title, QAccessible::StaticText,
                          QStringLiteral("1 new files will be moved to the target library. 0 "
                                         "duplicates will be moved to the duplicates "
                                         "subdirectory. Every copy is verified before its source "
                                         "is removed.")));

  // A click beside it closes it without an answer, and it leaves the tree.
  QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(waitUntil([&] { return answer->finished; }));
  // The outer optional is set because the task completed; the inner empty bool means neither "Move
  // files" nor "Cancel" answered.
  EXPECT_EQ(answer->value, std::optional<std::optional<bool>>(std::optional<bool>()));
  // The tree is polled, since the dialog may leave it only after the task has already finished.
  EXPECT_TRUE(waitUntil([&] {
    return findAccessible(accessibleTreeOf(&window_), QAccessible::Dialog, title) == nullptr;
  }));
}

TEST_F(DialogAccessibilityTest, TheRemoteFolderBrowserIsInTheWindowsTreeWithItsFoldersAndButtons) {
  test_support::TestAgent agent;
  // Every request gets the same top-level listing, whatever path it asks for.
  agent.setHandler([](const test_support::RecordedRequest&) {
    return test_support::jsonReply(test_support::photosTopLevelListing());
  });
  const QString title = QStringLiteral("Choose source folder on server");
  // The picker gets its own AgentClient pointed at the test agent, passed as a unique_ptr, and the
  // last argument is left empty.
  auto chosen = startTask(showRemoteDirectoryPicker(
      &window_, std::make_unique<AgentClient>(agent.baseUrl(), "tok"), title, std::nullopt));
  // The wait ends only once "Photos" is a named list item, which needs the agent's reply to have
  // been shown.
  ASSERT_TRUE(waitUntil([&] {
    auto* picker = window_.findChild<RemoteDirectoryPicker*>();
    return picker != nullptr && picker->isVisible() &&
           dialogShows(&window_, title, QAccessible::ListItem, QStringLiteral("Photos"));
  }));
  // Streaming the button name into each expectation makes a failure say which button is missing.
  for (const char* button : {"Up", "Cancel", "Use this folder"})
    EXPECT_TRUE(dialogShows(&window_, title, QAccessible::PushButton, QString::fromLatin1(button)))
        << button;
  EXPECT_TRUE(dialogShows(&window_, title, QAccessible::StaticText,
                          QStringLiteral("Allowed server folders")));

  QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(waitUntil([&] { return chosen->finished; }));
  // A click beside the picker completes it with no folder chosen: the outer optional is set and
  // the inner one is empty.
  EXPECT_EQ(chosen->value, std::optional<std::optional<QString>>(std::optional<QString>()));
}

TEST_F(DialogAccessibilityTest, TheSettingsDialogNamesEveryFieldAndButton) {
  const QString title = QStringLiteral("Processing settings");
  // The configuration selects the remote mode, which the radio checks below rely on.
  auto saved = startTask(showAgentSettingsDialog(
      &window_, AgentConfiguration{ProcessingMode::remote, "http://127.0.0.1:9", "tok",
                                   velmarq::TargetDateFolderFormat::yearMonthDay}));
  ASSERT_TRUE(waitUntil([&] { return window_.findChild<AgentSettingsDialog*>() != nullptr; }));
  for (const char* field : {"Agent address", "API token"})
    EXPECT_TRUE(dialogShows(&window_, title, QAccessible::EditableText, QString::fromLatin1(field)))
        << field;
  // The drop-down is named by its value, as on this platform, and labelled by its label.
  QAccessibleInterface* format = findAccessible(
      findAccessible(accessibleTreeOf(&window_), QAccessible::Dialog, title),
      [](QAccessibleInterface* part) { return part->role() == QAccessible::ComboBox; });
  ASSERT_NE(format, nullptr);
  // labelOf reads the label that names the combo box, which is separate from its accessible name.
  EXPECT_EQ(test_support::labelOf(format), QStringLiteral("Target date folder format"));
  // The two modes are radio buttons in a group named for what they choose, the chosen one
  // checked.
  QAccessibleInterface* modes = findAccessible(accessibleTreeOf(&window_), QAccessible::Grouping,
                                               QStringLiteral("Processing mode"));
  ASSERT_NE(modes, nullptr);
  // Exactly two children are required before indexing them as the two modes.
  ASSERT_EQ(modes->childCount(), 2);
  for (int index = 0; index < 2; ++index) {
    SCOPED_TRACE(index);
    QAccessibleInterface* mode = modes->child(index);
    EXPECT_EQ(mode->role(), QAccessible::RadioButton);
    EXPECT_EQ(mode->text(QAccessible::Name),
              index == 0 ? QStringLiteral("This computer") : QStringLiteral("Remote agent"));
    EXPECT_TRUE(mode->state().checkable);
    // The configuration passed ProcessingMode::remote, so only index 1, "Remote agent", may be
    // checked.
    EXPECT_EQ(mode->state().checked, index == 1);
  }
  // The address field is described in words, not by a second, made-up address.
  QAccessibleInterface* address = findAccessible(
      accessibleTreeOf(&window_), QAccessible::EditableText, QStringLiteral("Agent address"));
  ASSERT_NE(address, nullptr);
  EXPECT_FALSE(address->text(QAccessible::Description).isEmpty());
  EXPECT_FALSE(address->text(QAccessible::Description).contains(QStringLiteral("://1")));
  for (const char* button : {"Test connection", "Cancel", "Save"})
    EXPECT_TRUE(dialogShows(&window_, title, QAccessible::PushButton, QString::fromLatin1(button)))
        << button;

  // A click beside it leaves it open; Escape closes it without a result.
  QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
  // The 20 ms wait gives the click time to be processed before checking that the dialog is still
  // open.
  QTest::qWait(20);
  EXPECT_FALSE(saved->finished);
  // Escape goes to the widget holding focus inside the dialog, where a real key press would land.
  QTest::keyClick(window_.findChild<AgentSettingsDialog*>()->focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return saved->finished; }));
  EXPECT_EQ(saved->value,
            std::optional<std::optional<AgentConfiguration>>(std::optional<AgentConfiguration>()));
}

TEST_F(DialogAccessibilityTest, TheHelpDialogIsInTheWindowsTree) {
  // This dialog opens without a task and returns at once, so it is checked right away with no
  // wait.
  QPointer<MaterialDialog> help = showOrganizationModeHelp(&window_);
  const QString title = QStringLiteral("Organization modes");
  EXPECT_TRUE(dialogShows(&window_, title, QAccessible::PushButton, QStringLiteral("Close")));
  EXPECT_TRUE(dialogShows(&window_, title, QAccessible::StaticText,
                          QStringLiteral("Organize by capture date")));
  QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
  // The QPointer turns null once the dialog is deleted, so this shows that a click beside it both
  // closes and destroys it.
  EXPECT_TRUE(waitUntil([&] { return help.isNull(); }));
}

}  // namespace
}  // namespace tavrine
