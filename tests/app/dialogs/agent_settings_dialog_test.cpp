/*
 * Exercises the processing settings dialog and the state object behind it against a local
 * TestAgent, which records each request and answers with canned or delayed JSON replies. The
 * AgentSettingsDialogState tests call testConnection and save directly and read connectionMessage,
 * connectionOk and testing. The dialog tests open it through OpenSettingsDialog over a window of
 * its own, click buttons by object name or send keys, and wait on the event loop for the result.
 * Together they pin down that a remote Save tests first unless the unchanged settings just passed,
 * that a result for edited fields is dropped, that the token shows in no text, and how layout and
 * keyboard focus behave.
 */
#include "tavrine/dialogs/agent_settings_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/dialog_test_support.h"
#include "support/test_agent.h"
#include "tavrine/dialogs/agent_settings_dialog_state.h"
#include "tavrine/dialogs/processing_dialogs.h"
#include "tavrine/widgets/color_scheme.h"
#include "tavrine/widgets/material_widgets.h"

namespace tavrine {
namespace {

using namespace std::chrono_literals;
using test_support::CannedReply;
using test_support::delayed;
using test_support::jsonReply;
using test_support::runWithin;
using test_support::startTask;
using test_support::TestAgent;
using test_support::unreachableAddress;
using test_support::visibleTopLevel;
using test_support::waitUntil;
using velmarq::TargetDateFolderFormat;

// The token that remote configurations send by default; its bearer header is checked, and
// TheTokenAppearsInNoText searches every shown text for it.
constexpr char kToken[] = "s3cr3t-T0ken";
// An agent of API version 1 with two allowed roots, which kConnected sums up as the success line.
constexpr char kAgentInfo[] =
    R"({"name":"Agent","version":"0.4.8","apiVersion":1,"allowedRoots":["/srv/a","/srv/b"],)"
    R"("capabilities":["scanAndPlan"]})";
// The success line for kAgentInfo: name and version, a middle dot, then the count of allowedRoots,
// here 2.
constexpr char kConnected[] = "Connected to Agent 0.4.8 \u00B7 2 allowed root(s)";

// A remote configuration with the yearMonthDay folder format; the token defaults to kToken.
AgentConfiguration remoteConfiguration(const QString& url, const QString& token = kToken) {
  return AgentConfiguration{ProcessingMode::remote, url, token,
                            TargetDateFolderFormat::yearMonthDay};
}

// Every text the dialog shows, from labels, buttons, fields, tooltips and the drop-down.
std::vector<QString> visibleTexts(const QWidget& dialog) {
  // Starts with the window title, then takes texts only from children visible within the dialog,
  // so hidden widgets add nothing.
  std::vector<QString> texts{dialog.windowTitle()};
  for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&dialog))
      continue;
    // Tooltip and accessible name are taken from every visible widget, on top of the texts its own
    // type shows.
    texts.push_back(widget->toolTip());
    texts.push_back(widget->accessibleName());
    if (auto* label = qobject_cast<const QLabel*>(widget))
      texts.push_back(label->text());
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
      texts.push_back(button->text());
    if (auto* field = qobject_cast<const QLineEdit*>(widget)) {
      // displayText is what is drawn, so a masked field adds its bullets rather than the token.
      texts.push_back(field->displayText());
      texts.push_back(field->placeholderText());
    }
    if (auto* comboBox = qobject_cast<const QComboBox*>(widget)) {
      for (int i = 0; i < comboBox->count(); ++i)
        texts.push_back(comboBox->itemText(i));
    }
  }
  return texts;
}

// The processing settings dialog opened through showAgentSettingsDialog over a window of its own.
class OpenSettingsDialog
    : public test_support::OpenDialog<AgentSettingsDialog, std::optional<AgentConfiguration>> {
 public:
  // The window size defaults to 900 by 650. The lambda captures initial by value, so it does not
  // depend on the caller's reference.
  explicit OpenSettingsDialog(const AgentConfiguration& initial, QSize windowSize = {900, 650})
      : OpenDialog(windowSize, [initial](QWidget* window) {
          return showAgentSettingsDialog(window, initial);
        }) {}

  // Gives the tests the dialog's state, which they poll for testing, connectionOk and
  // connectionMessage.
  AgentSettingsDialogState* state() const { return dialog()->state(); }
};

