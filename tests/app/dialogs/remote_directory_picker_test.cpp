/*
 * Tests the remote folder browser dialog against a local test agent that answers canned JSON
 * listings by exact request target. Each test maps targets to replies, and any other target gets a
 * 403 refusal. It opens the picker over a window of its own through OpenPicker and waits for the
 * state's loading flag to drop. It then checks the header, the error line, the folder list, which
 * buttons are enabled, the agent's recorded targets and the dialog's result. The tests pin the
 * fallback path: a starting or clicked folder is asked for first, and a refused or failed listing
 * leads to the top-level listing with an error line. The last test drives the state object without
 * a dialog.
 */
#include "tavrine/dialogs/remote_directory_picker.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/dialog_test_support.h"
#include "support/test_agent.h"
#include "tavrine/agent/agent_client.h"
#include "tavrine/dialogs/processing_dialogs.h"
#include "tavrine/dialogs/remote_directory_picker_state.h"
#include "tavrine/widgets/busy_indicator.h"
#include "tavrine/widgets/color_scheme.h"
#include "tavrine/widgets/elided_label.h"

namespace tavrine {
namespace {

using namespace std::chrono_literals;
using test_support::CannedReply;
using test_support::delayed;
using test_support::jsonReply;
using test_support::RecordedRequest;
using test_support::runWithin;
using test_support::startTask;
using test_support::TestAgent;
using test_support::unreachableAddress;
using test_support::waitUntil;

// Passed to showRemoteDirectoryPicker and expected back verbatim in the "dialogTitle" label.
constexpr char kTitle[] = "Choose source folder on server";
// The target with no path query, answered with the allowed roots. Targets are compared byte for
// byte, so the query encoding of every other target matters.
constexpr char kTopLevelTarget[] = "/v1/directories";

// One listing entry: the name is the list item's text, and the path is its Qt::UserRole data,
// which folderPaths reads back.
struct Folder {
  QString name;
  QString path;
};

// Builds the compact JSON body of a listing:
// {"directories":[{name,path}...],"currentPath":...,"parentPath":...}. An absent optional becomes
// JSON null. That is how the top-level listing (no current path) and a folder without a parent (Up
// leads to the top level) are expressed. For example, listingJson("/srv/Photos", "/srv", {{"2024",
// "/srv/Photos/2024"}}) describes /srv/Photos with one child.
QByteArray listingJson(std::optional<QString> currentPath, std::optional<QString> parentPath,
                       const std::vector<Folder>& folders) {
  QJsonArray directories;
  for (const Folder& folder : folders)
    directories.append(QJsonObject{{"name", folder.name}, {"path", folder.path}});
  QJsonObject listing{{"directories", directories}};
  // Both keys are always present; an empty optional gives an explicit null rather than a missing
  // key.
  listing["currentPath"] = currentPath ? QJsonValue(*currentPath) : QJsonValue();
  listing["parentPath"] = parentPath ? QJsonValue(*parentPath) : QJsonValue();
  return QJsonDocument(listing).toJson(QJsonDocument::Compact);
}

// The list is expected to show these in this order, Photos first.
const std::vector<Folder> kAllowedRoots = {{"Photos", "/srv/Photos"}, {"Archive", "/srv/Archive"}};

// Null current and parent paths: the header reads "Allowed server folders", and Up and "Use this
// folder" stay disabled.
CannedReply topLevelReply() {
  return jsonReply(listingJson(std::nullopt, std::nullopt, kAllowedRoots));
}

// The default answer for any unmapped target, so a wrongly encoded query shows up as a refusal
// instead of a match.
CannedReply refusedReply() {
  return jsonReply(R"({"error":"Path is outside the allowed roots."})", 403);
}

// The test agent answering by request target; anything else is refused.
TestAgent::Handler answersByTarget(std::map<QByteArray, CannedReply> replies) {
  // The map is moved into the handler, and the lookup uses the full target including its query
  // string.
  return [replies = std::move(replies)](const RecordedRequest& request) {
    const auto found = replies.find(request.target);
    return found != replies.end() ? found->second : refusedReply();
  };
}

// Targets in the order the agent received them, for comparing the whole request sequence.
std::vector<QByteArray> targetsOf(const TestAgent& agent) {
  std::vector<QByteArray> targets;
  for (const RecordedRequest& request : agent.requests())
    targets.push_back(request.target);
  return targets;
}

// The remote folder browser opened through showRemoteDirectoryPicker over a window of its own.
class OpenPicker : public test_support::OpenDialog<RemoteDirectoryPicker, std::optional<QString>> {
 public:
  // Each opening gets a new AgentClient with token "tok", whose ownership passes to the picker
  // through the unique_ptr. The window is 1200 by 900, large enough for the picker to sit inside
  // with room around it.
  OpenPicker(const QString& agentAddress, std::optional<QString> initialPath)
      : OpenDialog(QSize(1200, 900), [agentAddress, initialPath](QWidget* window) {
          return showRemoteDirectoryPicker(
              window, std::make_unique<AgentClient>(agentAddress, "tok"), kTitle, initialPath);
        }) {}

