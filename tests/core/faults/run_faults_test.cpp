// Single faults that once ended as a success with work skipped or the index emptied: each must
// end as a failure, or with the fault named, and lose nothing.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fault_env.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "support/worker_test_support.h"
#include "velmarq/base/errors.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/library/target_check.h"
#include "velmarq/library/target_journal.h"
#include "velmarq/library/target_organizer.h"
#include "velmarq/media/content_hash.h"
#include "velmarq/move/target_run.h"
#include "velmarq/worker/media_scanner.h"

namespace velmarq {
namespace {

namespace fs = std::filesystem;
using test::FaultEnv;
using test::readFile;
using test::ScriptedContext;
using test::TempDir;
using test::writeFile;
using Operation = FaultEnv::Operation;

// Paths for one run below a fresh temporary folder; dir is declared first because the other
// members are built from it and members initialise in declaration order.
struct RunFixture {
  TempDir dir;
  std::string sources = dir.file("S");
  std::string target = dir.file("T");
  std::string cache = dir.file("cache/index.json");
};

// The text of what `action` throws; "" when it throws nothing.
std::string failureOf(const std::function<void()>& action) {
  // Only std::exception is caught, so anything else thrown still escapes the helper and fails the
  // test.
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

TEST(RunFaultsTest, FaultTable) {
  struct Case {
    const char* name;
    std::function<void(RunFixture&)> arrange;
    std::function<void(RunFixture&, FaultEnv&)> inject;
    std::function<void(RunFixture&, FaultEnv&)> actAndCheck;
  };
  const Case cases[] = {
      {"EIO on the target root: the check fails and the old index stays",
       [](RunFixture& f) {
         writeFile(f.target + "/a.jpg", "alpha");
         writeFile(f.target + "/b.jpg", "bravo");
         TargetCache old;
         // The old index holds a.jpg only; after the failed listing its bytes must equal what was
         // read before the run, so neither call may rewrite or empty it.
         old.files.set(f.target + "/a.jpg", CachedTargetFile{5, 1, sha256Text("alpha")});
         writeTargetCache(defaultEnv(), f.cache, old);
       },
       [](RunFixture& f, FaultEnv& env) { env.failOn(Operation::listDirectory, f.target, EIO); },
       [](RunFixture& f, FaultEnv& env) {
         const std::string old = readFile(f.cache);
         MediaScanner scanner(env);
         // Both entry points must fail the same way, each one meeting the same untouched cache.
         for (int kind = 0; kind < 2; ++kind) {
           const std::string text = failureOf([&] {
             if (kind == 0)
               scanner.hashExistingTarget(f.target, f.cache, nullptr);
             else
               scanner.scanTargetDuplicates(f.target, f.cache, nullptr);
           });
           // rfind from position 0 can match only at the start, so this checks a prefix: "Bad
           // state: FileSystemException: x" gives 0, while the same text after any other word
           // gives npos.
           EXPECT_EQ(text.rfind("Bad state: FileSystemException: ", 0), 0u) << text;
           EXPECT_NE(text.find("path = '" + f.target + "'"), std::string::npos) << text;
           // 5 is the value of EIO on Linux, the code injected for the root.
           EXPECT_NE(text.find("errno = 5"), std::string::npos) << text;
           EXPECT_EQ(readFile(f.cache), old);
         }
       }},
      {"EIO or EACCES on a source subfolder: the folder is named in the errors",
       [](RunFixture& f) {
         writeFile(f.sources + "/a.jpg", "alpha");
         writeFile(f.sources + "/broken/b.jpg", "bravo");
         writeFile(f.sources + "/locked/c.jpg", "charlie");
       },
       [](RunFixture&, FaultEnv& env) {
         env.failOn(Operation::listDirectory, "/broken", EIO);
         env.failOn(Operation::listDirectory, "/locked", EACCES);
       },
       [](RunFixture& f, FaultEnv& env) {
         // The unreadable subfolders cost the scan only their own files: a.jpg at the top is still
         // found, and each failed folder yields one error instead of ending the scan.
         const ScanResult result = MediaScanner(env).scan({PhotoSource{f.sources}}, nullptr);
         ASSERT_EQ(result.files.size(), 1u);
         EXPECT_EQ(result.files[0].path, f.sources + "/a.jpg");
         // The subfolders are walked in the system's listing order.
         std::vector<std::string> errors = result.errors;
         std::sort(errors.begin(), errors.end());
         EXPECT_EQ(errors, (std::vector<std::string>{
                               f.sources + "/broken: Injected listDirectory failure",
                               f.sources + "/locked: Injected listDirectory failure"}));
       }},
      {"EIO on a target subfolder: named in the errors, its indexed files kept in path order",
       [](RunFixture& f) {
         writeFile(f.target + "/a.jpg", "alpha");
         writeFile(f.target + "/broken/b.jpg", "bravo");
         writeFile(f.target + "/c.jpg", "charlie");
         // Indexed with the real env before any fault, so the cache already holds broken/b.jpg
         // with its hash.
         MediaScanner().hashExistingTarget(f.target, f.cache, nullptr);
       },
       [](RunFixture&, FaultEnv& env) { env.failOn(Operation::listDirectory, "/broken", EIO); },
       [](RunFixture& f, FaultEnv& env) {
         const ScanResult result =
             MediaScanner(env).scanTargetDuplicates(f.target, f.cache, nullptr);
         // Though broken cannot be listed, its file is still reported from the index, between
         // a.jpg and c.jpg, and its hash stays in the cache rather than being dropped.
         EXPECT_EQ(result.errors,
                   std::vector<std::string>{f.target + "/broken: Injected listDirectory failure"});
         std::vector<std::string> paths;
         for (const MediaFile& file : result.files)
           paths.push_back(file.path);
         EXPECT_EQ(paths, (std::vector<std::string>{f.target + "/a.jpg", f.target + "/broken/b.jpg",
                                                    f.target + "/c.jpg"}));
         const TargetCache cache = *readTargetCache(defaultEnv(), f.cache);
         ASSERT_NE(cache.files.find(f.target + "/broken/b.jpg"), nullptr);
         EXPECT_EQ(cache.files.find(f.target + "/broken/b.jpg")->sha256, sha256Text("bravo"));
       }},
      {"a failed roll-back rename: an error naming the file, not a cancel",
       [](RunFixture& f) {
         writeFile(f.target + "/_unknown/IMG-20210304-WA0001.jpg", "dated");
         writeFile(f.target + "/_unknown/IMG-20210305-WA0001.jpg", "dated too");
       },
       [](RunFixture&, FaultEnv& env) {
         env.failOn(Operation::renameNoReplace, "2021-03-04/IMG", EIO);
       },
       [](RunFixture& f, FaultEnv& env) {
         ScriptedContext context;
         context.controlWordAtCheckpoint = 3;  // two organising checkpoints, then discovery
         const std::string stayed = f.target + "/2021/2021-03/2021-03-04/IMG-20210304-WA0001.jpg";
         // Cancelling at the third checkpoint starts the roll-back; the failure is thrown as an
         // error naming the file left in its date folder, while the file dated the fifth is back
         // in _unknown.
         EXPECT_EQ(failureOf([&] { targetDuplicateJob(env, f.target, f.cache, context); }),
                   "Target library check cancelled, but 1 organised file could not be moved "
                   "back into \"_unknown\" and stays at: " +
                       stayed);
         EXPECT_EQ(readFile(stayed), "dated");
         EXPECT_EQ(readFile(f.target + "/_unknown/IMG-20210305-WA0001.jpg"), "dated too");
       }},
      {"a second run against a locked target fails at once", [](RunFixture&) {},
       [](RunFixture&, FaultEnv&) {},
       [](RunFixture& f, FaultEnv& env) {
         const std::string busy = "Bad state: Another run is working on the target library " +
                                  f.target + ". Try again when it has finished.";
         {
           // The first lock lives until the end of this block; a second attempt in the same
           // process must throw the busy message.
           const std::unique_ptr<FileLock> first = lockTargetLibrary(env, f.target, f.cache);
           EXPECT_EQ(failureOf([&] { lockTargetLibrary(env, f.target, f.cache); }), busy);
           // Another process is refused as well.
           const pid_t child = ::fork();
           // The child tries through the real env and reports by exit code; _exit skips the exit
           // handlers and static destructors inherited from the parent's test run.
           if (child == 0) {
             bool refused = false;
             try {
               lockTargetLibrary(defaultEnv(), f.target, f.cache);
             } catch (const StateError&) {
               refused = true;
             }
             ::_exit(refused ? 0 : 1);
           }
           int status = 0;
           ::waitpid(child, &status, 0);
           EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
         }
         // The returned lock is a temporary and is released at the end of this statement.
         EXPECT_NE(lockTargetLibrary(env, f.target, f.cache), nullptr);  // released
       }},
  };
  // Each case gets a fresh folder and env; arrange runs before the env exists, so set-up never
  // meets an injected fault.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture fixture;
    c.arrange(fixture);
    FaultEnv env;
    c.inject(fixture, env);
    c.actAndCheck(fixture, env);
  }
}

// On a drive without no-replace renames, hard links or permission bits, a cancelled check moves
// its organised files back through placeholders and leaves neither a placeholder nor its journal.
TEST(RunFaultsTest, ACancelledCheckOnAFatDriveLeavesNothingBehind) {
  RunFixture f;
  writeFile(f.target + "/_unknown/IMG-20210304-WA0001.jpg", "one");
  writeFile(f.target + "/_unknown/trip/IMG-20210305-WA0002.jpg", "two");
  FaultEnv env;
  env.behaveLike(FaultEnv::FileSystem::fatLike);
  ScriptedContext context;
  context.controlWordAtCheckpoint = 3;  // two organising checkpoints, then discovery
  EXPECT_TRUE(targetDuplicateJob(env, f.target, f.cache, context).cancelled);
  EXPECT_EQ(env.calls(Operation::renameNoReplace).size(), 4u);  // two moves and two back
  std::vector<std::string> files;
  // The walk covers the whole temporary folder, not just T, so a placeholder, a journal or a
  // written cache index anywhere under it would show up as an extra file.
  for (const auto& entry : fs::recursive_directory_iterator(f.dir.path())) {
    if (entry.is_regular_file())
      files.push_back(fs::relative(entry.path(), f.dir.path()).string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"T/_unknown/IMG-20210304-WA0001.jpg",
                                             "T/_unknown/trip/IMG-20210305-WA0002.jpg"}));
  // Checked by its own path, since targetJournalPath derives it from the cache path and the walk
  // above covers only the temporary folder.
  EXPECT_FALSE(fs::exists(targetJournalPath(f.cache)));
}

// A file renamed back whose folders then cannot be flushed is back all the same: the roll-back
// must not name it as one that stayed in its date folder.
TEST(RunFaultsTest, ARollBackWhoseFlushFailsStillKnowsItsFilesAreBack) {
  RunFixture f;
  const std::string unknown = f.target + "/_unknown/IMG-20210304-WA0001.jpg";
  writeFile(unknown, "one");
  ScriptedContext context;
  // Organised with the real env, so the single move is on disk before any fault is injected.
  const TargetOrganizationResult organized =
      organizeUnknownTargetFiles(defaultEnv(), f.target, context);
  ASSERT_EQ(organized.moves.size(), 1u);
  FaultEnv env;
  env.failOn(Operation::syncDirectory, "", EIO);
  // An empty list means no move is reported as having stayed, even though flushing the folders
  // fails.
  EXPECT_EQ(rollbackTargetMoves(env, organized.moves, f.target), std::vector<TargetMove>{});
  EXPECT_EQ(readFile(unknown), "one");
  // Only one directory sync is recorded for the whole roll-back.
  EXPECT_EQ(env.calls(Operation::syncDirectory).size(), 1u);
}

}  // namespace
}  // namespace velmarq