// The address ends in "/", yet the only request must target "/v1/info" with the bearer token, so
// the slash is dropped and nothing beyond the info call is sent.
TEST(AgentSettingsDialogState, ConnectionTestAsksOnlyForTheAgentInformation) {
  TestAgent agent;
  agent.enqueue(jsonReply(kAgentInfo));
  AgentSettingsDialogState state(remoteConfiguration(agent.baseUrl() + "/"));

  EXPECT_EQ(runWithin(state.testConnection())->value, true);

  EXPECT_EQ(state.connectionMessage(), QString::fromUtf8(kConnected));
  EXPECT_TRUE(state.connectionOk());
  EXPECT_FALSE(state.testing());
  ASSERT_EQ(agent.requests().size(), 1u);
  EXPECT_EQ(agent.requests()[0].method, "GET");
  EXPECT_EQ(agent.requests()[0].target, "/v1/info");
  EXPECT_EQ(agent.requests()[0].header("authorization"), QByteArray("Bearer ") + kToken);
}

// One failing connection test: reply is enqueued only when present, and a non-empty address
// replaces the test agent's own.
struct FailedTestCase {
  const char* name;
  // The agent's reply; none for an address that never reaches it.
  std::optional<CannedReply> reply;
  // The address to test; empty for the test agent's own.
  QString address;
  QString expectedMessage;
};

TEST(AgentSettingsDialogState, FailedConnectionTestsShowTheErrorText) {
  const std::vector<FailedTestCase> cases = {
      {"api version 2",
       jsonReply(R"({"name":"Agent","version":"9.0","apiVersion":2,"allowedRoots":[]})"), QString(),
       "Connection failed: Bad state: Unsupported agent API version 2."},
      {"refused token", jsonReply(R"({"error":"Invalid API token."})", 401), QString(),
       "Connection failed: Bad state: Invalid API token."},
      {"address without scheme", std::nullopt, "127.0.0.1:8765",
       "Connection failed: FormatException: Agent address must be a complete http:// or "
       "https:// URL."},
      {"empty address", std::nullopt, "   ",
       "Connection failed: FormatException: Agent address must be a complete http:// or "
       "https:// URL."},
  };
  // Each case gets a fresh agent, so its request count starts at zero.
  for (const FailedTestCase& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    TestAgent agent;
    if (testCase.reply)
      agent.enqueue(*testCase.reply);
    AgentSettingsDialogState state(
        remoteConfiguration(testCase.address.isEmpty() ? agent.baseUrl() : testCase.address));

    EXPECT_EQ(runWithin(state.testConnection())->value, false);

    EXPECT_EQ(state.connectionMessage(), testCase.expectedMessage);
    EXPECT_FALSE(state.connectionOk());
    EXPECT_FALSE(state.testing());
    // One request when a reply was canned; none when the address was refused before anything was
    // sent.
    EXPECT_EQ(agent.requests().size(), testCase.reply ? 1u : 0u);
  }
}

// No TestAgent listens here, so the exact text depends on the network error; only its prefix and
// the requested path are checked.
TEST(AgentSettingsDialogState, UnreachableAgentFailsWithTheConnectionError) {
  AgentSettingsDialogState state(remoteConfiguration(unreachableAddress()));
  EXPECT_EQ(runWithin(state.testConnection())->value, false);
  ASSERT_TRUE(state.connectionMessage().has_value());
  EXPECT_TRUE(state.connectionMessage()->startsWith("Connection failed: "))
      << state.connectionMessage()->toStdString();
  EXPECT_TRUE(state.connectionMessage()->contains("/v1/info"));
  EXPECT_FALSE(state.connectionOk());
}

// The handler answers every request, so both saves reach the agent: each Save tests again after a
// failure, and neither emits saved.
TEST(AgentSettingsDialogState, AnAgentOfApiVersionTwoIsNeverSaved) {
  TestAgent agent;
  agent.setHandler([](const test_support::RecordedRequest&) {
    return jsonReply(R"({"name":"Agent","version":"9.0","apiVersion":2})");
  });
  AgentSettingsDialogState state(remoteConfiguration(agent.baseUrl()));
  QSignalSpy saved(&state, &AgentSettingsDialogState::saved);

  EXPECT_TRUE(runWithin(state.save())->finished);
  EXPECT_TRUE(runWithin(state.save())->finished);

  EXPECT_EQ(saved.count(), 0);
  EXPECT_EQ(agent.requests().size(), 2u);
  EXPECT_EQ(state.connectionMessage(),
            QString("Connection failed: Bad state: Unsupported agent API version 2."));
}

