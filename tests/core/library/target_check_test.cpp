#include "velmarq/library/target_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "support/fault_env.h"
#include "support/media_fixtures.h"
#include "support/media_scanner_peer.h"
#include "support/temp_dir.h"
#include "support/worker_test_support.h"
#include "velmarq/base/errors.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/library/target_journal.h"
#include "velmarq/media/content_hash.h"
#include "velmarq/plan/target_planner.h"
#include "velmarq/worker/media_scanner.h"

namespace velmarq {
namespace {

using test::pathsOf;
using test::ProgressRecorder;
using test::readFile;
using test::reportsOfPhase;
using test::ScriptedContext;
using test::WorkerLatch;
using test::writeFile;

using Hashes = std::vector<std::pair<std::string, std::string>>;

// The reader counts the checks of these tests run with: one reader, which runs the work on the
// check's own thread, and many, which run ahead of it. A test never leaves the count to the disk.
constexpr size_t kReaderCounts[] = {1, 8};

// A target library and a cache file beside it, in a temporary folder of their own.
struct Library : test::FolderInTempDir {
  Library() : FolderInTempDir("target") {}
  std::string cache = dir.file("cache/index.json");
};

std::vector<std::string> cachedPaths(const std::string& cachePath) {
  std::vector<std::string> paths;
  for (const auto& [path, entry] : readTargetCache(defaultEnv(), cachePath)->files.entries()) {
    paths.push_back(path);
  }
  return paths;
}

// Writes `content` over the file and sets its modification time to the old one plus
// `secondsLater`.
void replaceContent(const std::string& path, const std::string& content, int secondsLater = 0) {
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  writeFile(path, content);
  struct timespec modified = before.st_mtim;
  modified.tv_sec += secondsLater;
  const struct timespec times[2] = {before.st_atim, modified};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Replaces a file's bytes with others of the same length and puts its modification time back,
// so that only reading the file could tell that it changed.
void changeContentKeepingSizeAndTime(const std::string& path) {
  std::string content = readFile(path);
  for (char& c : content)
    c = static_cast<char>(c ^ 0x5a);
  replaceContent(path, content);
}

// A fresh target library and a scanner on it that runs with the reader count of the instance.
class TargetCheckReadersTest : public ::testing::TestWithParam<size_t> {
 protected:
  TargetCheckReadersTest() { scanner.setReaderThreads(readers); }

  const size_t readers = GetParam();
  Library library;
  MediaScanner scanner;
};

INSTANTIATE_TEST_SUITE_P(TargetCheck, TargetCheckReadersTest, ::testing::ValuesIn(kReaderCounts),
                         test::ReaderCountName());

// A fresh target library, a fault-injecting environment and a scanner on it, for one error number
// the environment fails with and one reader count.
class TargetCheckReadErrorTest : public ::testing::TestWithParam<std::tuple<int, size_t>> {
 protected:
  TargetCheckReadErrorTest() { scanner.setReaderThreads(std::get<1>(GetParam())); }

  const int errorNumber = std::get<0>(GetParam());
  Library library;
  test::FaultEnv env;
  MediaScanner scanner{env};
};

// Names an instance after the error number and the reader count it runs with.
std::string readErrorName(const ::testing::TestParamInfo<std::tuple<int, size_t>>& info) {
  const auto [errorNumber, readers] = info.param;
  std::string error = std::to_string(errorNumber);
  if (errorNumber == EACCES)
    error = "EACCES";
  if (errorNumber == EIO)
    error = "EIO";
  return error + "With" + test::readerCountName(readers);
}

INSTANTIATE_TEST_SUITE_P(TargetCheck, TargetCheckReadErrorTest,
                         ::testing::Combine(::testing::Values(EACCES, EIO),
                                            ::testing::ValuesIn(kReaderCounts)),
                         readErrorName);

TEST_P(TargetCheckReadersTest, UnchangedLibraryIsNotReadAgainAndTheCacheIsRewrittenInPathOrder) {
  library.write("b/two.jpg", "second content");
  library.write("a/one.jpg", "first content");
  library.write("root.mov", "root content");
  const Hashes first = scanner.hashExistingTarget(library.root, library.cache, nullptr);
  const TargetCache firstCache = *readTargetCache(defaultEnv(), library.cache);
  const std::vector<std::string> inPathOrder = {
      library.file("a/one.jpg"), library.file("b/two.jpg"), library.file("root.mov")};
  EXPECT_EQ(cachedPaths(library.cache), inPathOrder);
  EXPECT_EQ(first, (Hashes{{sha256Text("first content"), "a"},
                           {sha256Text("second content"), "b"},
                           {sha256Text("root content"), ""}}));

  // Reading any file now would give another hash: the cached ones must come back unchanged.
  for (const std::string& path : inPathOrder)
    changeContentKeepingSizeAndTime(path);
  ProgressRecorder recorder;
  const Hashes second =
      scanner.hashExistingTarget(library.root, library.cache, recorder.callback());
  EXPECT_EQ(second, first);
  const TargetCache secondCache = *readTargetCache(defaultEnv(), library.cache);
  EXPECT_EQ(secondCache.files, firstCache.files);
  EXPECT_NE(secondCache.lastUpdated, firstCache.lastUpdated);
  EXPECT_EQ(reportsOfPhase(recorder.reports, "Checking target library").size(), 3u);

  // A file whose modification time alone changed, and one whose size alone changed, are read
  // again; the third is still taken from the cache.
  const std::string retimed = library.file("a/one.jpg");
  const std::string resized = library.file("b/two.jpg");
  replaceContent(retimed, "first CONTENT", 1);
  replaceContent(resized, "second content, longer");
  const Hashes third = scanner.hashExistingTarget(library.root, library.cache, nullptr);
  EXPECT_EQ(third, (Hashes{{sha256Text("first CONTENT"), "a"},
                           {sha256Text("second content, longer"), "b"},
                           {sha256Text("root content"), ""}}));
  const TargetCache thirdCache = *readTargetCache(defaultEnv(), library.cache);
  EXPECT_EQ(thirdCache.files.find(retimed)->sha256, sha256Text("first CONTENT"));
  EXPECT_EQ(thirdCache.files.find(resized)->sha256, sha256Text("second content, longer"));
}

// A name that is not valid UTF-8 (here Latin-1) is indexed like any other: a source copy of its
// content is found in the index and planned into "duplicates", and the next check takes the
// file's hash from the index instead of reading the file.
TEST(TargetCheckTest, FileWhoseNameIsNotUtf8IsIndexedAndFoundAgain) {
  Library library;
  const std::string latin1 = library.file("caf\xe9\xff.jpg");
  writeFile(latin1, "held by the target");
  library.write("other.jpg", "other content");
  MediaScanner scanner;
  const Hashes first = scanner.hashExistingTarget(library.root, library.cache, nullptr);
  EXPECT_EQ(cachedPaths(library.cache),
            (std::vector<std::string>{latin1, library.file("other.jpg")}));

  test::FolderInTempDir source("source");
  source.write("copy.jpg", "held by the target");
  const std::vector<PhotoSource> sources = {PhotoSource{source.root}};
  const ScanResult scanned = scanner.scan(sources, nullptr);
  ASSERT_EQ(scanned.files.size(), 1u);
  const std::optional<TargetIndexLookup> lookup =
      scanner.lookupTargetIndex(library.root, library.cache, {scanned.files[0].sha256});
  ASSERT_TRUE(lookup.has_value());
  EXPECT_EQ(lookup->matches, (Hashes{{sha256Text("held by the target"), ""}}));
  const std::vector<MoveAction> plan = TargetPlanner().createPlan(
      TargetDateFolderFormat::yearMonthDay, lookup->matches, scanned.files, sources, library.root);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].destination, library.file("duplicates/copy.jpg"));

