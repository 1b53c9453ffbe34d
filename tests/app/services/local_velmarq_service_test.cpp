/*
 * Tests the local processing service against real files in a temporary folder: planning with
 * scanAndPlan, moving with execute, checking the target with scanTarget, the target index it keeps
 * at the locator's path, and how it behaves with stops, cancels and a held lock. The fixture
 * builds a source card with five media files and a target that already holds b.jpg's content. An
 * unstopped plan therefore has five moves, and two of them go to duplicates. Each run is awaited
 * through waitForTask with a ProgressLog, which records every report and whether it came on the UI
 * thread. Tests that must hold the worker at a point install a hook through MediaScannerTestPeer
 * that runs on the worker, while the UI-side progress callback sends the stop or cancel.
 */
#include "tavrine/services/local_velmarq_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/fault_env.h"
#include "support/media_fixtures.h"
#include "support/media_scanner_peer.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "velmarq/base/errors.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/move/target_run.h"

namespace tavrine {
namespace {

namespace fs = std::filesystem;
using test_support::waitForTask;
using velmarq::OperationProgress;
using velmarq::PhotoSource;
using velmarq::SourceOrganizationMode;
using velmarq::TargetDateFolderFormat;
using velmarq::test::TempDir;

// Waits on the calling (worker) thread until `condition` holds; false after 30 s.
template <typename Condition>
bool waitUntil(Condition condition) {
  // Polls every millisecond instead of blocking on a signal, so a worker hook can wait on a flag
  // set from the UI thread; the deadline keeps a condition that never comes true from hanging the
  // test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Records every progress report with the thread it arrived on.
struct ProgressLog {
  std::vector<OperationProgress> reports;
  // Starts true and is cleared for good by the first report that arrives off the UI thread.
  bool allOnUiThread = true;

  // The returned callback captures this, so the log must outlive every run it is passed to.
  velmarq::ProgressCallback callback() {
    return [this](const OperationProgress& progress) {
      if (QThread::currentThread() != qApp->thread())
        allOnUiThread = false;
      reports.push_back(progress);
    };
  }

  // Counts reports whose phase equals the given name; for example, five hashed source files give
  // count(kPhaseHashingSourceFiles) == 5.
  int count(std::string_view phase) const {
    int n = 0;
    for (const OperationProgress& report : reports)
      n += report.phase == phase ? 1 : 0;
    return n;
  }
};

// A source folder with real media (two JPEGs with EXIF dates, a copy of one of them, an MP4 with a
// creation time, an undated PNG) and a target library that already holds one of the contents.
class LocalVelmarqServiceTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir_ exists before the paths under it are made. The
  // locator keeps index files under data in the temporary folder, and the service shares the
  // scanner and locator with the tests that inspect them.
  LocalVelmarqServiceTest()
      : sourcePath_(dir_.file("Card")),
        targetPath_(dir_.file("Library")),
        scanner_(std::make_shared<velmarq::MediaScanner>()),
        locator_(std::make_shared<TargetCacheLocator>(QString::fromStdString(dir_.file("data")))),
        service_(std::make_unique<LocalVelmarqService>(velmarq::defaultEnv(), scanner_, locator_)) {
  }

  // Five source files: a.jpg and sub/a copy.jpg share content and date, b.jpg has the same content
  // as the target's held.jpg, clip.mp4 is dated only by its MP4 creation time, and scan.png has no
  // date.
  void SetUp() override {
    using namespace velmarq::test;
    writeJpegWithDate(sourcePath_ + "/a.jpg", "2021:07:14 09:30:05", "content a");
    writeJpegWithDate(sourcePath_ + "/b.jpg", "2022:01:02 10:00:00", "content b");
    writeJpegWithDate(sourcePath_ + "/sub/a copy.jpg", "2021:07:14 09:30:05", "content a");
    // 2024-02-10 12:00:00 UTC
    writeFile(sourcePath_ + "/clip.mp4",
              mp4WithCreationTime(kSeconds1904To2024 + 40 * 86400 + 12 * 3600));
    // A plain PNG carries no date, so the plan sends it to _unknown.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(QString::fromStdString(sourcePath_ + "/scan.png")));
    // The target already holds the content of b.jpg.
    writeFile(targetPath_ + "/2020/2020-05/2020-05-01/held.jpg", readFile(sourcePath_ + "/b.jpg"));
  }

  // A single source, the card, organised by capture date; the tests expect its scan to include the
  // sub folder.
  std::vector<PhotoSource> sources() const {
    return {PhotoSource{sourcePath_, true, SourceOrganizationMode::captureDate,
                        velmarq::ParentFolderDateMode::keepExisting}};
  }

  // Plans into the target with year, month and day folders, giving destinations such as
  // 2021/2021-07/2021-07-14.
  PreparedPlan scanAndPlan(ProgressLog& log) {
    return waitForTask(service_->scanAndPlan(sources(), targetPath_,
                                             TargetDateFolderFormat::yearMonthDay, log.callback()));
  }

  // Where the locator keeps this target's index; tests check whether the file exists to tell
  // whether a run wrote an index.
  std::string cachePath() const { return locator_->pathFor(targetPath_); }

  std::set<std::string> cachedPaths() const {
    std::set<std::string> paths;
    std::optional<velmarq::TargetCache> cache =
        velmarq::readTargetCache(velmarq::defaultEnv(), cachePath());
    // With no index the set is simply empty.
    if (!cache)
      return paths;
    // The index keys are the indexed file paths.
    for (const auto& [path, file] : cache->files.entries())
      paths.insert(path);
    return paths;
  }

  TempDir dir_;
  std::string sourcePath_;
  std::string targetPath_;
  std::shared_ptr<velmarq::MediaScanner> scanner_;
  std::shared_ptr<TargetCacheLocator> locator_;
  std::unique_ptr<LocalVelmarqService> service_;
};

TEST_F(LocalVelmarqServiceTest, ScanAndPlanWithoutACacheHashesTheTargetAndWritesTheCache) {
  ASSERT_FALSE(fs::exists(cachePath()));
  // Before any run there is no index, so there is no index info either.
  EXPECT_FALSE(waitForTask(service_->getTargetIndexInfo(targetPath_)).has_value());

  ProgressLog log;
  PreparedPlan plan = scanAndPlan(log);

  EXPECT_TRUE(log.allOnUiThread);
  // Five source files are hashed, and the single existing target file is checked while the index
  // is built.
  EXPECT_EQ(log.count(velmarq::kPhaseHashingSourceFiles), 5);
  EXPECT_EQ(log.count(velmarq::kPhaseCheckingTargetLibrary), 1);  // held.jpg
  EXPECT_EQ(plan.scanResult.files.size(), 5u);
  EXPECT_EQ(plan.scanResult.duplicateGroups.size(), 1u);
  EXPECT_FALSE(plan.scanResult.wasStopped);
  EXPECT_EQ(plan.targetPath, targetPath_);
  EXPECT_FALSE(plan.agentJobId.has_value());
  ASSERT_EQ(plan.moves.size(), 5u);

  std::set<std::string> destinations;
  for (const velmarq::MoveAction& move : plan.moves)
    destinations.insert(move.destination);
  // The copy of a goes under duplicates at a's date. b goes under duplicates at held.jpg's
  // 2020-05-01 folder rather than its own 2022 EXIF date, because the target already holds its
  // content. The undated PNG goes to _unknown and the video to its creation date.
  EXPECT_EQ(destinations, (std::set<std::string>{
                              targetPath_ + "/2021/2021-07/2021-07-14/a.jpg",
                              targetPath_ + "/duplicates/2021/2021-07/2021-07-14/a copy.jpg",
                              targetPath_ + "/duplicates/2020/2020-05/2020-05-01/b.jpg",
                              targetPath_ + "/2024/2024-02/2024-02-10/clip.mp4",
                              targetPath_ + "/_unknown/scan.png",
                          }));

  ASSERT_TRUE(fs::exists(cachePath()));
  // Only the target's existing file is indexed; planning adds none of the planned destinations.
  EXPECT_EQ(cachedPaths(),
            (std::set<std::string>{targetPath_ + "/2020/2020-05/2020-05-01/held.jpg"}));
  ASSERT_TRUE(plan.targetIndexInfo.has_value());
  EXPECT_EQ(plan.targetIndexInfo->fileCount, 1);
  // The plan carries the same index info that getTargetIndexInfo reads back afterwards.
  EXPECT_EQ(waitForTask(service_->getTargetIndexInfo(targetPath_)), plan.targetIndexInfo);
  EXPECT_TRUE(fs::exists(sourcePath_ + "/a.jpg")) << "planning moves nothing";
}

// Without an index the whole target is hashed first: a target folder it cannot list and a target
// file it cannot read join the scan's unreadable files in the plan, so the screen tells of them
// before anything moves; the plan itself cannot know their content.
TEST_F(LocalVelmarqServiceTest, WhatTheFirstHashingOfTheTargetCannotReadJoinsThePlansErrors) {
  velmarq::test::writeFile(targetPath_ + "/2020/locked/copy.jpg", "held");
  velmarq::test::writeFile(targetPath_ + "/2023/unreadable.jpg", "unreadable");
  // The fault environment fails the given operations on the given paths with the given errno; both
  // the scanner and the service use it, so source and target reads are both affected.
  velmarq::test::FaultEnv env;
  env.failOn(velmarq::test::FaultEnv::Operation::listDirectory, "/Library/2020/locked", EACCES);
  env.failOn(velmarq::test::FaultEnv::Operation::openForReading, "/unreadable.jpg", EIO);
  env.failOn(velmarq::test::FaultEnv::Operation::openForReading, "/Card/b.jpg", EACCES);
  auto scanner = std::make_shared<velmarq::MediaScanner>(env);
  LocalVelmarqService service(env, scanner, locator_);

  ProgressLog log;
  const PreparedPlan plan = waitForTask(service.scanAndPlan(
      sources(), targetPath_, TargetDateFolderFormat::yearMonthDay, log.callback()));

  // Source errors come first, then the target's, each written as path, a colon and the message.
  EXPECT_EQ(plan.scanResult.errors,
            (std::vector<std::string>{
                sourcePath_ + "/b.jpg: Injected openForReading failure",
                targetPath_ + "/2020/locked: Injected listDirectory failure",
                targetPath_ + "/2023/unreadable.jpg: Injected openForReading failure"}));
  // b.jpg could not be read, so four files and four moves remain.
  EXPECT_EQ(plan.scanResult.files.size(), 4u);
  EXPECT_EQ(plan.moves.size(), 4u);
  // Neither the locked folder's copy.jpg nor the unreadable file reaches the index, so only
  // held.jpg is in it.
  EXPECT_EQ(cachedPaths(),
            (std::set<std::string>{targetPath_ + "/2020/2020-05/2020-05-01/held.jpg"}));

  // With the index written, a second plan does not hash the target: only the source's error
  // remains.
  const PreparedPlan second = waitForTask(service.scanAndPlan(
      sources(), targetPath_, TargetDateFolderFormat::yearMonthDay, log.callback()));
  EXPECT_EQ(second.scanResult.errors,
            std::vector<std::string>{sourcePath_ + "/b.jpg: Injected openForReading failure"});
}

TEST_F(LocalVelmarqServiceTest, ASecondScanAndPlanUsesTheCacheWithoutHashingTheTarget) {
  ProgressLog first;
  const PreparedPlan firstPlan = scanAndPlan(first);
  // A file added behind the index's back is not seen when the index is used.
  velmarq::test::writeFile(targetPath_ + "/later.jpg", "not indexed");

  ProgressLog second;
  const PreparedPlan secondPlan = scanAndPlan(second);

  // With an index present, neither the target discovery phase nor the target checking phase runs,
  // though all five source files are still hashed.
  EXPECT_EQ(second.count(velmarq::kPhaseDiscoveringTargetFiles), 0);
  EXPECT_EQ(second.count(velmarq::kPhaseCheckingTargetLibrary), 0);
  EXPECT_EQ(second.count(velmarq::kPhaseHashingSourceFiles), 5);
  // later.jpg is not in the index, so the moves match the first plan and the file count stays 1.
  EXPECT_EQ(secondPlan.moves, firstPlan.moves);
  ASSERT_TRUE(secondPlan.targetIndexInfo.has_value());
  EXPECT_EQ(secondPlan.targetIndexInfo->fileCount, 1);
}

TEST_F(LocalVelmarqServiceTest, ACacheWithoutTheSourceHashesMeansNoHashingAndNothingHeld) {
  // An index with a time but no files: the plan relies on it instead of hashing the target, so
  // held.jpg is not found.
  velmarq::TargetCache cache;
  cache.lastUpdated = velmarq::DateTime::nowUtc();
  velmarq::writeTargetCache(velmarq::defaultEnv(), cachePath(), cache);

  ProgressLog log;
  const PreparedPlan plan = scanAndPlan(log);
  EXPECT_EQ(log.count(velmarq::kPhaseCheckingTargetLibrary), 0);
  // Only the in-source copy of a is a duplicate; b.jpg is no longer seen as already held by the
  // target.
  for (const velmarq::MoveAction& move : plan.moves) {
    EXPECT_EQ(move.isDuplicate, move.source == sourcePath_ + "/sub/a copy.jpg") << move.source;
  }
  ASSERT_TRUE(plan.targetIndexInfo.has_value());
  EXPECT_EQ(plan.targetIndexInfo->fileCount, 0);
}

TEST_F(LocalVelmarqServiceTest, ExecuteMovesTheFilesAndUpdatesTheCache) {
  ProgressLog planLog;
  const PreparedPlan plan = scanAndPlan(planLog);

  ProgressLog log;
  waitForTask(service_->execute(plan, sources(), log.callback()));

  EXPECT_TRUE(log.allOnUiThread);
  // One moving report per move, numbered 1 to 5.
  ASSERT_EQ(log.reports.size(), plan.moves.size());
  for (size_t i = 0; i < log.reports.size(); ++i) {
    EXPECT_EQ(log.reports[i].phase, velmarq::kPhaseMovingFiles);
    EXPECT_EQ(log.reports[i].processed, static_cast<int64_t>(i + 1));
  }
  // Duplicates are moved but not indexed; every other destination joins held.jpg in the index.
  std::set<std::string> expectedCache{targetPath_ + "/2020/2020-05/2020-05-01/held.jpg"};
  for (const velmarq::MoveAction& move : plan.moves) {
    EXPECT_FALSE(fs::exists(move.source)) << move.source;
    EXPECT_TRUE(fs::is_regular_file(move.destination)) << move.destination;
    if (!move.isDuplicate)
      expectedCache.insert(move.destination);
  }
  EXPECT_EQ(cachedPaths(), expectedCache);
  EXPECT_FALSE(fs::exists(sourcePath_ + "/sub")) << "the emptied subfolder is removed";
  EXPECT_TRUE(fs::exists(sourcePath_)) << "the source folder stays";
  // Four indexed files: held.jpg plus the three moves that are not duplicates, as a copy and b are
  // the two duplicates among the five.
  EXPECT_EQ(waitForTask(service_->getTargetIndexInfo(targetPath_))->fileCount, 4);
}

TEST_F(LocalVelmarqServiceTest, AFailureAtTheThirdMoveLeavesTwoMovedAndIndexed) {
  ProgressLog planLog;
  const PreparedPlan plan = scanAndPlan(planLog);
  ASSERT_EQ(plan.moves.size(), 5u);
  // Removing the third move's source makes execute fail at that move.
  fs::remove(plan.moves[2].source);

  ProgressLog log;
  try {
    waitForTask(service_->execute(plan, sources(), log.callback()));
    FAIL() << "the execution did not fail";
  } catch (const velmarq::FileSystemException& error) {
    EXPECT_EQ(error.message(), "The source file no longer exists");
    EXPECT_EQ(error.path(), plan.moves[2].source);
  }

  EXPECT_EQ(log.reports.size(), 3u);
  std::set<std::string> expectedCache{targetPath_ + "/2020/2020-05/2020-05-01/held.jpg"};
  for (size_t i = 0; i < plan.moves.size(); ++i) {
    const velmarq::MoveAction& move = plan.moves[i];
    // Work stops at the failure: the first two destinations exist, the third has none, and the
    // sources after it are left in place.
    EXPECT_EQ(fs::exists(move.destination), i < 2) << move.destination;
    if (i < 2 && !move.isDuplicate)
      expectedCache.insert(move.destination);
    if (i > 2) {
      EXPECT_TRUE(fs::exists(move.source)) << move.source;
    }
  }
  // The index still records what moved before the exception came out.
  EXPECT_EQ(cachedPaths(), expectedCache);
}

// When a move fails and the index write fails too, the test expects the move's error to be the one
// thrown.
TEST_F(LocalVelmarqServiceTest, AFailedIndexUpdateDoesNotHideTheFailedMove) {
  ProgressLog planLog;
  const PreparedPlan plan = scanAndPlan(planLog);
  ASSERT_EQ(plan.moves.size(), 5u);
  fs::remove(plan.moves[2].source);
  // A folder where the cache writes its temporary file makes the index update fail.
  fs::create_directories(cachePath() + ".tmp/blocker");

  ProgressLog log;
  try {
    waitForTask(service_->execute(plan, sources(), log.callback()));
    FAIL() << "the execution did not fail";
  } catch (const velmarq::FileSystemException& error) {
    EXPECT_EQ(error.message(), "The source file no longer exists");
    EXPECT_EQ(error.path(), plan.moves[2].source);
  }
  // The move made before the failure stays done.
  EXPECT_TRUE(fs::exists(plan.moves[0].destination));
}

TEST_F(LocalVelmarqServiceTest, AFailedIndexUpdateAfterSuccessfulMovesIsReported) {
  ProgressLog planLog;
  const PreparedPlan plan = scanAndPlan(planLog);
  fs::create_directories(cachePath() + ".tmp/blocker");

  ProgressLog log;
  // All moves succeed but the index write fails, so execute is expected to throw
  // TargetIndexNotUpdated instead of ending normally.
  try {
    waitForTask(service_->execute(plan, sources(), log.callback()));
    ADD_FAILURE() << "the execution ended as a success";
  } catch (const velmarq::TargetIndexNotUpdated& error) {
    // The index file is named, with what to do about it.
    EXPECT_EQ(std::string(error.what())
                  .rfind("The target index could not be updated: the index file " + cachePath() +
                             " cannot be written (",
                         0),
              0u)
        << error.what();
  }
  // The moved files stay in place even though the run reported a failure.
  for (const velmarq::MoveAction& move : plan.moves)
    EXPECT_TRUE(fs::exists(move.destination)) << move.destination;
}

TEST_F(LocalVelmarqServiceTest, EveryRunAgainstATargetInUseFailsAtOnce) {
  // The exact message each refused run must give, naming the target.
  const std::string busy = "Bad state: Another run is working on the target library " +
                           targetPath_ + ". Try again when it has finished.";
  ProgressLog planLog;
  const PreparedPlan plan = scanAndPlan(planLog);
  {
    // Another window or instance of the program runs against the same target.
    const std::unique_ptr<velmarq::FileLock> other =
        velmarq::lockTargetLibrary(velmarq::defaultEnv(), targetPath_, cachePath());
    // Planning, checking the target and executing each need the target lock, so each must fail
    // while other holds it.
    const std::function<void()> runs[] = {
        [&] { scanAndPlan(planLog); },
        [&] { waitForTask(service_->scanTarget(targetPath_, nullptr)); },
        [&] { waitForTask(service_->execute(plan, sources(), nullptr)); },
    };
    for (const auto& run : runs) {
      try {
        run();
        ADD_FAILURE() << "the run did not fail";
      } catch (const velmarq::StateError& error) {
        EXPECT_EQ(std::string(error.what()), busy);
      }
    }
    // The refused execute moved nothing.
    for (const velmarq::MoveAction& move : plan.moves)
      EXPECT_TRUE(fs::exists(move.source)) << move.source;
  }
  // Once the block above has ended, the test expects the same plan to run in full.
  waitForTask(service_->execute(plan, sources(), nullptr));
  for (const velmarq::MoveAction& move : plan.moves)
    EXPECT_TRUE(fs::exists(move.destination)) << move.destination;
}

TEST_F(LocalVelmarqServiceTest, AStopDuringHashingStillReturnsAPlan) {
  std::atomic<bool> stopSent = false;
  // The hook runs on the worker; it holds the scan after the first hashed file until the UI side
  // has sent the stop, so exactly one file is hashed.
  velmarq::MediaScannerTestPeer::setWorkerProgressHook(
      *scanner_, [&stopSent](const OperationProgress& progress) {
        // Hold the scan after its first file until the stop has been sent.
        if (progress.phase == velmarq::kPhaseHashingSourceFiles && progress.processed == 1) {
          waitUntil([&stopSent] { return stopSent.load(); });
        }
      });

  ProgressLog log;
  // On the first hashing report seen on the UI side, the scan is stopped and the flag frees the
  // held worker.
  auto onProgress = [&](const OperationProgress& progress) {
    log.callback()(progress);
    if (progress.phase == velmarq::kPhaseHashingSourceFiles && !stopSent) {
      service_->stopSourceScan();
      stopSent = true;
    }
  };
  const PreparedPlan plan = waitForTask(service_->scanAndPlan(
      sources(), targetPath_, TargetDateFolderFormat::yearMonthDay, onProgress));

  // Stopped after one file: the plan has that one file and its one move, and a single stopped
  // report was logged.
  EXPECT_TRUE(plan.scanResult.wasStopped);
  EXPECT_EQ(plan.scanResult.files.size(), 1u);
  EXPECT_EQ(plan.moves.size(), 1u);
  EXPECT_EQ(log.count(velmarq::kPhaseScanStopped), 1);
  EXPECT_TRUE(fs::exists(cachePath())) << "the target is still checked";
}

TEST_F(LocalVelmarqServiceTest, ACancelDuringTheTargetHashingFailsTheScanAndPlan) {
  // Three more target files make the check cover several files, so it can be held after the first.
  for (int i = 0; i < 3; ++i) {
    velmarq::test::writeFile(targetPath_ + "/more/" + std::to_string(i) + ".jpg",
                             "target " + std::to_string(i));
  }
  std::atomic<bool> cancelSent = false;
  velmarq::MediaScannerTestPeer::setWorkerProgressHook(
      *scanner_, [&cancelSent](const OperationProgress& progress) {
        if (progress.phase == velmarq::kPhaseCheckingTargetLibrary && progress.processed == 1) {
          waitUntil([&cancelSent] { return cancelSent.load(); });
        }
      });

  // Cancels on the first target-checking report that reaches the UI side; the hook keeps the
  // worker waiting until then.
  auto onProgress = [&](const OperationProgress& progress) {
    if (progress.phase == velmarq::kPhaseCheckingTargetLibrary && !cancelSent) {
      service_->cancelTargetCheck();
      cancelSent = true;
    }
  };
  EXPECT_THROW(waitForTask(service_->scanAndPlan(sources(), targetPath_,
                                                 TargetDateFolderFormat::yearMonthDay, onProgress)),
               velmarq::TargetCheckCancelled);
  EXPECT_TRUE(cancelSent);
  EXPECT_FALSE(fs::exists(cachePath())) << "a cancelled check writes no index";
}

TEST_F(LocalVelmarqServiceTest, ScanTargetReportsTheTargetsContent) {
  // A second copy of b's content in the target makes held.jpg and held again.jpg one duplicate
  // group.
  velmarq::test::writeFile(targetPath_ + "/2020/2020-05/2020-05-01/held again.jpg",
                           velmarq::test::readFile(sourcePath_ + "/b.jpg"));
  ProgressLog log;
  const velmarq::ScanResult result = waitForTask(service_->scanTarget(targetPath_, log.callback()));
  EXPECT_TRUE(log.allOnUiThread);
  EXPECT_EQ(log.count(velmarq::kPhaseCheckingTargetLibrary), 2);
  EXPECT_EQ(result.files.size(), 2u);
  EXPECT_EQ(result.duplicateGroups.size(), 1u);
  // scanTarget also writes the index, which now counts both files.
  EXPECT_EQ(waitForTask(service_->getTargetIndexInfo(targetPath_))->fileCount, 2);
}

TEST_F(LocalVelmarqServiceTest, SourcesWithoutMediaGiveAnEmptyPlan) {
  const std::string empty = dir_.file("Empty");
  // Only a text file, which is not media, so nothing is scanned or planned.
  velmarq::test::writeFile(empty + "/notes.txt", "no media");
  ProgressLog log;
  const PreparedPlan plan = waitForTask(
      service_->scanAndPlan({PhotoSource{empty, true, SourceOrganizationMode::captureDate,
                                         velmarq::ParentFolderDateMode::keepExisting}},
                            targetPath_, TargetDateFolderFormat::yearMonthDay, log.callback()));
  EXPECT_TRUE(plan.moves.empty());
  EXPECT_TRUE(plan.scanResult.files.empty());
}

TEST_F(LocalVelmarqServiceTest, StopAndCancelWithNothingRunningDoNothing) {
  // With no run going, neither call is expected to throw or to affect a later run.
  service_->stopSourceScan();
  service_->cancelTargetCheck();
  EXPECT_FALSE(service_->isRemote());
  ProgressLog log;
  EXPECT_EQ(scanAndPlan(log).moves.size(), 5u) << "an earlier stop does not stop a later scan";
}

// The UI thread keeps handling events while the scan of many files runs: the scan waits, inside
// its hashing, for a timer on the UI thread to fire several times.
TEST_F(LocalVelmarqServiceTest, TheUiThreadKeepsRunningDuringAScanOfManyFiles) {
  // 300 extra files plus the five from SetUp make 305 to hash.
  for (int i = 0; i < 300; ++i) {
    velmarq::test::writeFile(sourcePath_ + "/many/" + std::to_string(i) + ".jpg",
                             "file " + std::to_string(i));
  }
  // Atomic because the UI timer bumps it while the worker hook reads it.
  std::atomic<int> ticks = 0;
  QTimer timer;
  timer.setInterval(1);
  QObject::connect(&timer, &QTimer::timeout, [&ticks]() { ++ticks; });
  timer.start();

  std::atomic<bool> uiRanDuringScan = false;
  velmarq::MediaScannerTestPeer::setWorkerProgressHook(
      *scanner_, [&](const OperationProgress& progress) {
        // At the 150th hashed file the worker waits for five more timer ticks, which only come if
        // the UI thread keeps running its event loop during the scan.
        if (progress.phase == velmarq::kPhaseHashingSourceFiles && progress.processed == 150) {
          const int seen = ticks;
          uiRanDuringScan = waitUntil([&] { return ticks >= seen + 5; });
        }
      });

  ProgressLog log;
  const PreparedPlan plan = scanAndPlan(log);
  EXPECT_TRUE(uiRanDuringScan);
  // Every one of the 305 files is scanned and reports once while hashing.
  EXPECT_EQ(plan.scanResult.files.size(), 305u);
  EXPECT_EQ(log.count(velmarq::kPhaseHashingSourceFiles), 305);
}

}  // namespace
}  // namespace tavrine