// The 300 ms delay keeps the first test running while a mode change, a format change and a second
// test are tried. All three are ignored, and the first test still ends true after a single
// request.
TEST(AgentSettingsDialogState, ModeAndFormatWaitForARunningTest) {
  TestAgent agent;
  agent.enqueue(delayed(jsonReply(kAgentInfo), 300ms));
  AgentSettingsDialogState state(remoteConfiguration(agent.baseUrl()));
  auto test = startTask(state.testConnection());
  ASSERT_TRUE(state.testing());

  state.setMode(ProcessingMode::local);
  state.setTargetDateFolderFormat(TargetDateFolderFormat::compactYearMonthDay);
  // A second test is not started.
  EXPECT_EQ(runWithin(state.testConnection())->value, false);

  EXPECT_EQ(state.mode(), ProcessingMode::remote);
  EXPECT_EQ(state.targetDateFolderFormat(), TargetDateFolderFormat::yearMonthDay);
  ASSERT_TRUE(waitUntil([&] { return test->finished; }));
  EXPECT_EQ(test->value, true);
  EXPECT_EQ(agent.requests().size(), 1u);
}

// Remote Save disables every button, the mode choice and the format drop-down while its test runs,
// but leaves address and token editable. The result carries the trimmed address and the token as
// typed, its trailing space included.
TEST(AgentSettingsDialog, SaveInRemoteModeTestsFirstAndClosesOnSuccess) {
  TestAgent agent;
  agent.enqueue(delayed(jsonReply(kAgentInfo), 300ms));
  OpenSettingsDialog open(remoteConfiguration("  " + agent.baseUrl() + "  ", "tok "));
  ASSERT_NE(open.dialog(), nullptr);
  EXPECT_TRUE(open.dialog()->isModal());

  open.click("save");

  EXPECT_EQ(open.find<QPushButton>("testConnection")->text(), QString("Testing\u2026"));
  for (const char* name : {"testConnection", "save", "cancel", "modeLocal", "modeRemote"})
    EXPECT_FALSE(open.find<QAbstractButton>(name)->isEnabled()) << name;
  EXPECT_FALSE(open.find<QComboBox>("dateFolderFormat")->isEnabled());
  EXPECT_TRUE(open.find<QLineEdit>("agentAddress")->isEnabled());
  EXPECT_TRUE(open.find<QLineEdit>("apiToken")->isEnabled());
  EXPECT_FALSE(open.finished());

  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(open.result(), (AgentConfiguration{ProcessingMode::remote, agent.baseUrl(), "tok ",
                                               TargetDateFolderFormat::yearMonthDay}));
  EXPECT_EQ(agent.requests().size(), 1u);
}

// API version 2 fails the test that Save starts. The dialog stays open, with the error line in the
// light scheme's error colour and its buttons enabled again.
TEST(AgentSettingsDialog, AFailedTestKeepsTheDialogOpen) {
  TestAgent agent;
  agent.enqueue(jsonReply(R"({"name":"Agent","version":"9.0","apiVersion":2})"));
  OpenSettingsDialog open(remoteConfiguration(agent.baseUrl()));

  open.click("save");
  ASSERT_TRUE(waitUntil([&] { return !open.state()->testing(); }));
  // A moment after the test ends, so a late close would be seen by the checks below.
  QTest::qWait(50);

  EXPECT_FALSE(open.finished());
  EXPECT_TRUE(open.dialog()->isVisible());
  auto* message = open.find<QLabel>("connectionMessage");
  EXPECT_TRUE(message->isVisible());
  EXPECT_EQ(message->text(), "Connection failed: Bad state: Unsupported agent API version 2.");
  EXPECT_EQ(message->palette().color(QPalette::WindowText), lightColorScheme().error);
  EXPECT_TRUE(open.find<QPushButton>("save")->isEnabled());
  EXPECT_EQ(open.find<QPushButton>("testConnection")->text(), QString("Test connection"));

  open.click("cancel");
  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(open.result(), std::nullopt);
}

