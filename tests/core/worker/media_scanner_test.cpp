#include "velmarq/worker/media_scanner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fault_env.h"
#include "support/media_fixtures.h"
#include "support/media_scanner_peer.h"
#include "support/temp_dir.h"
#include "support/worker_test_support.h"
#include "velmarq/base/errors.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/media/content_hash.h"
#include "velmarq/worker/duplicate_grouping.h"
#include "velmarq/worker/source_scan.h"

namespace velmarq {
namespace {

using test::FaultEnv;
using test::pathsOf;
using test::ProgressRecorder;
using test::reportsOfPhase;
using test::ScriptedContext;
using test::TempDir;
using test::WorkerLatch;
using test::writeFile;

// The reader counts the scans of these tests run with: one reader, which runs the work on the
// scan's own thread, and many, which run ahead of it. A test never leaves the count to the disk.
constexpr size_t kReaderCounts[] = {1, 8};

// Writes `count` files with distinct content into `folder` and answers their paths.
std::vector<std::string> writeDistinctFiles(const std::string& folder, int count,
                                            const std::string& prefix = "f") {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    paths.push_back(folder + "/" + prefix + std::to_string(i) + ".jpg");
    writeFile(paths.back(), prefix + " content " + std::to_string(i));
  }
  return paths;
}

// A scanner that runs with the reader count of the instance.
class MediaScannerReadersTest : public ::testing::TestWithParam<size_t> {
 protected:
  MediaScannerReadersTest() { scanner.setReaderThreads(readers); }

  // Scans `sources` through `env`, with the reader count of the instance.
  ScanResult scanThrough(Env& env, const std::vector<PhotoSource>& sources) const {
    MediaScanner onEnv(env);
    onEnv.setReaderThreads(readers);
    return onEnv.scan(sources, nullptr);
  }

  const size_t readers = GetParam();
  MediaScanner scanner;
};

INSTANTIATE_TEST_SUITE_P(MediaScanner, MediaScannerReadersTest, ::testing::ValuesIn(kReaderCounts),
                         test::ReaderCountName());

// The same with many readers, or with the count chosen by what the readers deliver.
class MediaScannerParallelTest : public MediaScannerReadersTest {};

INSTANTIATE_TEST_SUITE_P(MediaScanner, MediaScannerParallelTest, ::testing::Values(0, 2, 8),
                         test::ReaderCountName());

TEST(MediaScannerTest, NoSourcesGivesOneReportAndAnEmptyResult) {
  MediaScanner scanner;
  ProgressRecorder recorder;
  const ScanResult result = scanner.scan({}, recorder.callback());
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0],
            (OperationProgress{"Discovering source files", 0, std::nullopt, std::nullopt}));
  EXPECT_EQ(result, ScanResult{});
}

