// Large results on the screen: only what is on show is built, and long paths can be read and
// copied.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <string>

#include "support/context_menu.h"
#include "support/inventory_page_harness.h"
#include "support/inventory_page_widget_fixture.h"
#include "support/test_agent.h"
#include "tavrine/dialogs/plan_confirmation_dialog.h"
#include "tavrine/screen/duplicate_group_list.h"
#include "tavrine/widgets/material_widgets.h"

namespace tavrine {
namespace {

using test_support::localSettings;

std::vector<velmarq::DuplicateGroup> groupsOf(int count) {
  std::vector<velmarq::DuplicateGroup> groups;
  for (int group = 0; group < count; ++group) {
    velmarq::DuplicateGroup duplicate;
    for (int copy = 0; copy < 2 + group % 2; ++copy) {
      velmarq::MediaFile file;
      file.path = "/photos/copies/" + std::to_string(copy) + "/IMG_" + std::to_string(group);
      file.sizeBytes = 3000;
      file.sha256 = std::string(64, 'b');
      duplicate.files.push_back(file);
    }
    groups.push_back(std::move(duplicate));
  }
  return groups;
}

PreparedPlan planOf(int moves, int groups) {
  PreparedPlan plan = test_support::planWith(moves, 0, "/library");
  plan.scanResult.duplicateGroups = groupsOf(groups);
  return plan;
}

class InventoryPageLargeResultsTest : public test_support::InventoryPageWidgetTest {
 protected:
  // Scans, declines the confirmation and leaves the plan of `plan` on show.
  void showPlan(PreparedPlan plan) {
    // A changed option drops an earlier plan, so the press scans again.
    if (state().plan())
      state().setDeleteEmptyDirectories(0, !state().sources()[0].deleteEmptyDirectories);
    scanAndDecline(std::move(plan));
  }

  void refreshTarget(int groups) {
    factory->local->targetResult = velmarq::ScanResult{};
    factory->local->targetResult.duplicateGroups = groupsOf(groups);
    click(page->refreshTargetIndexButton());
    ASSERT_TRUE(until([&]() {
      return !state().busy() && state().targetScanResult() &&
             state().targetScanResult()->duplicateGroups.size() == size_t(groups);
    }));
  }

  // Every widget the results pane holds, shown or not.
  int builtWidgets() {
    return static_cast<int>(page->rightPane()->widget()->findChildren<QWidget*>().size());
  }

  // Expands some cards of `list`, scrolls to its middle, paints, and checks that no more cards
  // than fit in the pane were painted.
  void scrollIntoTheMiddleOf(DuplicateGroupList* list) {
    for (int index = 0; index < list->groupCount(); index += list->groupCount() / 50)
      list->setExpanded(index, true);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int middle = list->mapTo(page->rightPane()->widget(), QPoint(0, list->height() / 2)).y();
    page->rightPane()->verticalScrollBar()->setValue(middle);
    window()->repaint();
    const int fit = page->rightPane()->viewport()->height() / DuplicateGroupList::kCardHeight + 2;
    EXPECT_GT(list->lastPaintedCardCount(), 0);
    EXPECT_LE(list->lastPaintedCardCount(), fit);
  }
};

TEST_F(InventoryPageLargeResultsTest, AScanResultBuildsNoMoreWidgetsWhenLarge) {
  store(localSettings({"/photos/a"}, "/library"));
  start();
  showPlan(planOf(25, 3));
  const int small = builtWidgets();
  showPlan(planOf(40000, 20000));
  EXPECT_EQ(builtWidgets(), small);
  EXPECT_EQ(page->scanGroups()->groupCount(), 20000);
  scrollIntoTheMiddleOf(page->scanGroups());
  EXPECT_EQ(builtWidgets(), small);
}

TEST_F(InventoryPageLargeResultsTest, ATargetCheckBuildsNoMoreWidgetsWhenLarge) {
  store(localSettings({}, "/library"));
  start();
  refreshTarget(3);
  const int small = builtWidgets();
  refreshTarget(20000);
  EXPECT_EQ(builtWidgets(), small);
  scrollIntoTheMiddleOf(page->targetGroups());
  EXPECT_EQ(builtWidgets(), small);
}

// The results of an agent's scan, as the job list and the poll of a ready job carry them.
QByteArray readyJob(int moves, int groups, bool withResults) {
  std::string extra;
  if (withResults) {
    extra = R"("scanResult":{"files":[],"duplicateGroups":[)";
    for (int group = 0; group < groups; ++group) {
      extra += group ? "," : "";
      extra += R"({"sha256":"ab12","files":[)";
      for (int copy = 0; copy < 2; ++copy) {
        extra += copy ? "," : "";
        extra += R"({"path":"/volume1/In/)" + std::to_string(copy) + "/IMG_" +
                 std::to_string(group) +
                 R"(.jpg","sourcePath":"/volume1/In","sizeBytes":2048,)"
                 R"("modified":"2024-03-01T08:00:00Z","sha256":"ab12"})";
      }
      extra += "]}";
    }
    extra += R"(]},"plan":[)";
    for (int move = 0; move < moves; ++move) {
      extra += move ? "," : "";
      extra += R"({"source":"/volume1/In/IMG_)" + std::to_string(move) +
               R"(.jpg","destination":"/volume1/Library/2024/IMG_)" + std::to_string(move) +
               R"(.jpg","sha256":"ab12","isDuplicate":false,"sizeBytes":2048})";
    }
    extra += "]";
  }
  return test_support::jobJson("j", "scanAndPlan", "ready", "2024-03-07T10:15:00Z",
                               "/volume1/Library", extra);
}