// A single key in the token field clears the success line and connectionOk, so the following Save
// sends a second request with kToken followed by "x".
TEST(AgentSettingsDialog, EditingTheTokenAfterASuccessClearsTheLineAndSaveTestsAgain) {
  TestAgent agent;
  agent.setHandler([](const test_support::RecordedRequest&) { return jsonReply(kAgentInfo); });
  OpenSettingsDialog open(remoteConfiguration(agent.baseUrl()));
  auto* message = open.find<QLabel>("connectionMessage");

  open.click("testConnection");
  ASSERT_TRUE(waitUntil([&] { return open.state()->connectionOk(); }));
  EXPECT_TRUE(message->isVisible());
  EXPECT_EQ(message->text(), QString::fromUtf8(kConnected));
  // The success colour is a fixed value, while the failure colour comes from the colour scheme.
  EXPECT_EQ(message->palette().color(QPalette::WindowText), QColor(0x38, 0x8E, 0x3C));

  QTest::keyClick(open.find<QLineEdit>("apiToken"), Qt::Key_X);
  EXPECT_FALSE(message->isVisible());
  EXPECT_FALSE(open.state()->connectionOk());

  open.click("save");
  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  ASSERT_EQ(agent.requests().size(), 2u);
  EXPECT_EQ(agent.requests()[1].header("authorization"), QByteArray("Bearer ") + kToken + "x");
  EXPECT_EQ(open.result()->agentToken, QString(kToken) + "x");
}

// Save after a passing test with unchanged fields closes at once, without a second request.
TEST(AgentSettingsDialog, ASavedRemoteConfigurationIsTheOneJustTested) {
  TestAgent agent;
  agent.enqueue(jsonReply(kAgentInfo));
  OpenSettingsDialog open(remoteConfiguration(agent.baseUrl()));

  open.click("testConnection");
  ASSERT_TRUE(waitUntil([&] { return open.state()->connectionOk(); }));
  open.click("save");

  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(open.result()->processingMode, ProcessingMode::remote);
  EXPECT_EQ(agent.requests().size(), 1u);  // the passed test is not repeated
}

// The 300 ms reply lets an edit land mid-test. The text changed, so the passing result is dropped,
// although the address still reaches the same agent, and Save must test again.
TEST(AgentSettingsDialog, AResultArrivingAfterAnEditDuringTheTestIsDropped) {
  TestAgent agent;
  agent.setHandler(
      [](const test_support::RecordedRequest&) { return delayed(jsonReply(kAgentInfo), 300ms); });
  OpenSettingsDialog open(remoteConfiguration(agent.baseUrl()));
  auto* address = open.find<QLineEdit>("agentAddress");
  auto* message = open.find<QLabel>("connectionMessage");

  open.click("testConnection");
  ASSERT_TRUE(open.state()->testing());
  // A trailing "/" changes the text but not the agent it reaches.
  address->setFocus();
  address->end(false);
  QTest::keyClick(address, Qt::Key_Slash);
  EXPECT_EQ(open.state()->agentUrl(), agent.baseUrl() + "/");
  ASSERT_TRUE(waitUntil([&] { return !open.state()->testing(); }));

  EXPECT_FALSE(open.state()->connectionOk());
  EXPECT_FALSE(message->isVisible());

  // Save proves the edited address before it hands it back.
  open.click("save");
  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(agent.requests().size(), 2u);
  EXPECT_EQ(open.result()->agentUrl, agent.baseUrl() + "/");
}

// Here Save itself started the test. A Backspace in the token during it makes the passing result
// stale, so the dialog stays open instead of closing.
TEST(AgentSettingsDialog, AnEditDuringTheTestThatSaveStartedKeepsTheDialogOpen) {
  TestAgent agent;
  agent.setHandler(
      [](const test_support::RecordedRequest&) { return delayed(jsonReply(kAgentInfo), 300ms); });
  OpenSettingsDialog open(remoteConfiguration(agent.baseUrl()));

  open.click("save");
  ASSERT_TRUE(open.state()->testing());
  QTest::keyClick(open.find<QLineEdit>("apiToken"), Qt::Key_Backspace);
  ASSERT_TRUE(waitUntil([&] { return !open.state()->testing(); }));
  QTest::qWait(50);

  EXPECT_FALSE(open.finished());
  EXPECT_TRUE(open.dialog()->isVisible());
  // chopped(1) is kToken without its last character, the one Backspace removed.
  EXPECT_EQ(open.state()->agentToken(), QString(kToken).chopped(1));
}