TEST_P(MediaScannerReadersTest, DiscoveryCountsAcrossSourcesAndHashingReportsEveryFile) {
  TempDir dir;
  writeDistinctFiles(dir.file("one"), 20, "a");
  writeDistinctFiles(dir.file("two"), 10, "b");
  ProgressRecorder recorder;
  const ScanResult result = scanner.scan(
      {PhotoSource{dir.file("one")}, PhotoSource{dir.file("two")}}, recorder.callback());

  const auto discovery = reportsOfPhase(recorder.reports, "Discovering source files");
  ASSERT_EQ(discovery.size(), 3u);
  EXPECT_EQ(discovery[0].processed, 0);
  EXPECT_EQ(discovery[1].processed, 1);
  EXPECT_EQ(discovery[2].processed, 25);
  EXPECT_EQ(discovery[1].currentPath->rfind(dir.file("one/"), 0), 0u);
  EXPECT_EQ(discovery[2].currentPath->rfind(dir.file("two/"), 0), 0u);
  for (const auto& report : discovery)
    EXPECT_EQ(report.total, std::nullopt);

  const auto hashing = reportsOfPhase(recorder.reports, "Hashing source files");
  ASSERT_EQ(hashing.size(), 30u);
  for (size_t i = 0; i < hashing.size(); ++i) {
    EXPECT_EQ(hashing[i].processed, static_cast<int64_t>(i + 1));
    EXPECT_EQ(hashing[i].total, 30);
    EXPECT_EQ(hashing[i].currentPath, result.files[i].path);
  }
  // Discovery reports all come before the first hashing report.
  EXPECT_EQ(recorder.reports.size(), 33u);
  EXPECT_EQ(recorder.reports[3].phase, "Hashing source files");

  ASSERT_EQ(result.files.size(), 30u);
  for (size_t i = 0; i < result.files.size(); ++i) {
    const MediaFile& file = result.files[i];
    EXPECT_EQ(file.sourcePath, i < 20 ? dir.file("one") : dir.file("two")) << file.path;
    EXPECT_EQ(file.sha256, sha256Path(defaultEnv(), file.path));
    EXPECT_EQ(file.sizeBytes, static_cast<int64_t>(std::filesystem::file_size(file.path)));
  }
  EXPECT_TRUE(result.errors.empty());
  EXPECT_FALSE(result.wasStopped);
  EXPECT_EQ(result.organizedTargetFiles, 0);
}

TEST_P(MediaScannerReadersTest, SixtyFilesReportOneTwentyFiveAndFiftyDuringDiscovery) {
  TempDir dir;
  writeDistinctFiles(dir.path(), 60);
  ScriptedContext context;
  const ScanResult result =
      scanSynchronously(defaultEnv(), {PhotoSource{dir.path()}}, context, readers);
  std::vector<int64_t> discovered;
  for (const auto& report : reportsOfPhase(context.reports, "Discovering source files")) {
    discovered.push_back(report.processed);
  }
  EXPECT_EQ(discovered, (std::vector<int64_t>{0, 1, 25, 50}));
  const auto hashing = reportsOfPhase(context.reports, "Hashing source files");
  ASSERT_EQ(hashing.size(), 60u);
  EXPECT_EQ(hashing.front().processed, 1);
  EXPECT_EQ(hashing.back().processed, 60);
  EXPECT_EQ(hashing.back().total, 60);
  EXPECT_EQ(result.files.size(), 60u);
}

TEST(MediaScannerTest, MissingSourceAndSourceThatIsAFileAreReportedAndOthersScanned) {
  TempDir dir;
  writeDistinctFiles(dir.file("present"), 2);
  writeFile(dir.file("plain.jpg"), "x");
  MediaScanner scanner;
  const ScanResult result =
      scanner.scan({PhotoSource{dir.file("missing")}, PhotoSource{dir.file("present")},
                    PhotoSource{dir.file("plain.jpg")}},
                   nullptr);
  EXPECT_EQ(result.errors,
            (std::vector<std::string>{"Folder does not exist: " + dir.file("missing"),
                                      "Folder does not exist: " + dir.file("plain.jpg")}));
  EXPECT_EQ(result.files.size(), 2u);
}

TEST(MediaScannerTest, SourceLinkedToAFolderIsScanned) {
  TempDir dir;
  writeDistinctFiles(dir.file("real"), 1);
  std::filesystem::create_directory_symlink(dir.file("real"), dir.file("link"));
  MediaScanner scanner;
  const ScanResult result = scanner.scan({PhotoSource{dir.file("link")}}, nullptr);
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].path, dir.file("link/f0.jpg"));
}