  RemoteDirectoryPicker* picker() const { return dialog(); }
  RemoteDirectoryPickerState* state() const { return picker()->state(); }

  // True once the state reports no load under way; the tests assert it so a hung load fails the
  // test.
  bool waitUntilLoaded() const {
    return waitUntil([this] { return !state()->loading(); });
  }
  QString header() const { return find<ElidedLabel>("currentPath")->text(); }
  // A label hidden relative to the picker counts as no error, even if it still holds an earlier
  // text.
  QString error() const {
    auto* label = find<QLabel>("error");
    return label->isVisibleTo(picker()) ? label->text() : QString();
  }
  QListWidget* folders() const { return find<QListWidget>("folders"); }
  // Requires the folder list to be hidden as well, so it checks that the indicator replaces the
  // list rather than overlaying it.
  bool showsBusyIndicator() const {
    return find<BusyIndicator>("loading")->isVisible() && !folders()->isVisible();
  }
  bool upEnabled() const { return find<QToolButton>("up")->isEnabled(); }
  bool useEnabled() const { return find<QPushButton>("useThisFolder")->isEnabled(); }
  bool cancelEnabled() const { return find<QPushButton>("cancel")->isEnabled(); }

  QStringList folderNames() const {
    QStringList names;
    for (int i = 0; i < folders()->count(); ++i)
      names << folders()->item(i)->text();
    return names;
  }
  QStringList folderPaths() const {
    QStringList paths;
    for (int i = 0; i < folders()->count(); ++i)
      paths << folders()->item(i)->data(Qt::UserRole).toString();
    return paths;
  }
  // Clicks the centre of the row's visual rectangle in the viewport; a single click opens that
  // folder, as the tests below rely on.
  void clickFolder(int row) const {
    QListWidget* list = folders();
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  }
  void clickUp() const { QTest::mouseClick(find<QToolButton>("up"), Qt::LeftButton); }
};

TEST(RemoteDirectoryPicker, WithoutAStartingFolderShowsTheAllowedFolders) {
  TestAgent agent;
  agent.setHandler(answersByTarget({{kTopLevelTarget, topLevelReply()}}));
  OpenPicker open(agent.baseUrl(), std::nullopt);
  ASSERT_NE(open.picker(), nullptr);
  EXPECT_EQ(open.find<QLabel>("dialogTitle")->text(), kTitle);
  // Already loading right after opening, before any wait, so the first request starts as part of
  // showing the picker.
  EXPECT_TRUE(open.state()->loading());
  EXPECT_TRUE(open.showsBusyIndicator());
  ASSERT_TRUE(open.waitUntilLoaded());

  EXPECT_EQ(targetsOf(agent), std::vector<QByteArray>{kTopLevelTarget});
  EXPECT_EQ(open.header(), "Allowed server folders");
  EXPECT_EQ(open.error(), QString());
  // At the top level there is no current folder, so neither going up nor using the folder is
  // possible; only Cancel is.
  EXPECT_FALSE(open.upEnabled());
  EXPECT_FALSE(open.useEnabled());
  EXPECT_TRUE(open.cancelEnabled());
  EXPECT_TRUE(open.folders()->isVisible());
  EXPECT_EQ(open.folderNames(), QStringList({"Photos", "Archive"}));
  EXPECT_EQ(open.folderPaths(), QStringList({"/srv/Photos", "/srv/Archive"}));

  open.click("cancel");
  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(open.result(), std::nullopt);
}

// The starting path is sent as given, lowercase and with a trailing slash, percent-encoded. The
// header and the result take the agent's currentPath "/srv/Photos" instead.
TEST(RemoteDirectoryPicker, AListedStartingFolderIsReturnedAsTheAgentSpellsIt) {
  TestAgent agent;
  agent.setHandler(answersByTarget(
      {{"/v1/directories?path=%2Fsrv%2Fphotos%2F",
        jsonReply(listingJson("/srv/Photos", "/srv", {{"2024", "/srv/Photos/2024"}}))}}));
  OpenPicker open(agent.baseUrl(), "/srv/photos/");
  ASSERT_TRUE(open.waitUntilLoaded());

  // A successful start makes exactly one request, with no top-level fallback.
  EXPECT_EQ(agent.requests().size(), 1u);
  EXPECT_EQ(open.header(), "/srv/Photos");
  EXPECT_TRUE(open.upEnabled());
  EXPECT_TRUE(open.useEnabled());
  EXPECT_EQ(open.folderNames(), QStringList({"2024"}));

  open.click("useThisFolder");
  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(open.result(), QString("/srv/Photos"));
}

TEST(RemoteDirectoryPicker, ARefusedStartingFolderFallsBackToTheTopLevel) {
  TestAgent agent;
  agent.setHandler(answersByTarget({{kTopLevelTarget, topLevelReply()}}));
  OpenPicker open(agent.baseUrl(), "/srv/Gone");
  ASSERT_TRUE(open.waitUntilLoaded());

  // The refused start is asked for first, then the top level, in that order.
  EXPECT_EQ(targetsOf(agent),
            (std::vector<QByteArray>{"/v1/directories?path=%2Fsrv%2FGone", kTopLevelTarget}));
  EXPECT_EQ(open.header(), "Allowed server folders");
  EXPECT_EQ(open.error(), "The saved directory is unavailable. Choose a folder.");
  EXPECT_EQ(open.find<QLabel>("error")->palette().color(QPalette::WindowText),
            lightColorScheme().error);
  EXPECT_EQ(open.folderNames(), QStringList({"Photos", "Archive"}));
  // After the fallback the picker is at the top level again, so "Use this folder" is disabled.
  EXPECT_FALSE(open.useEnabled());
}

// The clicked folder's 404 arrives after 200 ms. During that delay the list is swapped for the
// busy indicator and Up is disabled. Afterwards the picker has asked for the top level a second
// time and shows the same message as a refused start.
TEST(RemoteDirectoryPicker, AFolderWhoseListingFailsLeadsBackToTheTopLevel) {
  TestAgent agent;
  agent.setHandler(answersByTarget({{kTopLevelTarget, topLevelReply()},
                                    {"/v1/directories?path=%2Fsrv%2FPhotos",
                                     delayed(jsonReply(R"({"error":"Gone."})", 404), 200ms)}}));
  OpenPicker open(agent.baseUrl(), std::nullopt);
  ASSERT_TRUE(open.waitUntilLoaded());

  open.clickFolder(0);
  EXPECT_TRUE(open.state()->loading());
  EXPECT_TRUE(open.showsBusyIndicator());
  EXPECT_FALSE(open.upEnabled());
  ASSERT_TRUE(open.waitUntilLoaded());

  EXPECT_EQ(targetsOf(agent),
            (std::vector<QByteArray>{kTopLevelTarget, "/v1/directories?path=%2Fsrv%2FPhotos",
                                     kTopLevelTarget}));
  EXPECT_EQ(open.error(), "The saved directory is unavailable. Choose a folder.");
  EXPECT_EQ(open.header(), "Allowed server folders");
  EXPECT_TRUE(open.folders()->isVisible());
}

// With a parentPath, Up requests that parent. With a null parent, Up requests the top level. Each
// case uses a fresh agent, so the Up request is always the second one recorded.
TEST(RemoteDirectoryPicker, UpLeadsToTheParentOrToTheTopLevel) {
  struct Case {
    const char* name;
    std::optional<QString> parent;
    QByteArray expectedTarget;
    QString expectedHeader;
  };
  const std::vector<Case> cases = {
      {"with a parent", "/srv", "/v1/directories?path=%2Fsrv", "/srv"},
      {"without a parent", std::nullopt, kTopLevelTarget, "Allowed server folders"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    TestAgent agent;
    agent.setHandler(answersByTarget(
        {{"/v1/directories?path=%2Fsrv%2FPhotos",
          jsonReply(listingJson("/srv/Photos", testCase.parent, {}))},
         {"/v1/directories?path=%2Fsrv", jsonReply(listingJson("/srv", std::nullopt, {}))},
         {kTopLevelTarget, topLevelReply()}}));
    OpenPicker open(agent.baseUrl(), "/srv/Photos");
    ASSERT_TRUE(open.waitUntilLoaded());
    ASSERT_TRUE(open.upEnabled());

    open.clickUp();
    ASSERT_TRUE(open.waitUntilLoaded());

    ASSERT_EQ(agent.requests().size(), 2u);
    EXPECT_EQ(agent.requests()[1].target, testCase.expectedTarget);
    EXPECT_EQ(open.header(), testCase.expectedHeader);
    EXPECT_EQ(open.error(), QString());
  }
}

TEST(RemoteDirectoryPicker, AnUnreachableAgentLeavesOnlyCancel) {
  // The expected message is taken from a probe client making the same top-level request. That way
  // the test does not depend on the wording of the connection failure, only on its naming the
  // target.
  const QString address = unreachableAddress();
  // The text of the failure of the top-level request, as the client gives it.
  AgentClient probe(address, "tok");
  const auto probed = runWithin(probe.listDirectories(std::nullopt));
  ASSERT_TRUE(probed->error.has_value());
  const QString topLevelFailure = QString::fromStdString(*probed->error);
  ASSERT_TRUE(topLevelFailure.contains("/v1/directories")) << topLevelFailure.toStdString();

  // Both an absent and a given starting folder must end at the same empty top level with only
  // Cancel enabled.
  for (const std::optional<QString>& start :
       {std::optional<QString>(), std::optional<QString>("/srv/Photos")}) {
    SCOPED_TRACE(start.value_or("no starting folder").toStdString());
    OpenPicker open(address, start);
    ASSERT_TRUE(open.waitUntilLoaded());

    // With a starting folder, the message is the failure of the second, top-level request.
    EXPECT_EQ(open.error(), topLevelFailure);
    EXPECT_EQ(open.header(), "Allowed server folders");
    EXPECT_EQ(open.folders()->count(), 0);
    EXPECT_FALSE(open.upEnabled());
    EXPECT_FALSE(open.useEnabled());
    EXPECT_TRUE(open.cancelEnabled());
  }
}

// "/srv/Photos" loads, and clicking "Gone" is refused because it is not mapped. The top-level
// fallback then fails with 503. The picker keeps the last good listing, including its "Use this
// folder", and shows the 503's text with a "Bad state: " prefix. There are three requests: start,
// Gone, top level.
TEST(RemoteDirectoryPicker, AFailedTopLevelKeepsTheListingOnShow) {
  TestAgent agent;
  agent.setHandler(answersByTarget(
      {{"/v1/directories?path=%2Fsrv%2FPhotos",
        jsonReply(listingJson("/srv/Photos", "/srv", {{"Gone", "/srv/Photos/Gone"}}))},
       {kTopLevelTarget, jsonReply(R"({"error":"Agent busy."})", 503)}}));
  OpenPicker open(agent.baseUrl(), "/srv/Photos");
  ASSERT_TRUE(open.waitUntilLoaded());

  open.clickFolder(0);
  ASSERT_TRUE(open.waitUntilLoaded());

  EXPECT_EQ(agent.requests().size(), 3u);
  EXPECT_EQ(open.error(), "Bad state: Agent busy.");
  EXPECT_EQ(open.header(), "/srv/Photos");
  EXPECT_EQ(open.folderNames(), QStringList({"Gone"}));
  EXPECT_TRUE(open.useEnabled());
}

// The child listing is delayed 300 ms. While it loads, the header still shows "/srv/Photos" and
// "Use this folder" returns that folder, not the one being loaded.
TEST(RemoteDirectoryPicker, UseThisFolderWhileLoadingTakesTheFolderOnShow) {
  TestAgent agent;
  agent.setHandler(answersByTarget(
      {{"/v1/directories?path=%2Fsrv%2FPhotos",
        jsonReply(listingJson("/srv/Photos", "/srv", {{"2024", "/srv/Photos/2024"}}))},
       {"/v1/directories?path=%2Fsrv%2FPhotos%2F2024",
        delayed(jsonReply(listingJson("/srv/Photos/2024", "/srv/Photos", {})), 300ms)}}));
  OpenPicker open(agent.baseUrl(), "/srv/Photos");
  ASSERT_TRUE(open.waitUntilLoaded());

  open.clickFolder(0);
  ASSERT_TRUE(open.state()->loading());
  EXPECT_EQ(open.header(), "/srv/Photos");
  EXPECT_TRUE(open.useEnabled());
  open.click("useThisFolder");

  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(open.result(), QString("/srv/Photos"));
  // The late answer arrives after the browser closed and changes nothing.
  ASSERT_TRUE(waitUntil(
      [&] { return agent.requests().size() == 2 && agent.requests()[1].repliedAt.has_value(); }));
  QTest::qWait(100);
  // No picker child is left in the window, so the dialog was destroyed rather than only hidden,
  // and the late reply had nothing to update.
  EXPECT_EQ(open.window()->findChild<RemoteDirectoryPicker*>(), nullptr);
}

// The keyboard alone: Return on the current folder opens it and keeps the keyboard in the list;
// Return anywhere else is the default button's, "Use this folder".
TEST(RemoteDirectoryPicker, ReturnOpensTheCurrentFolderAndElsewhereUsesTheFolderOnShow) {
  TestAgent agent;
  agent.setHandler(answersByTarget(
      {{kTopLevelTarget, topLevelReply()},
       {"/v1/directories?path=%2Fsrv%2FArchive",
        jsonReply(listingJson("/srv/Archive", "/srv", {{"2019", "/srv/Archive/2019"}}))}}));
  OpenPicker open(agent.baseUrl(), std::nullopt);
  ASSERT_TRUE(open.waitUntilLoaded());

  // Once the first folders are on show the keyboard is in the list, on the first folder.
  QListWidget* list = open.folders();
  // Focus lands in the list on row 0. Down moves to row 1 (Archive), and Return opens it without
  // finishing the dialog. Focus stays in the list, and the current row resets to the new listing's
  // first row.
  EXPECT_EQ(open.picker()->focusWidget(), list);
  EXPECT_EQ(list->currentRow(), 0);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->currentRow(), 1);
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(
      waitUntil([&] { return open.header() == "/srv/Archive" && !open.state()->loading(); }));
  EXPECT_FALSE(open.finished());
  EXPECT_EQ(open.picker()->focusWidget(), list);
  EXPECT_EQ(list->currentRow(), 0);

  // Keypad Enter on the Up button activates Up rather than the default button, so the dialog does
  // not finish.
  QTest::keyClick(open.find<QToolButton>("up"), Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_TRUE(open.waitUntilLoaded());
  EXPECT_EQ(open.header(), "Allowed server folders");
  EXPECT_FALSE(open.finished());

  // Focus and row are set explicitly before Return opens Archive again.
  list->setFocus(Qt::TabFocusReason);
  list->setCurrentRow(1);
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(
      waitUntil([&] { return open.header() == "/srv/Archive" && !open.state()->loading(); }));
  // Return on the header label is not consumed there, so it reaches the default button and
  // finishes with "/srv/Archive".
  QTest::keyClick(open.find<ElidedLabel>("currentPath"), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(open.result(), QString("/srv/Archive"));
}

// Every request is refused with a body containing markup. The error label must draw it as literal
// text after the "Bad state: " prefix.
TEST(RemoteDirectoryPicker, TheErrorLineShowsTheAgentsTextAsPlainText) {
  TestAgent agent;
  agent.setHandler([](const RecordedRequest&) {
    return jsonReply(R"({"error":"<h2>Refused</h2> <font color=blue>here</font>"})", 403);
  });
  OpenPicker open(agent.baseUrl(), std::nullopt);
  ASSERT_TRUE(open.waitUntilLoaded());
  EXPECT_TRUE(test_support::drawsAsPlainText(
      open.find<QLabel>("error"), "Bad state: <h2>Refused</h2> <font color=blue>here</font>"));
}

TEST(RemoteDirectoryPicker, AClickOutsideClosesItWithoutResult) {
  TestAgent agent;
  agent.setHandler(answersByTarget({{kTopLevelTarget, topLevelReply()}}));
  OpenPicker open(agent.baseUrl(), std::nullopt);
  // The click below goes to the window handle, so the picker must be exposed first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(open.picker()));
  ASSERT_TRUE(open.waitUntilLoaded());

  // The click goes through the window system, as a real one does, into the window beneath.
  const QPoint outside = open.picker()->mapTo(open.window(), QPoint(0, 0)) - QPoint(20, 20);
  ASSERT_TRUE(open.window()->rect().contains(outside));
  // A button beneath the click: the click that closes the browser does not press it.
  auto* beneath = new QPushButton("beneath", open.window());
  beneath->setGeometry(QRect(outside - QPoint(10, 10), QSize(20, 20)));
  beneath->show();
  int beneathClicks = 0;
  QObject::connect(beneath, &QPushButton::clicked, [&beneathClicks] { ++beneathClicks; });
  QTest::mouseClick(open.window()->windowHandle(), Qt::LeftButton, {}, outside);

  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(open.result(), std::nullopt);
  // A short wait lets any click delivered to the window beneath arrive before it is counted.
  QTest::qWait(50);
  EXPECT_EQ(beneathClicks, 0);
}

// Each case pairs a path with its expected query. The space becomes "+", the literal '+', '%', '#'
// and '?' are escaped, and slashes become %2F. The non-ASCII case is percent-encoded as its UTF-8
// bytes. The list name and the header must still show the path unchanged.
TEST(RemoteDirectoryPicker, PathsWithSpecialCharactersTravelAndShowUnchanged) {
  struct Case {
    QString path;
    QByteArray query;
  };
  const std::vector<Case> cases = {
      {"/srv/My Photos", "%2Fsrv%2FMy+Photos"},
      {"/srv/a+b", "%2Fsrv%2Fa%2Bb"},
      {"/srv/100%", "%2Fsrv%2F100%25"},
      {"/srv/#1", "%2Fsrv%2F%231"},
      {"/srv/why?", "%2Fsrv%2Fwhy%3F"},
      {QString::fromUtf8("/srv/\u0141\u00F3d\u017A"), "%2Fsrv%2F%C5%81%C3%B3d%C5%BA"},
  };
  std::vector<Folder> folders;
  std::map<QByteArray, CannedReply> replies;
  for (const Case& testCase : cases) {
    // mid(5) drops the five characters of "/srv/", so the list name is the last path segment.
    folders.push_back({testCase.path.mid(5), testCase.path});
    // Each encoded target answers with a listing of that path and no parent, so Up returns to the
    // top level.
    replies[QByteArray(kTopLevelTarget) + "?path=" + testCase.query] =
        jsonReply(listingJson(testCase.path, std::nullopt, {}));
  }
  replies[kTopLevelTarget] = jsonReply(listingJson(std::nullopt, std::nullopt, folders));
  TestAgent agent;
  agent.setHandler(answersByTarget(replies));
  OpenPicker open(agent.baseUrl(), std::nullopt);
  ASSERT_TRUE(open.waitUntilLoaded());
  ASSERT_EQ(open.folders()->count(), static_cast<int>(cases.size()));

  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].path.toStdString());
    EXPECT_EQ(open.folders()->item(static_cast<int>(i))->text(), cases[i].path.mid(5));
    open.clickFolder(static_cast<int>(i));
    ASSERT_TRUE(open.waitUntilLoaded());
    EXPECT_EQ(agent.requests().back().target,
              QByteArray(kTopLevelTarget) + "?path=" + cases[i].query);
    EXPECT_EQ(open.header(), cases[i].path);
    EXPECT_EQ(open.error(), QString());
    // No Up after the last folder, so "Use this folder" returns that last path.
    if (i + 1 < cases.size()) {
      open.clickUp();
      ASSERT_TRUE(open.waitUntilLoaded());
    }
  }
  open.click("useThisFolder");
  ASSERT_TRUE(waitUntil([&] { return open.finished(); }));
  EXPECT_EQ(open.result(), cases.back().path);
}

TEST(RemoteDirectoryPicker, LongPathsAreCutOffAndLongNamesWrap) {
  // The path is "/srv/" plus 30 repeats of a 22-character segment plus "end", 668 characters in
  // all. The name is 12 repeats of a 19-character phrase, 228 characters.
  const QString longPath = "/srv/" + QString("very-long-folder-name/").repeated(30) + "end";
  const QString longName = QString("a long folder name ").repeated(12);
  TestAgent agent;
  agent.setHandler(
      answersByTarget({{kTopLevelTarget,
                        jsonReply(listingJson(longPath, std::nullopt,
                                              {{"short", "/srv/short"}, {longName, longPath}}))}}));
  OpenPicker open(agent.baseUrl(), std::nullopt);
  ASSERT_TRUE(open.waitUntilLoaded());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(open.picker()));