// Local mode hides address, token and test button. Save then returns at once without a request and
// keeps the fields as they were, spaces and trailing slash included.
TEST(AgentSettingsDialog, ThisComputerReturnsAtOnceWithTheFieldsKept) {
  TestAgent agent;
  OpenSettingsDialog open(remoteConfiguration("  http://agent.example:8765/  ", " tok "));
  EXPECT_TRUE(open.find<QWidget>("agentAddress")->isVisible());

  open.click("modeLocal");
  EXPECT_FALSE(open.find<QWidget>("agentAddress")->isVisible());
  EXPECT_FALSE(open.find<QWidget>("apiToken")->isVisible());
  EXPECT_FALSE(open.find<QWidget>("testConnection")->isVisible());
  EXPECT_TRUE(open.find<QPushButton>("modeLocal")->isChecked());
  EXPECT_FALSE(open.find<QPushButton>("modeRemote")->isChecked());
  open.click("save");

  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(open.result(), (AgentConfiguration{ProcessingMode::local, "http://agent.example:8765/",
                                               " tok ", TargetDateFolderFormat::yearMonthDay}));
  EXPECT_TRUE(agent.requests().empty());
}

// An address that would fail normalisation is saved as given, since local mode never tests it.
TEST(AgentSettingsDialog, LocalModeDoesNotCheckTheAddress) {
  OpenSettingsDialog open(
      {ProcessingMode::local, "not an address", "", TargetDateFolderFormat::yearMonthDay});
  open.click("save");
  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(open.result()->agentUrl, "not an address");
}

// The drop-down lists the six formats in a fixed order and starts on the configured one:
// compactYearDayMonth shows as "YYYYDDMM".
TEST(AgentSettingsDialog, TheDateFolderFormatsAreOfferedInOrder) {
  OpenSettingsDialog open(
      {ProcessingMode::local, "", "", TargetDateFolderFormat::compactYearDayMonth});
  auto* formats = open.find<QComboBox>("dateFolderFormat");
  QStringList labels;
  for (int i = 0; i < formats->count(); ++i)
    labels << formats->itemText(i);
  EXPECT_EQ(labels, QStringList({"YYYY-MM-DD", "YYYY-DD-MM", "YYYYMMDD", "YYYYDDMM", "YYYY/MM/DD",
                                 "YYYY/DD/MM"}));
  EXPECT_EQ(formats->currentText(), "YYYYDDMM");
  // An outlined drop-down field with its label on the border.
  auto* field = qobject_cast<OutlinedDropDown*>(formats->parentWidget());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->label(), "Target date folder format");

  formats->setFocus();
  QTest::keyClick(formats, Qt::Key_End);  // the user picks the last entry, "YYYY/DD/MM"
  EXPECT_EQ(open.state()->targetDateFolderFormat(), TargetDateFolderFormat::slashYearDayMonth);
  open.click("save");

  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(open.result()->targetDateFolderFormat, TargetDateFolderFormat::slashYearDayMonth);
}

// Two replies are queued: the first test succeeds and the second gets a 401. No visible text may
// contain the token after opening, after the success or after the failure.
TEST(AgentSettingsDialog, TheTokenAppearsInNoText) {
  TestAgent agent;
  agent.enqueue(jsonReply(kAgentInfo));
  agent.enqueue(jsonReply(R"({"error":"Invalid API token."})", 401));
  OpenSettingsDialog open(remoteConfiguration(agent.baseUrl()));
  auto* token = open.find<QLineEdit>("apiToken");
  // One U+2022 bullet per character of the token, so its length shows but not its text.
  EXPECT_EQ(token->displayText(), QString(QString(kToken).size(), QChar(0x2022)));

  auto expectNoToken = [&](const char* moment) {
    for (const QString& text : visibleTexts(*open.dialog()))
      EXPECT_FALSE(text.contains(kToken)) << moment << ": " << text.toStdString();
  };
  expectNoToken("opened");
  open.click("testConnection");
  ASSERT_TRUE(waitUntil([&] { return open.state()->connectionOk(); }));
  expectNoToken("after a success");
  open.click("testConnection");
  ASSERT_TRUE(waitUntil([&] { return open.state()->connectionMessage().has_value(); }));
  EXPECT_EQ(open.state()->connectionMessage(), "Connection failed: Bad state: Invalid API token.");
  expectNoToken("after a failure");
}