// A scan that became ready while the app was closed, taken over at start-up.
class InventoryPageRecoveredResultsTest : public InventoryPageLargeResultsTest {
 protected:
  // Starts the screen against an agent whose ready scan holds `moves` and `groups`, and answers
  // how many widgets the results pane holds once the results are on show.
  int recover(int moves, int groups) {
    agent_ = std::make_unique<test_support::TestAgent>();
    agent_->setHandler([moves, groups](const test_support::RecordedRequest& request) {
      const std::string target = request.target.toStdString();
      if (target == "/v1/jobs")
        return test_support::jsonReply("{\"jobs\":[" + readyJob(0, 0, false) + "]}");
      if (target == "/v1/jobs/j")
        return test_support::jsonReply(readyJob(moves, groups, true));
      if (target.starts_with("/v1/target-index?"))
        return test_support::targetIndexOfFiveReply();
      return test_support::jsonReply(
          R"({"name":"Agent","version":"1","apiVersion":1,"allowedRoots":[],"capabilities":[]})");
    });
    factory->realRemoteService = true;
    AppSettings settings;
    settings.processingMode = ProcessingMode::remote;
    settings.agentUrl = agent_->baseUrl().toStdString();
    settings.remoteWorkspace.sources = {velmarq::PhotoSource{"/volume1/In"}};
    settings.remoteWorkspace.targetPath = "/volume1/Library";
    store(settings);
    start();
    EXPECT_TRUE(until([&]() {
      return !state().busy() && state().scanResult() &&
             state().scanResult()->duplicateGroups.size() == size_t(groups);
    })) << state().status().value_or(QString()).toStdString();
    return builtWidgets();
  }

  std::unique_ptr<test_support::TestAgent> agent_;
};

TEST_F(InventoryPageRecoveredResultsTest, ARecoveredScanBuildsNoMoreWidgetsWhenLarge) {
  const int small = recover(25, 3);
  EXPECT_EQ(page->scanGroups()->groupCount(), 3);
  // A second screen over a larger result.
  const int large = recover(20000, 10000);
  EXPECT_EQ(page->scanGroups()->groupCount(), 10000);
  EXPECT_EQ(large, small);
  scrollIntoTheMiddleOf(page->scanGroups());
  EXPECT_EQ(builtWidgets(), small);
}

// A state update that drops the results reaches the group cards before any paint can, even when
// the redraw of the screen comes later.
TEST_F(InventoryPageLargeResultsTest, DroppedResultsAreNeverPaintedAfterwards) {
  store(localSettings({"/photos/a"}, "/library"));
  start();
  showPlan(planOf(25, 300));
  refreshTarget(200);
  page->scanGroups()->setExpanded(1, true);
  ASSERT_EQ(page->scanGroups()->groupCount(), 300);

  state().setDeleteEmptyDirectories(0, !state().sources()[0].deleteEmptyDirectories);
  EXPECT_EQ(page->scanGroups()->groupCount(), 0);
  EXPECT_EQ(page->targetGroups()->groupCount(), 200);
  EXPECT_EQ(page->scanGroups()->height(), 0);
}

TEST_F(InventoryPageLargeResultsTest, APlanPreviewPathCanBeCopiedWhole) {
  store(localSettings({"/photos/a"}, "/library"));
  start();
  PreparedPlan plan = planOf(1, 0);
  std::string source = "/photos";
  for (int level = 0; level < 20; ++level)
    source += "/a long folder name " + std::to_string(level);
  source += "/IMG_1.jpg";
  plan.moves[0].source = source;
  showPlan(plan);
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QWidget* row = page->previewRows().front();
  const QList<ClampedLabel*> lines = row->findChildren<ClampedLabel*>();
  ASSERT_EQ(lines.size(), 2);
  ASSERT_NE(lines[0]->displayedText(), QString::fromStdString(source));
  EXPECT_EQ(lines[0]->toolTip(), QString::fromStdString(source));
  EXPECT_EQ(lines[1]->toolTip(), QStringLiteral("/library/2024/IMG_0.jpg"));

  const auto copyFrom = [&](ClampedLabel* line) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    test_support::useContextMenu(row, line->geometry().center(), QStringLiteral("Copy path"));
    return QGuiApplication::clipboard()->text();
  };
  EXPECT_EQ(copyFrom(lines[0]), QString::fromStdString(source));
  EXPECT_EQ(copyFrom(lines[1]), QStringLiteral("/library/2024/IMG_0.jpg"));
}

}  // namespace
}  // namespace tavrine