// A source inside another one, or one folder under two spellings, reaches the same files twice:
// each file is scanned once, under the first source in priority order that reaches it. Two hard
// links to one file are two files.
TEST_P(MediaScannerReadersTest, FileReachedThroughTwoSourcesIsScannedOnceForTheFirst) {
  TempDir dir;
  writeFile(dir.file("P/a.jpg"), "a");
  writeFile(dir.file("P/inner/b.jpg"), "b");
  writeFile(dir.file("P/inner/deep/c.jpg"), "c");
  writeFile(dir.file("Q/d.jpg"), "d");
  ASSERT_EQ(::link(dir.file("P/a.jpg").c_str(), dir.file("P/inner/hard-link.jpg").c_str()), 0);
  std::filesystem::create_directory_symlink(dir.file("P/inner"), dir.file("Q/linked"));
  const std::string outer = dir.file("P");
  const std::string inner = dir.file("P/inner");
  const std::string otherSpelling = dir.file("Q/../P/./inner/");
  const std::string linked = dir.file("Q/linked");

  using Scanned = std::vector<std::pair<std::string, std::string>>;  // path, source
  struct Case {
    std::vector<std::string> sources;
    Scanned expected;  // in scan order
  };
  const Case cases[] = {
      {{outer, inner},
       {{dir.file("P/a.jpg"), outer},
        {dir.file("P/inner/b.jpg"), outer},
        {dir.file("P/inner/hard-link.jpg"), outer},
        {dir.file("P/inner/deep/c.jpg"), outer}}},
      {{inner, outer},
       {{inner + "/b.jpg", inner},
        {inner + "/hard-link.jpg", inner},
        {inner + "/deep/c.jpg", inner},
        {dir.file("P/a.jpg"), outer}}},
      {{otherSpelling, outer, inner},
       {{otherSpelling + "b.jpg", otherSpelling},
        {otherSpelling + "hard-link.jpg", otherSpelling},
        {otherSpelling + "deep/c.jpg", otherSpelling},
        {dir.file("P/a.jpg"), outer}}},
      {{linked, dir.file("Q"), inner},
       {{linked + "/b.jpg", linked},
        {linked + "/hard-link.jpg", linked},
        {linked + "/deep/c.jpg", linked},
        {dir.file("Q/d.jpg"), dir.file("Q")}}},
      {{outer, outer},
       {{dir.file("P/a.jpg"), outer},
        {dir.file("P/inner/b.jpg"), outer},
        {dir.file("P/inner/hard-link.jpg"), outer},
        {dir.file("P/inner/deep/c.jpg"), outer}}},
  };
  for (const Case& c : cases) {
    std::vector<PhotoSource> sources;
    for (const std::string& path : c.sources)
      sources.push_back(PhotoSource{path});
    ScriptedContext context;
    const ScanResult result = scanSynchronously(defaultEnv(), sources, context, readers);
    Scanned scanned;
    for (const MediaFile& file : result.files)
      scanned.emplace_back(file.path, file.sourcePath);
    // The walk lists a folder's entries in the system's order: compare as sets, and check that
    // the files of a source come before those of the sources after it.
    Scanned sortedScanned = scanned;
    Scanned sortedExpected = c.expected;
    std::sort(sortedScanned.begin(), sortedScanned.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(sortedScanned, sortedExpected) << c.sources[0];
    const auto priority = [&](const std::string& source) {
      return std::find(c.sources.begin(), c.sources.end(), source) - c.sources.begin();
    };
    EXPECT_TRUE(std::is_sorted(scanned.begin(), scanned.end(), [&](const auto& a, const auto& b) {
      return priority(a.second) < priority(b.second);
    })) << c.sources[0];
    EXPECT_EQ(reportsOfPhase(context.reports, "Hashing source files").size(), c.expected.size())
        << c.sources[0];
    EXPECT_TRUE(result.errors.empty()) << c.sources[0];
    // Where both hard links are scanned, they hold equal content: a group of two files.
    const size_t links = std::count_if(c.expected.begin(), c.expected.end(), [](const auto& file) {
      return file.first.ends_with("/a.jpg") || file.first.ends_with("/hard-link.jpg");
    });
    ASSERT_EQ(result.duplicateGroups.size(), links == 2 ? 1u : 0u) << c.sources[0];
    if (links == 2) {
      EXPECT_EQ(result.duplicateGroups[0].files.size(), 2u) << c.sources[0];
    }
  }
}

// The file vanishes between its discovery and its reading, whenever a reader comes to it: the
// environment removes it right before it is opened.
TEST_P(MediaScannerReadersTest, FileDeletedBeforeItsTurnIsAnErrorAndTheScanGoesOn) {
  TempDir dir;
  const std::vector<std::string> written = writeDistinctFiles(dir.path(), 3);
  const std::string& deleted = written[1];
  FaultEnv env;
  env.beforeEach(FaultEnv::Operation::openForReading, [&](const std::string& path) {
    if (path == deleted)
      std::filesystem::remove(path);
  });
  ScriptedContext context;
  const ScanResult result = scanSynchronously(env, {PhotoSource{dir.path()}}, context, readers);
  ASSERT_EQ(result.errors.size(), 1u);
  const std::string& error = result.errors[0];
  EXPECT_EQ(error, deleted + ": Cannot open file");
  ASSERT_EQ(result.files.size(), 2u);
  const std::vector<std::string> scanned = pathsOf(result.files);
  EXPECT_EQ(std::count(scanned.begin(), scanned.end(), deleted), 0);
  EXPECT_EQ(reportsOfPhase(context.reports, "Hashing source files").size(), 3u);
}

// A folder that cannot be listed, below a source or a source itself, is skipped but named in the
// errors beside the files that cannot be read, unless it merely vanished: the user must not
// believe that a source was looked at whole when part of it was not.
TEST_P(MediaScannerReadersTest, FolderThatCannotBeListedIsAnErrorUnlessItVanished) {
  struct Case {
    int errorNumber;
    bool reported;
  };
  const Case cases[] = {{EACCES, true},  {EPERM, true},    {EIO, true},
                        {ENOENT, false}, {ENOTDIR, false}, {ELOOP, false}};
  TempDir dir;
  const std::string source = dir.file("S");
  const std::string lockedSource = dir.file("locked-source");
  writeFile(source + "/a.jpg", "a");
  writeFile(source + "/unreadable.jpg", "u");
  writeFile(source + "/locked-sub/b.jpg", "b");
  writeFile(source + "/locked-sub/deeper/c.jpg", "c");
  writeFile(lockedSource + "/d.jpg", "d");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errorNumber);
    FaultEnv env;
    env.failOn(FaultEnv::Operation::listDirectory, "/locked-", c.errorNumber);
    env.failOn(FaultEnv::Operation::openForReading, "/unreadable.jpg", EACCES);
    const ScanResult result = scanThrough(env, {PhotoSource{source}, PhotoSource{lockedSource}});
    EXPECT_EQ(pathsOf(result.files), std::vector<std::string>{source + "/a.jpg"});
    std::vector<std::string> expected;
    if (c.reported) {
      expected.push_back(source + "/locked-sub: Injected listDirectory failure");
      expected.push_back(lockedSource + ": Injected listDirectory failure");
    }
    expected.push_back(source + "/unreadable.jpg: Injected openForReading failure");
    EXPECT_EQ(result.errors, expected);
  }
}