// A widget's rectangle in global screen coordinates, so widgets with different parents can be
// compared.
QRect onScreen(const QWidget* widget) {
  return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// Drawn like the other dialogs, at the smallest window and a large one: its title inside it, the
// screen dimmed behind it, the address and the token as outlined fields with their labels on the
// border, "Test connection" across the column, and everything on show without scrolling, a
// failure line included.
TEST(AgentSettingsDialog, IsDrawnWithItsTitleOverTheDimmedScreenAndOutlinedFields) {
  // Each size gets a fresh window and dialog.
  for (const QSize size : {QSize(900, 650), QSize(1600, 1000)}) {
    SCOPED_TRACE(size.width());
    // An unreachable address is sure to produce a failure line, and that line must still fit
    // without scrolling.
    OpenSettingsDialog open(remoteConfiguration(unreachableAddress()), size);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(open.window()));
    AgentSettingsDialog* dialog = open.dialog();
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));

    auto* title = open.find<QLabel>("dialogTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Processing settings");
    EXPECT_TRUE(title->isVisible());

    // A QPointer turns null if the scrim is deleted, so the check after Cancel accepts a scrim
    // that is deleted as well as one that is hidden.
    QPointer<QWidget> scrim = open.window()->findChild<QWidget*>("dialogScrim");
    ASSERT_NE(scrim, nullptr);
    EXPECT_TRUE(scrim->isVisible());
    // The scrim covers exactly the whole window.
    EXPECT_EQ(onScreen(scrim), onScreen(open.window()));

    struct Field {
      const char* editor;
      const char* label;
    };
    for (const Field field :
         {Field{"agentAddress", "Agent address"}, Field{"apiToken", "API token"}}) {
      auto* outlined =
          qobject_cast<OutlinedTextField*>(open.find<QLineEdit>(field.editor)->parentWidget());
      ASSERT_NE(outlined, nullptr) << field.editor;
      EXPECT_EQ(outlined->label(), field.label);
      EXPECT_EQ(outlined->lineEdit()->accessibleName(), field.label);
      // Its label is the field's own, set on the border line above the text, not a caption.
      for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text() != field.label)
          continue;
        EXPECT_EQ(label->parentWidget(), outlined) << "a caption outside the field";
        EXPECT_GE(label->y(), 0);
        // The label's centre lies above the editor's top edge, which puts it on the border rather
        // than inside the text area.
        EXPECT_LT(label->geometry().center().y(), outlined->lineEdit()->geometry().top());
        EXPECT_EQ(label->buddy(), outlined->lineEdit());
      }
    }
    auto* address = open.find<QLineEdit>("agentAddress")->parentWidget();
    auto* test = open.find<QPushButton>("testConnection");
    // "Test connection" has the same width and left edge as the address field, so it spans the
    // whole column.
    EXPECT_EQ(test->width(), address->width());
    EXPECT_EQ(test->x(), address->x());

    open.click("testConnection");
    ASSERT_TRUE(waitUntil([&] { return !open.state()->testing(); }));
    ASSERT_TRUE(waitUntil([&] { return open.find<QLabel>("connectionMessage")->isVisible(); }));
    // The dialog grows to fit the new line a few event-loop turns later (layout, then its refit).
    const auto allInView = [&] {
      for (const char* name : {"connectionMessage", "save", "cancel"}) {
        if (open.find<QWidget>(name)->visibleRegion().isEmpty())
          return false;
      }
      return true;
    };
    // The result is ignored here; the checks below report whichever widget stayed out of view.
    waitUntil(allInView);
    EXPECT_TRUE(onScreen(open.window()).contains(onScreen(dialog)));
    for (const char* name : {"connectionMessage", "save", "cancel"}) {
      const QWidget* widget = open.find<QWidget>(name);
      EXPECT_TRUE(onScreen(dialog).contains(onScreen(widget))) << name;
      EXPECT_FALSE(widget->visibleRegion().isEmpty()) << name << " is scrolled out of view";
    }
    open.click("cancel");
    ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
    EXPECT_TRUE(scrim.isNull() || !scrim->isVisible());
  }
}

