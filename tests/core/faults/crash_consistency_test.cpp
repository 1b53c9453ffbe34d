// A run killed, or cut off by a power cut, at any call of the environment, then run again, ends
// where an uninterrupted run ends: every content is there, nothing of the interrupted run is left
// behind, nothing is misfiled and the index is the same. Each way of stopping a run is tried on
// a file system like the developer's and on one that, like FAT and exFAT, has neither no-replace
// renames nor hard links nor permission bits.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fault_env.h"
#include "support/library_runs.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "support/worker_test_support.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/library/target_check.h"
#include "velmarq/library/target_journal.h"
#include "velmarq/media/content_hash.h"
#include "velmarq/move/target_run.h"
#include "velmarq/plan/library_names.h"

namespace velmarq {
namespace {

namespace fs = std::filesystem;
using test::FaultEnv;
using test::PowerCutSurvival;
using test::readFile;
using test::TempDir;

// Files below `root` by relative path, with their content.
using Tree = std::map<std::string, std::string>;

// A source folder, a target library with a file and an index, and the cache folder, made anew
// for every run with fixed file times, so that two runs can be compared entry by entry.
struct Fixture {
  TempDir dir;
  std::string sources = dir.file("S");
  std::string target = dir.file("T");
  std::string cache = dir.file("cache/index.json");

