#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/fault_env.h"
#include "support/inventory_page_harness.h"
#include "support/media_fixtures.h"
#include "support/run_until.h"
#include "support/temp_dir.h"
#include "tavrine/screen/inventory_page_state.h"

namespace tavrine {
namespace {

namespace fs = std::filesystem;
using test_support::finishes;
using test_support::InventoryPageHarness;
using test_support::newSource;

// Starts `h` with the real local service (its caches below `dir`), `source` as its one source
// and `target` as its target; every confirmation answers "Move files".
InventoryPageState& startOverRealFiles(InventoryPageHarness& h, const velmarq::test::TempDir& dir,
                                       const std::string& source, const std::string& target) {
  h.factory->realLocalServiceAppData = QString::fromStdString(dir.file("data"));
  AppSettings settings;
  settings.localWorkspace.sources = {newSource(source)};
  settings.localWorkspace.targetPath = target;
  h.store(settings);
  InventoryPageState& state = h.start();
  h.ui.confirmAnswer = true;
  return state;
}

// The real local service over real files: scan, confirm, move, index refreshed.
TEST(InventoryPageMoveEndToEnd, MovesRealFilesWithTheLocalService) {
  velmarq::test::TempDir dir;
  const std::string source = dir.file("Card");
  const std::string target = dir.file("Library");
  velmarq::test::writeJpegWithDate(source + "/a.jpg", "2021:07:14 09:30:05", "content a");
  velmarq::test::writeJpegWithDate(source + "/b.jpg", "2022:01:02 10:00:00", "content b");
  velmarq::test::writeJpegWithDate(source + "/sub/a copy.jpg", "2021:07:14 09:30:05", "content a");
  fs::create_directories(target);

  InventoryPageHarness h;
  InventoryPageState& state = startOverRealFiles(h, dir, source, target);
  std::vector<std::string> phases;
  QObject::connect(&state, &InventoryPageState::changed, [&]() {
    if (state.progress() && (phases.empty() || phases.back() != state.progress()->phase))
      phases.push_back(state.progress()->phase);
  });

  ASSERT_TRUE(finishes(state.moveToTarget(), std::chrono::seconds(60)));

  EXPECT_EQ(state.status(), QStringLiteral("3 files moved successfully. Run a new scan."))
      << (state.status() ? state.status()->toStdString() : "");
  ASSERT_EQ(h.ui.confirmations.size(), 1u);
  EXPECT_EQ(h.ui.confirmations[0].newCount, 2u);
  EXPECT_EQ(h.ui.confirmations[0].duplicateCount, 1u);
  EXPECT_TRUE(fs::exists(target + "/2021/2021-07/2021-07-14/a.jpg"));
  EXPECT_TRUE(fs::exists(target + "/2022/2022-01/2022-01-02/b.jpg"));
  EXPECT_TRUE(fs::exists(target + "/duplicates/2021/2021-07/2021-07-14/a copy.jpg"));
  EXPECT_FALSE(fs::exists(source + "/a.jpg"));
  ASSERT_TRUE(state.targetIndexInfo());
  EXPECT_EQ(state.targetIndexInfo()->fileCount, 2);
  EXPECT_FALSE(state.plan());
  EXPECT_FALSE(state.busy());
  EXPECT_NE(std::find(phases.begin(), phases.end(), "Hashing source files"), phases.end());
  EXPECT_NE(std::find(phases.begin(), phases.end(), "Moving files"), phases.end());
}

// A card of five dated photos, IMG_0.jpg to IMG_4.jpg, and an empty library beside it.
struct FivePhotoCard {
  velmarq::test::TempDir dir;
  std::string source = dir.file("Card");
  std::string target = dir.file("Library");

  FivePhotoCard() {
    for (int i = 0; i < 5; ++i) {
      velmarq::test::writeJpegWithDate(source + "/IMG_" + std::to_string(i) + ".jpg",
                                       std::to_string(2020 + i) + ":07:14 09:30:05",
                                       "content " + std::to_string(i));
    }
    fs::create_directories(target);
  }