// Return on a focused button presses that button, while Return in either line edit triggers Save,
// the default button.
TEST(AgentSettingsDialog, ReturnInAFieldSavesAndOnAFocusedButtonPressesIt) {
  TestAgent agent;
  agent.setHandler([](const test_support::RecordedRequest&) { return jsonReply(kAgentInfo); });
  OpenSettingsDialog open(remoteConfiguration(agent.baseUrl()));
  auto* test = open.find<QPushButton>("testConnection");

  // Return on the focused "Test connection" runs the test and keeps the dialog open.
  test->setFocus(Qt::TabFocusReason);
  QTest::keyClick(test, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return open.state()->connectionOk(); }));
  EXPECT_FALSE(open.finished());

  // Return in the address field, after the mode was chosen from the keyboard, saves too: a
  // failed test keeps the dialog open with its line.
  auto* remote = open.find<QPushButton>("modeRemote");
  remote->setFocus(Qt::TabFocusReason);
  // Space presses the focused remote mode button, so the mode is chosen from the keyboard before
  // the address is edited.
  QTest::keyClick(remote, Qt::Key_Space);
  auto* address = open.find<QLineEdit>("agentAddress");
  address->setFocus(Qt::TabFocusReason);
  address->selectAll();
  // With the address replaced by "x", the test that Save starts fails on normalisation before any
  // request is sent.
  QTest::keyClicks(address, "x");
  QTest::keyClick(address, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return open.state()->connectionMessage().has_value(); }));
  EXPECT_EQ(open.state()->connectionMessage(),
            "Connection failed: FormatException: Agent address must be a complete http:// or "
            "https:// URL.");
  EXPECT_FALSE(open.finished());
  address->selectAll();
  QTest::keyClicks(address, agent.baseUrl());

  // Return in the token field is the default button's: "Save".
  auto* token = open.find<QLineEdit>("apiToken");
  token->setFocus(Qt::TabFocusReason);
  QTest::keyClick(token, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(open.result()->processingMode, ProcessingMode::remote);
  // Two requests: the first test and the final Save. The refused address sent none, and the
  // earlier success did not spare the final Save its own test.
  EXPECT_EQ(agent.requests().size(), 2u);
}

// The keyboard alone, from the moment the dialog opens: the focus starts on "Save", Tab and the
// arrows choose the remote mode, and Return in the address field still saves, although other
// buttons had the focus in between.
TEST(AgentSettingsDialog, TheKeyboardAloneChoosesTheModeAndSaves) {
  TestAgent agent;
  agent.setHandler([](const test_support::RecordedRequest&) { return jsonReply(kAgentInfo); });
  OpenSettingsDialog open(
      {ProcessingMode::local, agent.baseUrl(), kToken, TargetDateFolderFormat::yearMonthDay});
  open.window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(open.window()));
  // Sends a key to whichever widget holds the focus, as a user typing would.
  auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };

  // On opening Save has the focus; one Tab reaches the local mode button, and Right selects
  // remote.
  EXPECT_EQ(QApplication::focusWidget(), open.find<QPushButton>("save"));
  press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), open.find<QPushButton>("modeLocal"));
  press(Qt::Key_Right);
  EXPECT_EQ(open.state()->mode(), ProcessingMode::remote);
  press(Qt::Key_Tab);
  // Two more Tabs reach the address field, which is hidden in local mode and shows once remote is
  // chosen.
  press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), open.find<QLineEdit>("agentAddress"));
  press(Qt::Key_Return);

  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(open.result(), (AgentConfiguration{ProcessingMode::remote, agent.baseUrl(), kToken,
                                               TargetDateFolderFormat::yearMonthDay}));
}

