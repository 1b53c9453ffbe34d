// The app bar and the results pane of the screen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "support/inventory_page_harness.h"
#include "support/inventory_page_widget_fixture.h"
#include "support/test_agent.h"
#include "tavrine/dialogs/plan_confirmation_dialog.h"
#include "tavrine/screen/duplicate_group_list.h"
#include "tavrine/widgets/material_widgets.h"

namespace tavrine {
namespace {

using test_support::localSettings;
using test_support::planWith;

// Builds one group of `files` copies with the same size and hash. `seed` only changes the folder
// in each path, so groups with different seeds have distinct paths but share one hash.
velmarq::DuplicateGroup groupOf(int files, int64_t sizeBytes, int seed) {
  velmarq::DuplicateGroup group;
  for (int file = 0; file < files; ++file) {
    velmarq::MediaFile media;
    media.path = "/photos/group" + std::to_string(seed) + "/copy" + std::to_string(file) + ".jpg";
    media.sizeBytes = sizeBytes;
    media.sha256 = std::string(64, 'a');
    group.files.push_back(media);
  }
  return group;
}

// Adds helpers that bring the screen to a shown plan or a finished target check, and that read its
// preview rows and chips.
class InventoryPageResultsTest : public test_support::InventoryPageWidgetTest {
 protected:
  // Scans, declines the confirmation and leaves the plan of `plan` on show.
  void showPlan(PreparedPlan plan) { scanAndDecline(std::move(plan)); }

  // Runs "Refresh target index" with `result` as the check's answer.
  void refreshTarget(velmarq::ScanResult result) {
    factory->local->targetResult = std::move(result);
    click(page->refreshTargetIndexButton());
    // Waiting for both the idle state and a stored target result keeps the assertions from reading
    // the pane before the check's answer has been applied.
    ASSERT_TRUE(until([&]() { return !state().busy() && state().targetScanResult(); }));
  }

  // Counts the rows on show rather than the size of previewRows(), which the preview test only
  // bounds at 20.
  int visiblePreviewRows() {
    int rows = 0;
    for (QWidget* row : page->previewRows())
      rows += row->isVisible() ? 1 : 0;
    return rows;
  }