TEST_P(MediaScannerReadersTest, GroupsAreOrderedByReclaimableBytesWithMembersInScanOrder) {
  TempDir dir;
  const std::string small(10, 's');
  const std::string large(40, 'l');
  writeFile(dir.file("s1.jpg"), small);
  writeFile(dir.file("sub/s2.jpg"), small);
  writeFile(dir.file("sub/deeper/s3.png"), small);
  writeFile(dir.file("l1.mov"), large);
  writeFile(dir.file("sub/l2.mp4"), large);
  writeFile(dir.file("unique.jpg"), "unique");
  const ScanResult result = scanner.scan({PhotoSource{dir.path()}}, nullptr);
  ASSERT_EQ(result.files.size(), 6u);
  ASSERT_EQ(result.duplicateGroups.size(), 2u);
  EXPECT_EQ(result.duplicateGroups[0].reclaimableBytes(), 40);
  EXPECT_EQ(result.duplicateGroups[1].reclaimableBytes(), 20);
  EXPECT_EQ(result.reclaimableBytes(), 60);
  // Members stand in the order of the scan's files.
  for (const DuplicateGroup& group : result.duplicateGroups) {
    std::vector<MediaFile> expected;
    for (const MediaFile& file : result.files) {
      if (file.sha256 == group.files[0].sha256)
        expected.push_back(file);
    }
    EXPECT_EQ(group.files, expected);
  }
  EXPECT_EQ(result.duplicateGroups[1].files.size(), 3u);
}