// A connection test disables the buttons while it runs, and Qt hands the keyboard of a disabled
// button to the next field. When the test ends, the keyboard is back on the button that started
// it, so a second Return tests again rather than saving from the field; unless the user moved
// the keyboard meanwhile.
TEST(AgentSettingsDialog, AfterATestTheKeyboardIsBackOnTheButtonThatStartedIt) {
  // moveKeyboardDuringTest sends the focus to the token field while the test runs; keyboardAfter
  // names the widget that must hold it afterwards.
  struct Case {
    const char* name;
    const char* button;
    bool agentAnswers;
    bool moveKeyboardDuringTest;
    const char* keyboardAfter;
  };
  const std::vector<Case> cases = {
      {"test connection succeeds", "testConnection", true, false, "testConnection"},
      {"test connection fails", "testConnection", false, false, "testConnection"},
      {"save fails its test", "save", false, false, "save"},
      {"keyboard moved to the token during the test", "testConnection", false, true, "apiToken"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TestAgent agent;
    // The handler captures the case by reference. A failing answer is API version 2, and the 100
    // ms delay keeps the test running through the checks before it ends.
    agent.setHandler([&](const test_support::RecordedRequest&) {
      return delayed(test.agentAnswers ? jsonReply(kAgentInfo)
                                       : jsonReply(R"({"name":"Agent","apiVersion":2})"),
                     100ms);
    });
    OpenSettingsDialog open(remoteConfiguration(agent.baseUrl()));
    open.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(open.window()));
    auto* button = open.find<QPushButton>(test.button);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    ASSERT_TRUE(open.state()->testing());
    if (test.moveKeyboardDuringTest)
      open.find<QLineEdit>("apiToken")->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return !open.state()->testing(); }));
    // Lets any focus change queued at the end of the test take effect before the check.
    QTest::qWait(20);

    EXPECT_FALSE(open.finished());
    EXPECT_EQ(QApplication::focusWidget(), open.find<QWidget>(test.keyboardAfter))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : std::string("none"));
  }
}

// The agent's name, version and error contain HTML tags, and drawsAsPlainText checks that the line
// shows them literally, tags included.
TEST(AgentSettingsDialog, TheConnectionLineShowsTheAgentsTextsAsPlainText) {
  TestAgent agent;
  agent.enqueue(jsonReply(R"({"name":"<h1>Big</h1> <font color=red>Agent</font>",)"
                          R"("version":"<b>1</b>","apiVersion":1,"allowedRoots":[],)"
                          R"("capabilities":[]})"));
  agent.enqueue(jsonReply(R"({"error":"<i>Denied</i><br>now"})", 401));
  OpenSettingsDialog open(remoteConfiguration(agent.baseUrl()));
  auto* message = open.find<QLabel>("connectionMessage");

  open.click("testConnection");
  ASSERT_TRUE(waitUntil([&] { return open.state()->connectionOk(); }));
  EXPECT_TRUE(test_support::drawsAsPlainText(
      message, QString::fromUtf8("Connected to <h1>Big</h1> <font color=red>Agent</font> <b>1</b> "
                                 "\u00B7 0 allowed root(s)")));

  open.click("testConnection");
  ASSERT_TRUE(waitUntil([&] { return !open.state()->testing(); }));
  EXPECT_TRUE(test_support::drawsAsPlainText(message,
                                             "Connection failed: Bad state: <i>Denied</i><br>now"));
}

// The delayed reply keeps the test started below running long enough for Escape to arrive
// mid-test.
TEST(AgentSettingsDialog, OnlyCancelOrSaveCloseIt) {
  TestAgent agent;
  agent.enqueue(delayed(jsonReply(kAgentInfo), 300ms));
  OpenSettingsDialog open(remoteConfiguration(agent.baseUrl()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(open.dialog()));

  // A click on the window beside the dialog, through the window system as a real one, leaves
  // the dialog open.
  QTest::mouseClick(open.window()->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::qWait(50);
  EXPECT_TRUE(open.dialog()->isVisible());

  // While a test runs, Escape does not close it either.
  open.click("testConnection");
  QTest::keyClick(open.dialog(), Qt::Key_Escape);
  EXPECT_TRUE(open.dialog()->isVisible());
  ASSERT_TRUE(waitUntil([&] { return !open.state()->testing(); }));

  open.click("cancel");
  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(open.result(), std::nullopt);
}

// Closing the host window deletes the dialog mid-request. The call must still finish without a
// result, and the agent's reply is then left to arrive.
TEST(AgentSettingsDialog, AWindowClosedDuringATestEndsWithoutResult) {
  TestAgent agent;
  agent.enqueue(delayed(jsonReply(kAgentInfo), 300ms));
  OpenSettingsDialog open(remoteConfiguration(agent.baseUrl()));
  open.click("save");
  ASSERT_TRUE(open.state()->testing());

  open.closeWindow();  // takes the dialog with it while the request is under way

  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(open.result(), std::nullopt);
  ASSERT_TRUE(waitUntil(
      [&] { return agent.requests().size() == 1 && agent.requests()[0].repliedAt.has_value(); }));
  QTest::qWait(50);  // the late answer arrives and changes nothing
}

}  // namespace
}  // namespace tavrine