  changeContentKeepingSizeAndTime(latin1);
  EXPECT_EQ(scanner.hashExistingTarget(library.root, library.cache, nullptr), first);
}

TEST(TargetCheckTest, EmptyTargetReportsOnlyTheStartAndWritesAnEmptyCache) {
  Library library;
  MediaScanner scanner;
  ProgressRecorder recorder;
  const Hashes hashes =
      scanner.hashExistingTarget(library.root, library.cache, recorder.callback());
  EXPECT_TRUE(hashes.empty());
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0],
            (OperationProgress{"Discovering target files", 0, std::nullopt, std::nullopt}));
  const std::optional<TargetCache> cache = readTargetCache(defaultEnv(), library.cache);
  ASSERT_TRUE(cache.has_value());
  EXPECT_TRUE(cache->files.empty());
}

TEST(TargetCheckTest, MissingTargetOrTargetThatIsAFileGivesEmptyResultsAndTouchesNoCache) {
  Library library;
  writeFile(library.dir.file("plain.jpg"), "not a folder");
  for (const std::string& target : {library.dir.file("missing"), library.dir.file("plain.jpg")}) {
    MediaScanner scanner;
    int reports = 0;
    const auto count = [&](const OperationProgress&) { ++reports; };
    EXPECT_TRUE(scanner.hashExistingTarget(target, library.cache, count).empty()) << target;
    EXPECT_EQ(scanner.scanTargetDuplicates(target, library.cache, count), ScanResult{}) << target;
    EXPECT_EQ(reports, 0) << target;
    EXPECT_FALSE(std::filesystem::exists(library.cache)) << target;
  }
}