  auto* header = open.find<ElidedLabel>("currentPath");
  EXPECT_EQ(header->text(), longPath);
  // The label keeps the full text but draws it cut off with a trailing elision mark, and it stays
  // within 620 pixels wide.
  EXPECT_TRUE(header->displayedText().endsWith(QChar(0x2026)))
      << header->displayedText().toStdString();
  EXPECT_LE(header->width(), 620);

  QListWidget* list = open.folders();
  const int shortRow = list->visualItemRect(list->item(0)).height();
  const int longRow = list->visualItemRect(list->item(1)).height();
  const int lineHeight = list->fontMetrics().height();
  // The long name takes several lines; the path below it stays on one.
  EXPECT_GE(longRow - shortRow, 2 * lineHeight);
  EXPECT_LT(longRow - shortRow, 8 * lineHeight);
}

// The state is destroyed while its first load waits on a reply delayed 200 ms. The load task must
// still finish without an error, and the agent must record that it replied.
TEST(RemoteDirectoryPickerState, AnAnswerAfterTheStateIsGoneChangesNothing) {
  TestAgent agent;
  agent.enqueue(delayed(topLevelReply(), 200ms));
  auto state = std::make_unique<RemoteDirectoryPickerState>(
      std::make_unique<AgentClient>(agent.baseUrl(), "tok"));
  // startTask runs the load as a task whose finished flag and error the test reads afterwards.
  auto load = startTask(state->load(std::nullopt));
  ASSERT_TRUE(state->loading());
  state.reset();  // the client stays with the request under way

  ASSERT_TRUE(waitUntil([&] { return load->finished; }));
  EXPECT_FALSE(load->error.has_value());
  ASSERT_EQ(agent.requests().size(), 1u);
  EXPECT_TRUE(agent.requests()[0].repliedAt.has_value());
}

}  // namespace
}  // namespace tavrine