  // Starts the screen over the card and the library.
  InventoryPageState& start(InventoryPageHarness& h) {
    return startOverRealFiles(h, dir, source, target);
  }
};

// After a first move stopped at the third of the `planned` moves: the retry asked to confirm the
// three moves left, moved them, and every planned file is in the library and indexed.
void expectTheRetryMovedTheRest(InventoryPageHarness& h, InventoryPageState& state,
                                const std::vector<velmarq::MoveAction>& planned) {
  ASSERT_EQ(h.ui.confirmations.size(), 2u);
  EXPECT_EQ(h.ui.confirmations[1].moveCount, 3u);
  EXPECT_EQ(state.status(), QStringLiteral("3 files moved successfully. Run a new scan."))
      << (state.status() ? state.status()->toStdString() : "");
  for (const velmarq::MoveAction& move : planned) {
    EXPECT_TRUE(fs::is_regular_file(move.destination)) << move.destination;
    EXPECT_FALSE(fs::exists(move.source)) << move.source;
  }
  ASSERT_TRUE(state.targetIndexInfo());
  EXPECT_EQ(state.targetIndexInfo()->fileCount, 5);
}

TEST(InventoryPageMoveEndToEnd, AMoveThatStoppedAtTheThirdOfFiveFilesCanBeRetried) {
  FivePhotoCard card;
  InventoryPageHarness h;
  InventoryPageState& state = card.start(h);
  // While the first confirmation is open, a file takes the place of the third move's
  // destination folder: that move fails, as a full disk would make it fail.
  std::string blocked;
  std::vector<velmarq::MoveAction> planned;
  h.ui.whileConfirming = [&](const PlanConfirmation& confirmation) {
    if (!blocked.empty())
      return;
    ASSERT_EQ(confirmation.moveCount, 5u);
    planned = state.moves();
    ASSERT_EQ(planned.size(), 5u);
    blocked = fs::path(planned[2].destination).parent_path().string();
    fs::create_directories(fs::path(blocked).parent_path());
    std::ofstream(blocked) << "not a folder";
  };

  ASSERT_TRUE(finishes(state.moveToTarget(), std::chrono::seconds(60)));
  ASSERT_TRUE(state.status());
  EXPECT_TRUE(state.status()->startsWith(QStringLiteral("Operation stopped: ")))
      << state.status()->toStdString();
  ASSERT_EQ(planned.size(), 5u);
  ASSERT_TRUE(state.plan());
  EXPECT_EQ(state.moves(), (std::vector<velmarq::MoveAction>(planned.begin() + 2, planned.end())));

  // The user makes room and moves again: the kept plan holds the three moves not yet done.
  fs::remove(blocked);
  ASSERT_TRUE(finishes(state.moveToTarget(), std::chrono::seconds(60)));

  expectTheRetryMovedTheRest(h, state, planned);
  EXPECT_FALSE(state.plan());
}

TEST(InventoryPageMoveEndToEnd, ATargetFolderThatIsGoneIsNeverMadeAnew) {
  for (bool goneBeforeTheScan : {true, false}) {
    SCOPED_TRACE(goneBeforeTheScan ? "gone before the scan" : "gone before the execution");
    velmarq::test::TempDir dir;
    const std::string source = dir.file("Card");
    const std::string target = dir.file("Library");
    velmarq::test::writeJpegWithDate(source + "/a.jpg", "2021:07:14 09:30:05", "content a");
    fs::create_directories(target);

    InventoryPageHarness h;
    InventoryPageState& state = startOverRealFiles(h, dir, source, target);
    // The library folder is renamed while the app runs.
    if (goneBeforeTheScan)
      fs::rename(target, dir.file("Library renamed"));
    else
      h.ui.whileConfirming = [&](const PlanConfirmation&) {
        fs::rename(target, dir.file("Library renamed"));
      };

    ASSERT_TRUE(finishes(state.moveToTarget(), std::chrono::seconds(60)));

    const QString missing = QString::fromStdString("The target folder no longer exists: " + target +
                                                   ". Choose the target folder again.");
    EXPECT_EQ(state.status(), (goneBeforeTheScan ? QStringLiteral("Scan and plan failed: ")
                                                 : QStringLiteral("Operation stopped: ")) +
                                  missing);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::exists(source + "/a.jpg"));
  }
}

TEST(InventoryPageMoveEndToEnd, AMoveThatRanOutOfSpaceIsRetriedThroughTheAppsOneEnvironment) {
  FivePhotoCard card;
  InventoryPageHarness h;
  // The disk fills up while the copy of IMG_2.jpg, the third move, is written.
  auto full = std::make_shared<velmarq::test::FaultEnv>();
  full->failOn(velmarq::test::FaultEnv::Operation::append, "IMG_2.jpg.velmarq-tmp", ENOSPC);
  h.env = full;
  InventoryPageState& state = card.start(h);
  std::vector<velmarq::MoveAction> planned;
  h.ui.whileConfirming = [&](const PlanConfirmation&) {
    if (planned.empty())
      planned = state.moves();
  };

  ASSERT_TRUE(finishes(state.moveToTarget(), std::chrono::seconds(60)));
  ASSERT_TRUE(state.status());
  EXPECT_TRUE(state.status()->startsWith(QStringLiteral("Operation stopped: ")))
      << state.status()->toStdString();
  EXPECT_EQ(h.ui.confirmations[0].moveCount, 5u);
  ASSERT_EQ(planned.size(), 5u);
  ASSERT_TRUE(planned[2].source.ends_with("IMG_2.jpg"));
  EXPECT_EQ(state.moves(), (std::vector<velmarq::MoveAction>(planned.begin() + 2, planned.end())));

  // Space was freed: the retry moves the other three files.
  h.env = std::make_shared<velmarq::EnvWrapper>(velmarq::defaultEnv());
  ASSERT_TRUE(finishes(state.moveToTarget(), std::chrono::seconds(60)));

  expectTheRetryMovedTheRest(h, state, planned);
}

}  // namespace
}  // namespace tavrine