TEST_P(TargetCheckReadersTest, OnlyTheTopLevelDuplicatesFolderWithExactCaseIsLeftOut) {
  library.write("duplicates/2021/a.jpg", "a");
  library.write("events/duplicates/b.jpg", "b");
  library.write("Duplicates/c.jpg", "c");
  library.write("duplicatesX/d.jpg", "d");
  library.write("_unknown/e.jpg", "e");
  const ScanResult result = scanner.scanTargetDuplicates(library.root, library.cache, nullptr);
  const std::vector<std::string> expected = {
      library.file("Duplicates/c.jpg"), library.file("_unknown/e.jpg"),
      library.file("duplicatesX/d.jpg"), library.file("events/duplicates/b.jpg")};
  EXPECT_EQ(pathsOf(result.files), expected);
  EXPECT_EQ(cachedPaths(library.cache), expected);
  for (const MediaFile& file : result.files) {
    EXPECT_EQ(file.sourcePath, library.root);
    EXPECT_EQ(file.captureDate, std::nullopt);
  }
}

TEST_P(TargetCheckReadersTest, EqualContentInTwoFoldersMapsToTheFirstInPathOrder) {
  library.write("b/copy.jpg", "same bytes");
  library.write("a/original.jpg", "same bytes");
  library.write("a/other.png", "other");
  const Hashes hashes = scanner.hashExistingTarget(library.root, library.cache, nullptr);
  EXPECT_EQ(hashes, (Hashes{{sha256Text("same bytes"), "a"}, {sha256Text("other"), "a"}}));
  EXPECT_EQ(scanner.targetIndexInfo(library.cache)->fileCount, 3);
  const std::optional<TargetIndexLookup> lookup =
      scanner.lookupTargetIndex(library.root, library.cache, {sha256Text("same bytes")});
  ASSERT_TRUE(lookup.has_value());
  EXPECT_EQ(lookup->matches, (Hashes{{sha256Text("same bytes"), "a"}}));

  const ScanResult result = scanner.scanTargetDuplicates(library.root, library.cache, nullptr);
  ASSERT_EQ(result.duplicateGroups.size(), 1u);
  EXPECT_EQ(pathsOf(result.duplicateGroups[0].files),
            (std::vector<std::string>{library.file("a/original.jpg"), library.file("b/copy.jpg")}));
  EXPECT_EQ(result.duplicateGroups[0].reclaimableBytes(), 10);
  EXPECT_TRUE(result.errors.empty());
  EXPECT_FALSE(result.wasStopped);
  EXPECT_EQ(result.organizedTargetFiles, 0);
}