  void write(const std::string& path, const std::string& content) {
    test::writeFile(path, content);
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
};

Tree treeBelow(const std::string& root) {
  return test::filesBelow(root);
}

// The index entries by path relative to the target, with "size mtime hash" as text.
std::map<std::string, std::string> indexOf(const std::string& cachePath,
                                           const std::string& target) {
  std::map<std::string, std::string> entries;
  const std::optional<TargetCache> cache = readTargetCache(defaultEnv(), cachePath);
  if (cache) {
    for (const auto& [path, file] : cache->files.entries()) {
      entries[fs::relative(path, target).string()] = std::to_string(file.sizeBytes) + " " +
                                                     std::to_string(file.modifiedMilliseconds) +
                                                     " " + file.sha256;
    }
  }
  return entries;
}

bool isInDuplicates(const std::string& relativePath) {
  return relativePath.starts_with(std::string(kDuplicatesFolder) + "/");
}

// What an uninterrupted run left, to compare with.
struct Outcome {
  Tree target;
  Tree outsideDuplicates;
  std::set<std::string> contents;
  std::map<std::string, std::string> index;
};

Outcome outcomeOf(const Fixture& fixture) {
  Outcome outcome;
  outcome.target = treeBelow(fixture.target);
  for (const auto& [path, content] : outcome.target) {
    outcome.contents.insert(content);
    if (!isInDuplicates(path))
      outcome.outsideDuplicates[path] = content;
  }
  outcome.index = indexOf(fixture.cache, fixture.target);
  return outcome;
}

// How a run is stopped, and on what kind of file system it runs.
struct Interruption {
  const char* name;
  bool powerCut;  // false: the process is killed
  PowerCutSurvival survival;
  FaultEnv::FileSystem fileSystem;
  // Instead of a stop: the n-th write of the journal runs out of space part-way, once, and the
  // run goes on as far as it can.
  bool journalWriteCutShort = false;
};

void PrintTo(const Interruption& interruption, std::ostream* out) {
  *out << interruption.name;
}

// A run to interrupt, and the clean run that follows it.
struct Scenario {
  std::function<void(Fixture&)> prepare;
  std::function<void(Env&, Fixture&)> interrupted;
  std::function<void(Env&, Fixture&)> rerun;
};

// The journal writes seen so far, and whether the one to cut short came.
struct JournalCut {
  int64_t writes = 0;
  bool cut = false;
};

// Makes the n-th write of the journal in `env` run out of space part-way. The actions of `env` are
// copied for each call, so the count lives in `state`.
void cutJournalWriteShort(FaultEnv& env, const std::string& journal, int64_t n, JournalCut& state) {
  if (n == 1)
    env.failOnce(FaultEnv::Operation::append, journal, ENOSPC);
  env.beforeEach(FaultEnv::Operation::append, [&env, journal, n, &state](const std::string& path) {
    if (path != journal)
      return;
    ++state.writes;
    if (state.writes + 1 == n)
      env.failOnce(FaultEnv::Operation::append, journal, ENOSPC);
    state.cut = state.cut || state.writes == n;
  });
}

// Runs `operation` in a child process that is stopped right before its n-th call that may change
// files (a stop before a call that only reads leaves what a stop before the next one leaves), or
// whose n-th journal write is cut short. Answers whether the child was stopped that way (false:
// it completed first).
bool stoppedAtCall(const Interruption& interruption, Fixture& fixture,
                   const std::function<void(Env&, Fixture&)>& operation, int64_t n) {
  const pid_t child = ::fork();
  if (child == 0) {
    FaultEnv env;
    env.behaveLike(interruption.fileSystem);
    env.countOnlyChanges();
    JournalCut journalCut;
    if (interruption.journalWriteCutShort)
      cutJournalWriteShort(env, targetJournalPath(fixture.cache), n, journalCut);
    else if (interruption.powerCut)
      env.cutPowerAtCall(n, fixture.dir.path(), interruption.survival);
    else
      env.exitAtCall(n);
    try {
      operation(env, fixture);
    } catch (...) {
      ::_exit(journalCut.cut ? FaultEnv::kExitStatus : 3);
    }
    if (journalCut.cut)
      ::_exit(FaultEnv::kExitStatus);
    // What a completed run did must survive a power cut right after it.
    env.cutPowerNow();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "call " << n;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  EXPECT_TRUE(code == 0 || code == FaultEnv::kExitStatus) << "call " << n << ": exit " << code;
  return code == FaultEnv::kExitStatus;
}

// Checks what a run stopped at call n and run again left against the uninterrupted outcome.
void expectSameOutcome(const Fixture& fixture, const Outcome& expected,
                       const std::set<std::string>& allContents, int64_t n) {
  const Outcome actual = outcomeOf(fixture);
  EXPECT_EQ(actual.outsideDuplicates, expected.outsideDuplicates) << "stopped at call " << n;
  EXPECT_EQ(actual.contents, allContents) << "stopped at call " << n;
  EXPECT_EQ(actual.index, expected.index) << "stopped at call " << n;
  for (const auto& entry : fs::recursive_directory_iterator(fixture.dir.path())) {
    const std::string path = entry.path().string();
    EXPECT_FALSE(path.ends_with(kTemporaryCopySuffix)) << path << ", stopped at call " << n;
    EXPECT_FALSE(path.ends_with(".journal")) << path << ", stopped at call " << n;
    // No photo of the fixtures is empty: an empty file is a placeholder or a lost content.
    if (entry.is_regular_file() && !path.starts_with(fixture.dir.file("cache/"))) {
      EXPECT_NE(entry.file_size(), 0u) << "empty " << path << ", stopped at call " << n;
    }
  }
}

// The index names each file with the content it holds.
void expectIndexTrue(const Fixture& fixture) {
  const std::optional<TargetCache> cache = readTargetCache(defaultEnv(), fixture.cache);
  ASSERT_TRUE(cache.has_value());
  for (const auto& [path, file] : cache->files.entries())
    EXPECT_EQ(sha256Text(readFile(path)), file.sha256) << path;
}

// Stops the scenario's run at every call in turn, runs it again cleanly each time and compares.
void interruptAtEveryCall(const Scenario& scenario, const Interruption& interruption) {
  Outcome expected;
  std::set<std::string> allContents;
  {
    Fixture fixture;
    scenario.prepare(fixture);
    for (const auto& [path, content] : treeBelow(fixture.dir.path()))
      if (!path.starts_with("cache"))
        allContents.insert(content);
    FaultEnv env;
    env.behaveLike(interruption.fileSystem);
    scenario.interrupted(env, fixture);
    scenario.rerun(env, fixture);
    expected = outcomeOf(fixture);
    ASSERT_EQ(expected.contents, allContents);
    expectIndexTrue(fixture);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  int64_t n = 1;
  for (; n < 100000 && std::chrono::steady_clock::now() < deadline; ++n) {
    Fixture fixture;
    scenario.prepare(fixture);
    const bool stopped = stoppedAtCall(interruption, fixture, scenario.interrupted, n);
    FaultEnv env;
    env.behaveLike(interruption.fileSystem);
    scenario.rerun(env, fixture);
    if (!stopped) {
      // The run completed (and with a power cut, the power went right after it): the run after
      // it ends exactly as after an uninterrupted run, "duplicates" included.
      EXPECT_EQ(outcomeOf(fixture).target, expected.target) << "completed at call " << n;
      break;
    }
    expectSameOutcome(fixture, expected, allContents, n);
    if (::testing::Test::HasFailure())
      break;
  }
  EXPECT_GT(n, interruption.journalWriteCutShort ? 3 : 20)
      << "the operation made suspiciously few calls";
  EXPECT_LT(std::chrono::steady_clock::now(), deadline) << "stopped at call " << n;
}

void planAndExecute(Env& env, Fixture& fixture) {
  test::importIntoLibrary(env, fixture.sources, fixture.target, fixture.cache);
}

void prepareSourcesAndIndexedTarget(Fixture& fixture) {
  fixture.write(fixture.sources + "/IMG-20230514-WA0001.jpg", "alpha");
  fixture.write(fixture.sources + "/x/IMG-20230514-WA0003.jpg", "alpha");
  fixture.write(fixture.sources + "/IMG-20230515-WA0002.jpg", "bravo");
  fixture.write(fixture.sources + "/copy.jpg", "delta");
  fixture.write(fixture.target + "/2022/held.jpg", "delta");
  // The index of the target as a complete check wrote it.
  const std::string held = fixture.target + "/2022/held.jpg";
  TargetCache cache;
  cache.files.set(held, CachedTargetFile{5, 1700000000000, sha256Text("delta")});
  writeTargetCache(defaultEnv(), fixture.cache, cache);
}

// The same without an index, or a cache folder: the first run hashes the target.
void prepareSourcesAndTarget(Fixture& fixture) {
  prepareSourcesAndIndexedTarget(fixture);
  fs::remove_all(fs::path(fixture.cache).parent_path());
}

void prepareUnknownFiles(Fixture& fixture) {
  fixture.write(fixture.target + "/_unknown/IMG-20210304-WA0001.jpg", "one");
  fixture.write(fixture.target + "/_unknown/trip/IMG-20210305-WA0002.jpg", "two");
  fixture.write(fixture.target + "/_unknown/undated.jpg", "three");
  // The same photo a second time: its name is taken by equal content, so it goes to "duplicates".
  fixture.write(fixture.target + "/_unknown/x/IMG-20210305-WA0002.jpg", "two");
  fixture.write(fixture.target + "/2021/2021-03/2021-03-04/IMG-20210304-WA0001.jpg", "other");
}

void checkTarget(Env& env, Fixture& fixture) {
  test::checkLibrary(env, fixture.target, fixture.cache);
}

// Undated files that executions filed in "_unknown", indexed there, and a card that holds copies
// of two of them.
void prepareIndexedUnknownFilesAndACard(Fixture& fixture) {
  prepareUnknownFiles(fixture);
  TargetCache cache;
  for (const auto& [path, content] : treeBelow(fixture.target)) {
    cache.files.set(
        fixture.target + "/" + path,
        CachedTargetFile{static_cast<int64_t>(content.size()), 1700000000000, sha256Text(content)});
  }
  writeTargetCache(defaultEnv(), fixture.cache, cache);
  fixture.write(fixture.sources + "/IMG-20210304-WA0001.jpg", "one");
  fixture.write(fixture.sources + "/card/copy.jpg", "two");
}

// The import of the card, then a check that organises what the stopped check left in "_unknown".
void importThenCheck(Env& env, Fixture& fixture) {
  planAndExecute(env, fixture);
  checkTarget(env, fixture);
}

// A check cancelled once "_unknown" is organised, which moves the organised files back.
void checkTargetCancelled(Env& env, Fixture& fixture) {
  const std::unique_ptr<FileLock> lock = lockTargetLibrary(env, fixture.target, fixture.cache);
  test::ScriptedContext context;
  context.controlWordAtCheckpoint = 5;  // one checkpoint per file of "_unknown", then discovery
  const TargetDuplicateResult result =
      targetDuplicateJob(env, fixture.target, fixture.cache, context, 1);
  if (!result.cancelled)
    throw std::runtime_error("the check was not cancelled");
}

const Scenario kPlanAndExecute{prepareSourcesAndIndexedTarget, planAndExecute, planAndExecute};
const Scenario kPlanAndExecuteWithoutIndex{prepareSourcesAndTarget, planAndExecute, planAndExecute};
const Scenario kCheckWithOrganising{prepareUnknownFiles, checkTarget, checkTarget};
// After a cancelled check, whatever instant it was stopped at, a complete check ends where it
// ends after an uninterrupted cancelled check: the roll-back never loses or misfiles a file.
const Scenario kCheckRolledBack{prepareUnknownFiles, checkTargetCancelled, checkTarget};
// Whatever instant stopped a check after (or while) it organised "_unknown", the index still
// knows where the organised files went: the card's copies go below "duplicates".
const Scenario kCheckThenImport{prepareIndexedUnknownFilesAndACard, checkTarget, importThenCheck};

using FileSystem = FaultEnv::FileSystem;
constexpr PowerCutSurvival kStrict = PowerCutSurvival::nothingUnflushed;
constexpr PowerCutSurvival kRemovals = PowerCutSurvival::removalsOnly;

const Interruption kKilled{"Killed", false, kStrict, FileSystem::native};
const Interruption kKilledOnFat{"KilledOnFat", false, kStrict, FileSystem::fatLike};
const Interruption kKilledWithLinksOnly{"KilledWithLinksOnly", false, kStrict,
                                        FileSystem::linksOnly};
const Interruption kPowerCut{"PowerCut", true, kStrict, FileSystem::native};
const Interruption kPowerCutKeepingRemovals{"PowerCutKeepingRemovals", true, kRemovals,
                                            FileSystem::native};
const Interruption kPowerCutOnFat{"PowerCutOnFat", true, kStrict, FileSystem::fatLike};
const Interruption kPowerCutOnFatKeepingRemovals{"PowerCutOnFatKeepingRemovals", true, kRemovals,
                                                 FileSystem::fatLike};
const Interruption kJournalWriteCutShort{"JournalWriteCutShort", false, kStrict, FileSystem::native,
                                         true};
const Interruption kJournalWriteCutShortOnFat{"JournalWriteCutShortOnFat", false, kStrict,
                                              FileSystem::fatLike, true};

std::string nameOf(const ::testing::TestParamInfo<Interruption>& info) {
  return info.param.name;
}

// Each sweep runs the whole operation twice for every call it stops at, and a stop costs a new
// process, so the ways of stopping a run are spread over the scenarios rather than multiplied by
// them: each scenario meets a kill and a power cut, on both kinds of file system, and each step
// that guards against them is caught by some sweep when it is taken out.
class PlanAndExecuteStopped : public ::testing::TestWithParam<Interruption> {};
class PlanAndExecuteWithoutIndexStopped : public ::testing::TestWithParam<Interruption> {};
class TargetCheckWithOrganisingStopped : public ::testing::TestWithParam<Interruption> {};
class TargetCheckRolledBackStopped : public ::testing::TestWithParam<Interruption> {};
class TargetCheckBeforeAnImportStopped : public ::testing::TestWithParam<Interruption> {};

TEST_P(PlanAndExecuteStopped, AtEveryCall) {
  interruptAtEveryCall(kPlanAndExecute, GetParam());
}

TEST_P(PlanAndExecuteWithoutIndexStopped, AtEveryCall) {
  interruptAtEveryCall(kPlanAndExecuteWithoutIndex, GetParam());
}

TEST_P(TargetCheckWithOrganisingStopped, AtEveryCall) {
  interruptAtEveryCall(kCheckWithOrganising, GetParam());
}

TEST_P(TargetCheckRolledBackStopped, AtEveryCall) {
  interruptAtEveryCall(kCheckRolledBack, GetParam());
}

TEST_P(TargetCheckBeforeAnImportStopped, AtEveryCall) {
  interruptAtEveryCall(kCheckThenImport, GetParam());
}

INSTANTIATE_TEST_SUITE_P(CrashConsistency, PlanAndExecuteStopped,
                         ::testing::Values(kKilled, kKilledOnFat, kPowerCut,
                                           kPowerCutKeepingRemovals, kPowerCutOnFat,
                                           kJournalWriteCutShortOnFat),
                         nameOf);
INSTANTIATE_TEST_SUITE_P(CrashConsistency, PlanAndExecuteWithoutIndexStopped,
                         ::testing::Values(kKilledWithLinksOnly, kPowerCutOnFatKeepingRemovals),
                         nameOf);
INSTANTIATE_TEST_SUITE_P(CrashConsistency, TargetCheckWithOrganisingStopped,
                         ::testing::Values(kKilled, kKilledOnFat, kKilledWithLinksOnly, kPowerCut,
                                           kPowerCutKeepingRemovals, kPowerCutOnFatKeepingRemovals),
                         nameOf);
INSTANTIATE_TEST_SUITE_P(CrashConsistency, TargetCheckRolledBackStopped,
                         ::testing::Values(kKilledOnFat, kKilledWithLinksOnly, kPowerCut,
                                           kPowerCutKeepingRemovals, kPowerCutOnFat,
                                           kJournalWriteCutShort),
                         nameOf);

INSTANTIATE_TEST_SUITE_P(CrashConsistency, TargetCheckBeforeAnImportStopped,
                         ::testing::Values(kKilled, kKilledOnFat, kPowerCut,
                                           kPowerCutOnFatKeepingRemovals, kJournalWriteCutShort),
                         nameOf);

}  // namespace
}  // namespace velmarq