TEST(MediaScannerGroupingTest, GroupingTable) {
  auto file = [](std::string path, std::string hash, int64_t size) {
    return MediaFile{std::move(path), "/s", size, std::move(hash), std::nullopt};
  };
  struct Case {
    const char* name;
    std::vector<MediaFile> files;
    std::vector<std::vector<std::string>> groups;  // paths per group, in order
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"all unique", {file("/a", "1", 5), file("/b", "2", 5)}, {}},
      {"larger reclaim first",
       {file("/a", "1", 10), file("/b", "2", 40), file("/c", "1", 10), file("/d", "2", 40),
        file("/e", "1", 10)},
       {{"/b", "/d"}, {"/a", "/c", "/e"}}},
      {"equal reclaim keeps first appearance",
       {file("/a", "1", 10), file("/b", "2", 10), file("/c", "2", 10), file("/d", "1", 10)},
       {{"/a", "/d"}, {"/b", "/c"}}},
      {"only the first file's size counts",
       {file("/a", "1", 1), file("/b", "1", 100), file("/c", "2", 50), file("/d", "2", 1)},
       {{"/c", "/d"}, {"/a", "/b"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::string>> groups;
    for (const DuplicateGroup& group : groupDuplicates(c.files)) {
      groups.push_back(pathsOf(group.files));
    }
    EXPECT_EQ(groups, c.groups) << c.name;
  }
}

TEST(MediaScannerGroupingTest, ContentGroupsKeepFirstAppearanceAndSingleFiles) {
  const auto file = [](std::string path, std::string hash) {
    return MediaFile{std::move(path), "/s", 1, std::move(hash), std::nullopt};
  };
  const std::vector<MediaFile> files = {file("/a", "1"), file("/b", "2"), file("/c", "1"),
                                        file("/d", "3"), file("/e", "2"), file("/f", "1")};
  const ContentGroups groups = groupByContent(files);
  std::vector<std::vector<std::string>> paths;
  for (size_t group = 0; group < groups.count(); ++group) {
    std::vector<std::string>& members = paths.emplace_back();
    for (size_t i = groups.starts[group]; i < groups.starts[group + 1]; ++i)
      members.push_back(groups.files[i]->path);
  }
  EXPECT_EQ(paths,
            (std::vector<std::vector<std::string>>{{"/a", "/c", "/f"}, {"/b", "/e"}, {"/d"}}));
  EXPECT_EQ(groupByContent({}).count(), 0u);
}

TEST_P(MediaScannerReadersTest, StopAfterTheFifthFileKeepsExactlyFiveFiles) {
  TempDir dir;
  writeDistinctFiles(dir.path(), 10);
  ScriptedContext context;
  context.controlWordAtCheckpoint = 5;
  const ScanResult result =
      scanSynchronously(defaultEnv(), {PhotoSource{dir.path()}}, context, readers);
  EXPECT_TRUE(result.wasStopped);
  ASSERT_EQ(result.files.size(), 5u);
  const auto hashing = reportsOfPhase(context.reports, "Hashing source files");
  ASSERT_EQ(hashing.size(), 5u);
  EXPECT_EQ(context.reports.back(),
            (OperationProgress{"Scan stopped", 5, 10, hashing.back().currentPath}));
  EXPECT_EQ(result.files.back().path, hashing.back().currentPath);
}

TEST_P(MediaScannerReadersTest, StopDuringHashingEndsAfterTheFileInHand) {
  TempDir dir;
  writeDistinctFiles(dir.path(), 10);
  WorkerLatch latch("Hashing source files", 5);
  MediaScannerTestPeer::setWorkerProgressHook(scanner, latch.hook());
  ProgressRecorder recorder;
  const ScanResult result =
      scanner.scan({PhotoSource{dir.path()}}, [&](const OperationProgress& report) {
        recorder.reports.push_back(report);
        if (report.phase == "Hashing source files" && report.processed == 5) {
          scanner.stopCurrentScan();
          scanner.stopCurrentScan();  // a second stop changes nothing more
          latch.release();
        }
      });
  EXPECT_TRUE(result.wasStopped);
  ASSERT_EQ(result.files.size(), 5u);
  EXPECT_EQ(recorder.reports.back(),
            (OperationProgress{"Scan stopped", 5, 10, result.files.back().path}));
  EXPECT_EQ(reportsOfPhase(recorder.reports, "Hashing source files").size(), 5u);
}

TEST_P(MediaScannerParallelTest, StopDuringAParallelScanKeepsExactlyTheFilesReportedBeforeIt) {
  TempDir dir;
  writeDistinctFiles(dir.path(), 300);
  // The worker waits after its 40th report until the caller has seen it and pressed stop; the
  // reader threads meanwhile hash the files after it.
  WorkerLatch latch("Hashing source files", 40);
  MediaScannerTestPeer::setWorkerProgressHook(scanner, latch.hook());
  ProgressRecorder recorder;
  const ScanResult result =
      scanner.scan({PhotoSource{dir.path()}}, [&](const OperationProgress& report) {
        recorder.reports.push_back(report);
        if (latch.isHeldAt(report)) {
          scanner.stopCurrentScan();
          latch.release();
        }
      });
  EXPECT_TRUE(result.wasStopped);
  const auto hashing = reportsOfPhase(recorder.reports, "Hashing source files");
  ASSERT_EQ(hashing.size(), 40u);
  std::vector<std::string> reportedPaths;
  for (const OperationProgress& report : hashing)
    reportedPaths.push_back(*report.currentPath);
  EXPECT_EQ(pathsOf(result.files), reportedPaths);
  EXPECT_EQ(recorder.reports.back(),
            (OperationProgress{"Scan stopped", static_cast<int64_t>(result.files.size()), 300,
                               reportedPaths.back()}));
}

TEST(MediaScannerTest, ParallelScanGivesTheReportsAndResultOfAScanOnOneThread) {
  TempDir dir;
  writeDistinctFiles(dir.file("a"), 70, "a");
  writeDistinctFiles(dir.file("b"), 30, "a");  // the same contents again: 30 groups
  writeFile(dir.file("a/IMG-20210304-WA0001.jpg"), "dated by name");
  FaultEnv env;
  env.failOn(FaultEnv::Operation::openForReading, "/a17.jpg", EACCES);
  const std::vector<PhotoSource> sources{PhotoSource{dir.file("a")}, PhotoSource{dir.file("b")}};

  auto scanWith = [&](size_t threads, std::vector<OperationProgress>& reports) {
    MediaScanner scanner(env);
    scanner.setReaderThreads(threads);
    return scanner.scan(sources,
                        [&](const OperationProgress& report) { reports.push_back(report); });
  };
  std::vector<OperationProgress> oneThreadReports;
  const ScanResult oneThread = scanWith(1, oneThreadReports);
  ASSERT_EQ(oneThread.files.size(), 99u);  // 101 files, a17.jpg of each source cannot be read
  ASSERT_EQ(oneThread.errors.size(), 2u);  // a17.jpg in each source
  ASSERT_EQ(oneThread.duplicateGroups.size(), 29u);
  for (const size_t threads : {0u, 2u, 8u}) {  // 0: chosen by what the readers deliver
    SCOPED_TRACE(threads);
    std::vector<OperationProgress> reports;
    EXPECT_EQ(scanWith(threads, reports), oneThread);
    EXPECT_EQ(reports, oneThreadReports);
  }
}

// A target check whose index holds part of the files: the others are hashed on the reader
// threads while the check takes over the paths and hashes of the files it has passed. Reports,
// results and the new index must be those of a check on one thread.
TEST(MediaScannerTest, ParallelTargetCheckGivesTheReportsResultAndIndexOfACheckOnOneThread) {
  TempDir dir;
  const std::string target = dir.file("T");
  // More files than the reader threads hold in hand at once.
  writeDistinctFiles(target + "/2021", 200, "a");
  writeDistinctFiles(target + "/2022", 120, "a");  // equal contents again
  writeFile(target + "/duplicates/x.jpg", "not indexed");
  const std::string indexed = dir.file("indexed.json");
  MediaScanner(defaultEnv()).hashExistingTarget(target, indexed, nullptr);
  // Half of the files change after indexing and one appears; their hashes must be read again.
  for (int i = 0; i < 200; i += 2)
    writeFile(target + "/2021/a" + std::to_string(i) + ".jpg", "changed " + std::to_string(i));
  writeFile(target + "/new.jpg", "new");
  FaultEnv env;
  env.failOn(FaultEnv::Operation::openForReading, "/2021/a18.jpg", EACCES);
  // A file whose status cannot be taken while the files are examined side by side.
  env.failOn(FaultEnv::Operation::status, "/2022/a7.jpg", EIO);

  struct Outcome {
    std::vector<OperationProgress> reports;
    std::vector<std::pair<std::string, std::string>> hashes;
    ScanResult duplicates;
    CachedTargetFiles index;
  };
  auto checkWith = [&](size_t threads) {
    Outcome outcome;
    const std::string cachePath = dir.file("index" + std::to_string(threads) + ".json");
    std::filesystem::copy_file(indexed, cachePath);
    MediaScanner scanner(env);
    scanner.setReaderThreads(threads);
    outcome.hashes = scanner.hashExistingTarget(
        target, cachePath,
        [&](const OperationProgress& report) { outcome.reports.push_back(report); });
    outcome.index = readTargetCache(defaultEnv(), cachePath)->files;
    std::filesystem::copy_file(indexed, cachePath,
                               std::filesystem::copy_options::overwrite_existing);
    outcome.duplicates = scanner.scanTargetDuplicates(
        target, cachePath,
        [&](const OperationProgress& report) { outcome.reports.push_back(report); });
    return outcome;
  };
  const Outcome oneThread = checkWith(1);
  // 321 files: a18.jpg cannot be read, a7.jpg of 2022 has no status and is hashed anew.
  ASSERT_EQ(oneThread.index.size(), 320u);
  ASSERT_EQ(oneThread.duplicates.files.size(), 320u);
  ASSERT_EQ(oneThread.hashes.size(), 260u);
  const CachedTargetFile* unexamined = oneThread.index.find(target + "/2022/a7.jpg");
  ASSERT_NE(unexamined, nullptr);
  EXPECT_EQ(unexamined->sizeBytes, -1);
  for (const size_t threads : {0u, 2u, 8u}) {  // 0: chosen by what the readers deliver
    SCOPED_TRACE(threads);
    const Outcome parallel = checkWith(threads);
    EXPECT_EQ(parallel.reports, oneThread.reports);
    EXPECT_EQ(parallel.hashes, oneThread.hashes);
    EXPECT_EQ(parallel.duplicates, oneThread.duplicates);
    EXPECT_EQ(parallel.index, oneThread.index);
  }
}

TEST_P(MediaScannerReadersTest, StopBeforeTheScanStartedChangesNothing) {
  TempDir dir;
  writeDistinctFiles(dir.path(), 4);
  scanner.stopCurrentScan();
  const ScanResult result = scanner.scan({PhotoSource{dir.path()}}, nullptr);
  EXPECT_FALSE(result.wasStopped);
  EXPECT_EQ(result.files.size(), 4u);
}

TEST_P(MediaScannerReadersTest, CancelOfATargetCheckDoesNotReachTheSourceScan) {
  TempDir dir;
  writeDistinctFiles(dir.path(), 4);
  WorkerLatch latch("Hashing source files", 2);
  MediaScannerTestPeer::setWorkerProgressHook(scanner, latch.hook());
  const ScanResult result =
      scanner.scan({PhotoSource{dir.path()}}, [&](const OperationProgress& report) {
        if (report.phase == "Hashing source files" && report.processed == 2) {
          scanner.cancelTargetCheck();
          latch.release();
        }
      });
  EXPECT_FALSE(result.wasStopped);
  EXPECT_EQ(result.files.size(), 4u);
}

TEST(MediaScannerTest, SourceWhoseExistenceCannotBeTestedFailsTheScan) {
  TempDir dir;
  std::filesystem::create_directory_symlink(dir.file("loop"), dir.file("loop"));
  const std::string source = dir.file("loop/photos");
  MediaScanner scanner;
  try {
    scanner.scan({PhotoSource{source}}, nullptr);
    FAIL() << "no error raised";
  } catch (const StateError& error) {
    const std::string text = error.what();
    EXPECT_EQ(text.rfind("Bad state: FileSystemException: Exists failed, path = '" + source +
                             "' (OS Error: ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\nwhile checking the source folder " + source), std::string::npos) << text;
  }
}

// A small file is dated from the bytes read for its hash, a file larger than the hash buffer
// from the file itself: either way every format gives its date, on one reader or on several.
TEST_P(MediaScannerReadersTest, CaptureDatesOfSmallAndLargeFilesOfEachFormat) {
  TempDir dir;
  const std::string source = dir.file("S");
  const std::string padding(2 << 20, 'x');  // larger than the hash buffer of 1 MiB
  test::writeJpegWithDate(source + "/small.jpg", "2021:07:14 09:30:05");
  test::writeJpegWithDate(source + "/large.jpg", "2020:01:02 03:04:05");
  writeFile(source + "/large.jpg", test::readFile(source + "/large.jpg") + padding);
  writeFile(source + "/small.heic",
            test::heifWithExif({{"Exif.Photo.DateTimeOriginal", "2019:05:06 07:08:09"}}));
  writeFile(source + "/small.mp4", test::mp4WithCreationTime(test::kSeconds1904To2024));
  writeFile(source + "/large.mov",
            test::mp4WithCreationTime(test::kSeconds1904To2024 + 60) + test::box("free", padding));
  writeFile(source + "/IMG-20210304-WA0001.jpg", "no exif here");
  const ScanResult result = scanner.scan({PhotoSource{source}}, nullptr);
  ASSERT_EQ(result.files.size(), 6u);
  std::map<std::string, std::optional<DateTime>> dates;
  for (const MediaFile& file : result.files)
    dates[file.path.substr(source.size() + 1)] = file.captureDate;
  EXPECT_EQ(dates["small.jpg"], DateTime::local(2021, 7, 14, 9, 30, 5));
  EXPECT_EQ(dates["large.jpg"], DateTime::local(2020, 1, 2, 3, 4, 5));
  EXPECT_EQ(dates["small.heic"], DateTime::local(2019, 5, 6, 7, 8, 9));
  EXPECT_EQ(dates["small.mp4"], DateTime::utc(2024, 1, 1));
  EXPECT_EQ(dates["large.mov"], DateTime::utc(2024, 1, 1, 0, 1, 0));
  // A date from the file name is a local time.
  EXPECT_EQ(dates["IMG-20210304-WA0001.jpg"], DateTime::local(2021, 3, 4));
}

}  // namespace
}  // namespace velmarq