TEST_P(TargetCheckReadersTest, SixtyCandidatesReportDiscoveryAtZeroOneTwentyFiveAndFifty) {
  for (int i = 0; i < 60; ++i)
    library.write("f" + std::to_string(i) + ".jpg", std::to_string(i));
  ScriptedContext context;
  const TargetHashWork work =
      hashExistingTargetFiles(defaultEnv(), library.root, library.cache, context, readers);
  std::vector<int64_t> discovered;
  for (const auto& report : reportsOfPhase(context.reports, "Discovering target files")) {
    discovered.push_back(report.processed);
  }
  EXPECT_EQ(discovered, (std::vector<int64_t>{0, 1, 25, 50}));
  const auto checking = reportsOfPhase(context.reports, "Checking target library");
  ASSERT_EQ(checking.size(), 60u);
  for (size_t i = 0; i < checking.size(); ++i) {
    EXPECT_EQ(checking[i].processed, static_cast<int64_t>(i + 1));
    EXPECT_EQ(checking[i].total, 60);
    EXPECT_EQ(checking[i].currentPath, work.files[i].path);
  }
}

// The file vanishes between its discovery and its hashing, whenever a reader comes to it: the
// environment removes it right before it is opened.
TEST_P(TargetCheckReadersTest, FileThatVanishesBeforeItsTurnIsLeftOutSilently) {
  library.write("a.jpg", "a");
  library.write("b.jpg", "b");
  library.write("c.jpg", "c");
  test::FaultEnv env;
  env.beforeEach(test::FaultEnv::Operation::openForReading, [&](const std::string& path) {
    if (path == library.file("b.jpg"))
      std::filesystem::remove(path);
  });
  ScriptedContext context;
  const TargetHashWork work =
      hashExistingTargetFiles(env, library.root, library.cache, context, readers);
  EXPECT_EQ(pathsOf(work.files),
            (std::vector<std::string>{library.file("a.jpg"), library.file("c.jpg")}));
  EXPECT_EQ(reportsOfPhase(context.reports, "Checking target library").size(), 3u);
  EXPECT_EQ(cachedPaths(library.cache), pathsOf(work.files));
  EXPECT_TRUE(work.errors.empty());
}

// A target folder that cannot be listed, and a target file that is there but cannot be read,
// are left out of the check and of the first hashing of a target, and each is named in their
// errors: a source copy of what they hold would otherwise be filed as a new file in silence.
TEST_P(TargetCheckReadErrorTest, FolderOrFileThatCannotBeReadIsAnErrorOfTheCheckAndTheHashing) {
  library.write("a.jpg", "a");
  library.write("2020/locked/b.jpg", "b");
  library.write("2023/unreadable.jpg", "u");
  env.failOn(test::FaultEnv::Operation::listDirectory, "/locked", errorNumber);
  env.failOn(test::FaultEnv::Operation::openForReading, "/unreadable.jpg", errorNumber);
  const std::vector<std::string> expected = {
      library.file("2020/locked") + ": Injected listDirectory failure",
      library.file("2023/unreadable.jpg") + ": Injected openForReading failure"};

  std::vector<std::string> errors = {"kept"};
  EXPECT_EQ(scanner.hashExistingTarget(library.root, library.cache, nullptr, &errors),
            (Hashes{{sha256Text("a"), ""}}));
  EXPECT_EQ(errors, (std::vector<std::string>{"kept", expected[0], expected[1]}));
  EXPECT_EQ(cachedPaths(library.cache), std::vector<std::string>{library.file("a.jpg")});

  const ScanResult checked = scanner.scanTargetDuplicates(library.root, library.cache, nullptr);
  EXPECT_EQ(pathsOf(checked.files), std::vector<std::string>{library.file("a.jpg")});
  EXPECT_EQ(checked.errors, expected);
}