  // Gathers the chip texts in findChildren order, and the tests compare them as an ordered list.
  QStringList chipTexts(WrapRow* row) {
    QStringList texts;
    for (Chip* chip : row->findChildren<Chip*>())
      texts << chip->text();
    return texts;
  }
};

TEST_F(InventoryPageResultsTest, VersionChipReadsTheInstalledVersion) {
  start();
  // The version comes from the fixture's package info, and the chip puts "App " in front of it.
  EXPECT_EQ(page->versionChip()->text(), QStringLiteral("App 1.4.0+27"));
}

TEST_F(InventoryPageResultsTest, VersionChipReadsUnknownWhenTheVersionCannotBeRead) {
  // Clearing the package info makes the version unreadable. The wait allows the "unknown" fallback
  // to reach the state after start has returned.
  packageInfo.info.reset();
  start();
  ASSERT_TRUE(until([&]() { return state().appVersion() == QStringLiteral("unknown"); }));
  EXPECT_EQ(page->versionChip()->text(), QStringLiteral("App unknown"));
}

TEST_F(InventoryPageResultsTest, ProcessingChipInLocalMode) {
  start();
  EXPECT_EQ(page->processingChip()->text(), QStringLiteral("This computer"));
  EXPECT_EQ(page->processingSettingsButton()->toolTip(), QStringLiteral("Processing settings"));
  EXPECT_EQ(page->busyLabel()->text(), QStringLiteral("Safe mode"));
}

// The agent answers the start-up's information request first, and fails the later refresh, so
// that no answer of one request can arrive after the other has been drawn.
TEST_F(InventoryPageResultsTest, ProcessingChipInRemoteModeWithAndWithoutTheAgent) {
  test_support::TestAgent agent;
  // Set to false before the refresh, so from then on every request, including /v1/info, gets a
  // 503.
  bool reachable = true;
  agent.setHandler([&](const test_support::RecordedRequest& request) {
    // Only /v1/info succeeds while the agent is reachable, and every other path gets the 503
    // below.
    if (reachable && request.target == "/v1/info") {
      return test_support::jsonReply(
          R"({"name":"Velmarq Agent","version":"2.3.1","apiVersion":1,"allowedRoots":[],)"
          R"("capabilities":[]})");
    }
    return test_support::jsonReply(R"({"error":"not here"})", 503);
  });
  AppSettings settings;
  settings.processingMode = ProcessingMode::remote;
  settings.agentUrl = agent.baseUrl().toStdString();
  store(settings);
  start();
  // Waiting for the info and for the idle state makes sure the start-up request has been answered
  // before the agent becomes unreachable.
  ASSERT_TRUE(until([&]() { return state().agentInfo().has_value() && !state().busy(); }));
  EXPECT_TRUE(state().isRemoteService());
  EXPECT_EQ(page->processingChip()->text(), QStringLiteral("Velmarq Agent 2.3.1"));

  reachable = false;
  auto refresh = state().refreshAgentInfo();
  // The failed refresh clears the stored agent info, and the chip then reads as not connected.
  ASSERT_TRUE(until([&]() { return !state().agentInfo().has_value(); }));
  EXPECT_EQ(page->processingChip()->text(), QStringLiteral("Agent not connected"));
}

TEST_F(InventoryPageResultsTest, EmptyScreenShowsTheStartHint) {
  start();
  // With no sources, no target and no results, the start hint is the only block shown in the
  // results pane.
  EXPECT_TRUE(page->startHint()->isVisible());
  EXPECT_EQ(page->startHint()->text(),
            QStringLiteral("Add source folders, choose a target folder, and start the move."));
  EXPECT_FALSE(page->targetResults()->isVisible());
  EXPECT_FALSE(page->scanResults()->isVisible());
}

TEST_F(InventoryPageResultsTest, OnlyTargetDuplicateResults) {
  // There are no sources, so only the target check runs and only the target block appears.
  store(localSettings({}, "/library"));
  start();
  velmarq::ScanResult result;
  result.files = groupOf(5, 100, 0).files;
  // organizedTargetFiles feeds the "organised from _unknown" chip. With no groups, the duplicated
  // size reads 0 B.
  result.organizedTargetFiles = 4;
  refreshTarget(result);
  EXPECT_FALSE(page->startHint()->isVisible());
  EXPECT_TRUE(page->targetResults()->isVisible());
  EXPECT_FALSE(page->scanResults()->isVisible());
  EXPECT_EQ(
      chipTexts(page->targetChips()),
      (QStringList{QStringLiteral("5 media files"), QStringLiteral("4 organised from _unknown"),
                   QStringLiteral("0 duplicate groups"), QStringLiteral("0 B duplicated")}));
  EXPECT_TRUE(page->noTargetDuplicatesLabel()->isVisible());
  EXPECT_EQ(page->noTargetDuplicatesLabel()->text(),
            QStringLiteral("No exact duplicates found in the target library."));
}

TEST_F(InventoryPageResultsTest, OnlyScanResultsThenBoth) {
  store(localSettings({"/photos/a"}, "/library"));
  start();
  PreparedPlan plan = planWith(2, 1, "/library");
  // The three errors become the unreadable-files line. One group of two 2048-byte copies gives 2.0
  // KB reclaimable: (2 − 1) × 2048 = 2048 B.
  plan.scanResult.errors = {"a", "b", "c"};
  plan.scanResult.duplicateGroups.push_back(groupOf(2, 2048, 1));
  showPlan(plan);
  EXPECT_FALSE(page->startHint()->isVisible());
  EXPECT_FALSE(page->targetResults()->isVisible());
  EXPECT_TRUE(page->scanResults()->isVisible());
  EXPECT_EQ(chipTexts(page->scanChips()),
            (QStringList{QStringLiteral("3 media files"), QStringLiteral("1 duplicate groups"),
                         QStringLiteral("2.0 KB reclaimable")}));
  EXPECT_EQ(page->unreadableFilesLabel()->text(), QStringLiteral("3 files could not be read."));
  EXPECT_TRUE(page->planPreview()->isVisible());
  EXPECT_FALSE(page->noDuplicatesLabel()->isVisible());
  EXPECT_EQ(page->scanGroups()->groupCount(), 1);

  velmarq::ScanResult target;
  target.duplicateGroups.push_back(groupOf(3, 10, 2));
  refreshTarget(target);
  EXPECT_TRUE(page->targetResults()->isVisible());
  EXPECT_TRUE(page->scanResults()->isVisible());
  EXPECT_FALSE(page->noTargetDuplicatesLabel()->isVisible());
  EXPECT_EQ(page->targetGroups()->groupCount(), 1);
  // The title counts the files in the group, here the three made by groupOf(3, ...).
  EXPECT_EQ(page->targetGroups()->titleText(0), QStringLiteral("3 exact copies"));
  // The second divider stands between the two result blocks.
  EXPECT_LT(page->targetResults()->geometry().bottom(), page->scanResults()->geometry().top() - 40);
}

TEST_F(InventoryPageResultsTest, ScanWithoutErrorsOrGroupsOrMoves) {
  store(localSettings({"/photos/a"}, "/library"));
  start();
  PreparedPlan plan = planWith(1, 0, "/library");
  showPlan(plan);
  // With no errors the unreadable-files line hides, and with no groups the no-duplicates line
  // shows.
  EXPECT_FALSE(page->unreadableFilesLabel()->isVisible());
  EXPECT_TRUE(page->noDuplicatesLabel()->isVisible());
  EXPECT_EQ(page->noDuplicatesLabel()->text(), QStringLiteral("No exact duplicates found."));
  // With a plan but no groups, the plan preview comes first.
  EXPECT_LT(page->planPreview()->geometry().top(),
            page->noDuplicatesLabel()->mapTo(page->scanResults(), QPoint(0, 0)).y());
}

// Moves in the plan, preview rows on show, and the closing line (empty: none).
struct PreviewCase {
  int moves;
  int rows;
  // An empty string means the more-files label must be hidden. A non-empty one is its exact text.
  const char* closing;
};

TEST_F(InventoryPageResultsTest, PlanPreviewShowsAtMostTwentyRows) {
  // The cases straddle the 20-row cap. 21 moves show 20 rows plus "1 more", and 100000 moves show
  // 20 plus 100000 − 20 = 99980 more.
  const PreviewCase cases[] = {
      {1, 1, ""},
      {20, 20, ""},
      {21, 20, "…and 1 more files."},
      {100000, 20, "…and 99980 more files."},
  };
  store(localSettings({"/photos/a"}, "/library"));
  start();
  for (const PreviewCase& previewCase : cases) {
    SCOPED_TRACE(previewCase.moves);
    // A changed option drops the plan, so the next press scans again.
    state().setDeleteEmptyDirectories(0, !state().sources()[0].deleteEmptyDirectories);
    showPlan(planWith(previewCase.moves, 0, "/library"));
    EXPECT_EQ(visiblePreviewRows(), previewCase.rows);
    // Even 100000 moves build no more than 20 rows, so the preview's widget count stays bounded.
    EXPECT_LE(page->previewRows().size(), 20u);
    // Testing closing[0] checks for the empty string that stands for no closing line.
    EXPECT_EQ(page->moreFilesLabel()->isVisible(), previewCase.closing[0] != '\0');
    if (previewCase.closing[0] != '\0') {
      EXPECT_EQ(page->moreFilesLabel()->text(), QString::fromUtf8(previewCase.closing));
    }
  }
}

TEST_F(InventoryPageResultsTest, ChangingAnOptionDropsTheScanResults) {
  store(localSettings({"/photos/a"}, "/library"));
  start();
  showPlan(planWith(3, 0, "/library"));
  ASSERT_TRUE(page->scanResults()->isVisible());
  state().setOrganizationMode(0, velmarq::SourceOrganizationMode::preserveFolderStructure);
  // redrawNow applies the pending redraw at once, so the visibility checks see the dropped plan.
  page->redrawNow();
  EXPECT_FALSE(page->scanResults()->isVisible());
  EXPECT_TRUE(page->startHint()->isVisible());
}

TEST(DuplicateGroupListTest, PaintsOnlyTheVisibleCardsOfFiftyThousandGroups) {
  // Group g has 2 + g % 3 files, so the sizes cycle 2, 3, 4 across the 50000 groups.
  std::vector<velmarq::DuplicateGroup> groups;
  for (int group = 0; group < 50000; ++group)
    groups.push_back(groupOf(2 + group % 3, 1500, group));
  QWidget window;
  window.resize(600, 400);
  auto* list = new DuplicateGroupList(&window);
  list->setGroups(&groups);
  // The list is given its full content height inside a 400-pixel window, so nearly every card lies
  // outside the visible area.
  list->setGeometry(0, 0, 600, list->height());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  list->repaint();
  EXPECT_EQ(list->height(), 50000 * DuplicateGroupList::kCardHeight);
  EXPECT_GT(list->lastPaintedCardCount(), 0);
  // 400 / kCardHeight whole cards fit, and the extra 2 allow for a partial card at the top and at
  // the bottom.
  EXPECT_LE(list->lastPaintedCardCount(), 400 / DuplicateGroupList::kCardHeight + 2);
  // Group 1 has 2 + 1 % 3 = 3 files of 1500 bytes each, which gives "3 exact copies" and "1.5 KB
  // per file".
  EXPECT_EQ(list->titleText(1), QStringLiteral("3 exact copies"));
  EXPECT_EQ(list->subtitleText(1), QStringLiteral("1.5 KB per file"));
}

TEST(DuplicateGroupListTest, ClickOnAHeaderExpandsAndCollapsesItsCard) {
  // Group 1 has four files, so expanding it adds four file rows to the height.
  std::vector<velmarq::DuplicateGroup> groups = {groupOf(2, 10, 0), groupOf(4, 10, 1),
                                                 groupOf(2, 10, 2)};
  QWidget window;
  window.resize(600, 800);
  auto* list = new DuplicateGroupList(&window);
  list->setGroups(&groups);
  list->setGeometry(0, 0, 600, list->height());
  window.show();
  const int collapsed = list->height();

  QTest::mouseClick(list, Qt::LeftButton, {}, list->headerRect(1).center());
  EXPECT_TRUE(list->isExpanded(1));
  // The expanded height grows by one kFileRowHeight per file plus 8 pixels: 4 rows + 8 here.
  EXPECT_EQ(list->height(), collapsed + 4 * DuplicateGroupList::kFileRowHeight + 8);
  // The card below moved down; a click on it toggles it, not the expanded one.
  EXPECT_EQ(list->groupAt(list->headerRect(2).center().y()), 2);
  // A point 5 pixels above the bottom of the expanded card still maps to group 1, so the card's
  // body belongs to its own card and not to the next one.
  EXPECT_EQ(list->groupAt(list->cardRect(1).bottom() - 5), 1);

  QTest::mouseClick(list, Qt::LeftButton, {}, list->headerRect(1).center());
  EXPECT_FALSE(list->isExpanded(1));
  EXPECT_EQ(list->height(), collapsed);

  // Another list starts collapsed.
  list->setExpanded(0, true);
  std::vector<velmarq::DuplicateGroup> others = {groupOf(2, 10, 3)};
  // Group 0 was expanded just above, and expansion is looked up by index. This checks that
  // setGroups clears it instead of passing it on to the new group 0.
  list->setGroups(&others);
  EXPECT_FALSE(list->isExpanded(0));
}

}  // namespace
}  // namespace tavrine