TEST_P(TargetCheckReadersTest, CancelCheckpointsDuringDiscoveryAndChecking) {
  library.write("a.jpg", "a");
  library.write("duplicates/x.jpg", "x");  // left out: no checkpoint follows it
  library.write("b.jpg", "b");
  struct Case {
    int cancelAt;  // checkpoints: 2 during discovery, then 2 during checking
  };
  for (const Case c : {Case{1}, Case{2}, Case{3}, Case{4}}) {
    ScriptedContext context;
    context.controlWordAtCheckpoint = c.cancelAt;
    const TargetHashWork work =
        hashExistingTargetFiles(defaultEnv(), library.root, library.cache, context, readers);
    EXPECT_TRUE(work.cancelled) << c.cancelAt;
    EXPECT_TRUE(work.files.empty()) << c.cancelAt;
    EXPECT_TRUE(work.hashes.empty()) << c.cancelAt;
    EXPECT_EQ(context.checkpoints, c.cancelAt);
    EXPECT_EQ(reportsOfPhase(context.reports, "Checking target library").size(),
              c.cancelAt <= 2 ? 0u : static_cast<size_t>(c.cancelAt - 2));
    EXPECT_FALSE(std::filesystem::exists(library.cache)) << c.cancelAt;
  }
}

// A target of more files than are examined at once: the walk goes on between groups of files,
// and the reports and cancel points stay one per file, in walk order, as on one thread.
TEST(TargetCheckTest, ManyFilesAreExaminedInGroupsWithOneReportAndCancelPointPerFile) {
  Library library;
  constexpr int kFiles = 9000;
  for (int i = 0; i < kFiles; ++i)
    library.write("folder" + std::to_string(i / 700) + "/f" + std::to_string(i) + ".jpg",
                  std::to_string(i));
  ScriptedContext indexing;
  hashExistingTargetFiles(defaultEnv(), library.root, library.cache, indexing, 1);
  const std::string indexed = readFile(library.cache);
  const CachedTargetFiles indexedFiles = readTargetCache(defaultEnv(), library.cache)->files;
  ASSERT_EQ(indexedFiles.size(), static_cast<size_t>(kFiles));
  for (const auto& [path, entry] : indexedFiles.entries()) {
    ASSERT_EQ(entry.sizeBytes, static_cast<int64_t>(std::filesystem::file_size(path))) << path;
  }

  ScriptedContext one;
  const TargetHashWork oneThread =
      hashExistingTargetFiles(defaultEnv(), library.root, library.cache, one, 1);
  ASSERT_EQ(oneThread.files.size(), static_cast<size_t>(kFiles));
  // The start, the first file and every 25th.
  EXPECT_EQ(reportsOfPhase(one.reports, "Discovering target files").size(), 2u + kFiles / 25);
  ScriptedContext eight;
  const TargetHashWork eightThreads =
      hashExistingTargetFiles(defaultEnv(), library.root, library.cache, eight, 8);
  EXPECT_EQ(eight.reports, one.reports);
  EXPECT_EQ(eight.checkpoints, one.checkpoints);
  EXPECT_EQ(eightThreads.hashes, oneThread.hashes);
  // Each file's own size and time were found: the index is written again as it was.
  EXPECT_EQ(readTargetCache(defaultEnv(), library.cache)->files, indexedFiles);

  // A cancel at the 6000th file examined: past the first group, still discovering.
  writeFile(library.cache, indexed);
  ScriptedContext cancelling;
  cancelling.controlWordAtCheckpoint = 6000;
  const TargetHashWork cancelled =
      hashExistingTargetFiles(defaultEnv(), library.root, library.cache, cancelling, 8);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(cancelling.checkpoints, 6000);
  EXPECT_TRUE(reportsOfPhase(cancelling.reports, "Checking target library").empty());
  EXPECT_EQ(reportsOfPhase(cancelling.reports, "Discovering target files").back().processed, 6000);
  EXPECT_EQ(readFile(library.cache), indexed);
}

TEST(TargetCheckTest, CancelBeforeTheControlPortArrivedIsLost) {
  Library library;
  library.write("a.jpg", "a");
  MediaScanner scanner;
  scanner.cancelTargetCheck();
  EXPECT_EQ(scanner.hashExistingTarget(library.root, library.cache, nullptr).size(), 1u);
  scanner.stopCurrentScan();  // the source scan's word never reaches a target check
  EXPECT_EQ(scanner.scanTargetDuplicates(library.root, library.cache, nullptr).files.size(), 1u);
}

TEST_P(TargetCheckReadersTest, CancelDuringTheLastFileCancelsAndLeavesTheCacheUntouched) {
  library.write("a.jpg", "a");
  library.write("b.jpg", "b");
  library.write("c.jpg", "c");
  scanner.hashExistingTarget(library.root, library.cache, nullptr);
  const std::string cacheBefore = readFile(library.cache);
  library.write("d.jpg", "d");

  WorkerLatch latch("Checking target library", 4);
  MediaScannerTestPeer::setWorkerProgressHook(scanner, latch.hook());
  EXPECT_THROW(scanner.hashExistingTarget(library.root, library.cache,
                                          [&](const OperationProgress& report) {
                                            if (latch.isHeldAt(report)) {
                                              scanner.cancelTargetCheck();
                                              latch.release();
                                            }
                                          }),
               TargetCheckCancelled);
  EXPECT_EQ(readFile(library.cache), cacheBefore);
}

TEST_P(TargetCheckReadersTest, DuplicateScanCancelledWhileHashingMovesOrganisedFilesBack) {
  library.write("_unknown/trip/IMG-20210304-WA0001.jpg", "first");
  library.write("_unknown/IMG-20210304-WA0002.jpg", "second");
  library.write("_unknown/no-date.jpg", "stays");
  library.write("2021/2021-03/.DS_Store", "finder");
  library.write("kept/photo.jpg", "kept");

  WorkerLatch latch("Checking target library", 1);
  MediaScannerTestPeer::setWorkerProgressHook(scanner, latch.hook());
  std::vector<OperationProgress> reports;
  bool movedWhileHashing = false;
  EXPECT_THROW(
      scanner.scanTargetDuplicates(library.root, library.cache,
                                   [&](const OperationProgress& report) {
                                     reports.push_back(report);
                                     if (latch.isHeldAt(report)) {
                                       movedWhileHashing = std::filesystem::exists(library.file(
                                           "2021/2021-03/2021-03-04/IMG-20210304-WA0002.jpg"));
                                       scanner.cancelTargetCheck();
                                       latch.release();
                                     }
                                   }),
      TargetCheckCancelled);
  EXPECT_TRUE(movedWhileHashing);
  EXPECT_EQ(reportsOfPhase(reports, "Organising unknown target files").size(), 3u);
  EXPECT_EQ(readFile(library.file("_unknown/trip/IMG-20210304-WA0001.jpg")), "first");
  EXPECT_EQ(readFile(library.file("_unknown/IMG-20210304-WA0002.jpg")), "second");
  EXPECT_EQ(readFile(library.file("_unknown/no-date.jpg")), "stays");
  EXPECT_FALSE(std::filesystem::exists(library.file("2021/2021-03/2021-03-04")));
  EXPECT_TRUE(std::filesystem::exists(library.file("2021/2021-03/.DS_Store")));
  EXPECT_TRUE(std::filesystem::is_directory(library.root));
  EXPECT_FALSE(std::filesystem::exists(library.cache));
}

TEST(TargetCheckTest, DuplicateScanCancelledWhileOrganisingMovesOrganisedFilesBack) {
  Library library;
  std::vector<std::string> unknown;
  for (int day = 1; day <= 5; ++day) {
    unknown.push_back("_unknown/IMG-2021030" + std::to_string(day) + "-WA0001.jpg");
    library.write(unknown.back(), "photo " + std::to_string(day));
  }
  library.write("kept/photo.jpg", "kept");

  MediaScanner scanner;
  // Held right after the third file's report: that file is still moved, the fourth is not.
  WorkerLatch latch("Organising unknown target files", 3);
  MediaScannerTestPeer::setWorkerProgressHook(scanner, latch.hook());
  std::vector<OperationProgress> reports;
  EXPECT_THROW(scanner.scanTargetDuplicates(library.root, library.cache,
                                            [&](const OperationProgress& report) {
                                              reports.push_back(report);
                                              if (latch.isHeldAt(report)) {
                                                scanner.cancelTargetCheck();
                                                latch.release();
                                              }
                                            }),
               TargetCheckCancelled);
  EXPECT_EQ(reportsOfPhase(reports, "Organising unknown target files").size(), 3u);
  EXPECT_TRUE(reportsOfPhase(reports, "Checking target library").empty());
  for (int day = 1; day <= 5; ++day) {
    EXPECT_EQ(readFile(library.file(unknown[day - 1])), "photo " + std::to_string(day)) << day;
  }
  EXPECT_FALSE(std::filesystem::exists(library.file("2021")));
  EXPECT_TRUE(std::filesystem::is_directory(library.root));
  EXPECT_FALSE(std::filesystem::exists(library.cache));
}

TEST_P(TargetCheckReadersTest, DuplicateScanCountsOrganisedFilesAndIndexesThemAtTheirNewPlace) {
  library.write("_unknown/IMG-20210304-WA0001.jpg", "dated");
  library.write("_unknown/undated.jpg", "undated");
  library.write("2021/2021-03/2021-03-04/IMG-20210304-WA0002.jpg", "same");
  library.write("_unknown/IMG-20210304-WA0002.jpg", "same");
  const ScanResult result = scanner.scanTargetDuplicates(library.root, library.cache, nullptr);
  EXPECT_EQ(result.organizedTargetFiles, 2);
  // The copy of equal content went below "duplicates" and is not indexed.
  EXPECT_TRUE(std::filesystem::exists(
      library.file("duplicates/2021/2021-03/2021-03-04/IMG-20210304-WA0002.jpg")));
  EXPECT_EQ(
      pathsOf(result.files),
      (std::vector<std::string>{library.file("2021/2021-03/2021-03-04/IMG-20210304-WA0001.jpg"),
                                library.file("2021/2021-03/2021-03-04/IMG-20210304-WA0002.jpg"),
                                library.file("_unknown/undated.jpg")}));
  EXPECT_TRUE(result.duplicateGroups.empty());
}

// An environment whose status of the files in "kept" fails with an error that is no file-system
// error.
class BrokenStatusEnv : public EnvWrapper {
 public:
  BrokenStatusEnv() : EnvWrapper(defaultEnv()) {}
  FileStatus status(const std::string& path) override {
    if (path.find("/kept/") != std::string::npos)
      throw std::logic_error("broken status");
    return EnvWrapper::status(path);
  }
};

TEST(TargetCheckTest, FailureAfterOrganisingRollsTheMovesBack) {
  Library library;
  library.write("_unknown/IMG-20210304-WA0001.jpg", "dated");
  library.write("kept/photo.jpg", "kept");
  BrokenStatusEnv env;
  ScriptedContext context;
  EXPECT_THROW(targetDuplicateJob(env, library.root, library.cache, context), std::logic_error);
  EXPECT_EQ(readFile(library.file("_unknown/IMG-20210304-WA0001.jpg")), "dated");
  EXPECT_FALSE(std::filesystem::exists(library.file("2021")));
}

// A file of "_unknown" that cannot be read is named once among the check's errors, and a folder
// of "_unknown" that cannot be listed is named too. With an index, the hashing takes the unchanged
// file's cached hash and never opens it: only the organiser can name it.
TEST(TargetCheckTest, WhatTheOrganisingCannotReadIsAnErrorOfTheCheck) {
  for (const bool indexed : {false, true}) {
    Library library;
    library.write("a.jpg", "a");
    library.write("_unknown/photo.jpg", "unreadable");
    library.write("_unknown/broken/b.jpg", "b");
    if (indexed)
      MediaScanner().hashExistingTarget(library.root, library.cache, nullptr);
    test::FaultEnv env;
    env.failOn(test::FaultEnv::Operation::openForReading, "/photo.jpg", EIO);
    env.failOn(test::FaultEnv::Operation::listDirectory, "/broken", EIO);
    const ScanResult result =
        MediaScanner(env).scanTargetDuplicates(library.root, library.cache, nullptr);
    EXPECT_EQ(result.errors,
              (std::vector<std::string>{
                  library.file("_unknown/broken") + ": Injected listDirectory failure",
                  library.file("_unknown/photo.jpg") + ": Injected openForReading failure"}))
        << (indexed ? "indexed" : "without an index");
    EXPECT_EQ(readFile(library.file("_unknown/photo.jpg")), "unreadable");
  }
}

// A journal kept while the index could not be read goes once the check has written a new index,
// which holds the moves the journal recorded.
TEST(TargetCheckTest, AJournalKeptForAnUnreadableIndexGoesWithTheNewIndex) {
  Library library;
  library.write("2020/held.jpg", "held");
  MediaScanner().hashExistingTarget(library.root, library.cache, nullptr);
  const std::string moved = library.file("2024/a.jpg");
  library.write("2024/a.jpg", "alpha");
  {
    TargetMoveJournal journal(defaultEnv(), library.cache);
    const MoveAction move{library.file("../S/a.jpg"), moved, sha256Text("alpha"), false, 5};
    journal.moveStarting(move, moved + ".velmarq-tmp");
    journal.moveInPlace(move, defaultEnv().status(moved));
  }
  test::FaultEnv unreadable;
  unreadable.failOnPath(test::FaultEnv::Operation::openForReading, library.cache, EIO);
  std::vector<std::string> errors;
  MediaScanner(unreadable).hashExistingTarget(library.root, library.cache, nullptr, &errors);
  EXPECT_EQ(errors, std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(targetJournalPath(library.cache)));
  std::vector<std::string> indexed = cachedPaths(library.cache);
  std::sort(indexed.begin(), indexed.end());
  EXPECT_EQ(indexed, (std::vector<std::string>{library.file("2020/held.jpg"), moved}));
}

// The organising fails after a file went to its date folder: the check says that the library
// changed, and the index names the file at its new place.
TEST(TargetCheckTest, AFailureAfterOrganisingSaysWhatMovedAndTheIndexFollows) {
  Library library;
  library.write("_unknown/IMG-20210304-WA0001.jpg", "one");
  library.write("_unknown/IMG-20210305-WA0001.jpg", "two");
  MediaScanner().hashExistingTarget(library.root, library.cache, nullptr);
  test::FaultEnv env;
  // The first file's rename goes through; the flush of its new folder fails.
  env.failOn(test::FaultEnv::Operation::syncDirectory, "2021-03-04", EIO);
  ScriptedContext context;
  std::string failure;
  try {
    targetDuplicateJob(env, library.root, library.cache, context, 1);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  EXPECT_NE(failure.find("Injected syncDirectory failure"), std::string::npos) << failure;
  EXPECT_NE(failure.find("(1 file was moved to its date folder before the check failed)"),
            std::string::npos)
      << failure;
  const std::string moved = library.file("2021/2021-03/2021-03-04/IMG-20210304-WA0001.jpg");
  EXPECT_EQ(readFile(moved), "one");
  std::vector<std::string> indexed = cachedPaths(library.cache);
  std::sort(indexed.begin(), indexed.end());
  EXPECT_EQ(indexed,
            (std::vector<std::string>{moved, library.file("_unknown/IMG-20210305-WA0001.jpg")}));
  EXPECT_FALSE(std::filesystem::exists(library.cache + ".journal"));
}

TEST(TargetCheckTest, WorkerFailureBecomesStateErrorWithItsText) {
  Library library;
  std::filesystem::create_directory_symlink(library.dir.file("loop"), library.dir.file("loop"));
  const std::string target = library.dir.file("loop/target");
  MediaScanner scanner;
  for (int kind = 0; kind < 2; ++kind) {
    try {
      if (kind == 0) {
        scanner.hashExistingTarget(target, library.cache, nullptr);
      } else {
        scanner.scanTargetDuplicates(target, library.cache, nullptr);
      }
      ADD_FAILURE() << "no error raised";
    } catch (const StateError& error) {
      const std::string text = error.what();
      EXPECT_EQ(text.rfind("Bad state: FileSystemException: ", 0), 0u) << text;
      EXPECT_NE(text.find("path = '" + target), std::string::npos) << text;
      EXPECT_NE(text.find("\nwhile "), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace velmarq
