#include "velmarq/move/target_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/fault_env.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "velmarq/base/errors.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/library/target_journal.h"
#include "velmarq/media/content_hash.h"
#include "velmarq/move/target_executor.h"

namespace velmarq {
namespace {

using test::FaultEnv;
using test::readFile;
using test::TempDir;
using test::writeFile;

using Matches = std::vector<std::pair<std::string, std::string>>;

struct RunFixture {
  TempDir dir;
  std::string sources = dir.file("S");
  std::string target = dir.file("T");
  std::string cache = dir.file("cache/index.json");

  MoveAction move(const std::string& name, const std::string& content) const {
    return MoveAction{sources + "/" + name, target + "/2024/" + name, sha256Text(content), false,
                      static_cast<int64_t>(content.size())};
  }
  Matches indexedFolders(const std::vector<std::string>& contents) const {
    std::unordered_set<std::string> hashes;
    for (const std::string& content : contents)
      hashes.insert(sha256Text(content));
    const std::optional<TargetIndexLookup> lookup =
        lookupTargetIndex(defaultEnv(), target, cache, hashes);
    return lookup ? lookup->matches : Matches{};
  }
};

// A file of the move's size that another program put at a destination is no copy of the move's
// content: indexing it under the move's hash would make the next plan send the only copy of that
// content into "duplicates".
TEST(TargetRunTest, AForeignFileAtADestinationIsNotIndexedUnderTheMovesContent) {
  struct Case {
    const char* name;
    bool firstSourceMissing;  // the first move fails before its destination is looked at
  };
  const Case cases[] = {
      {"the move that found its destination taken", false},
      {"a move after the failed one, never attempted", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    writeTargetCache(defaultEnv(), f.cache, TargetCache{});
    writeFile(f.sources + "/a.jpg", "alpha");
    writeFile(f.sources + "/b.jpg", "bravo");
    std::vector<MoveAction> moves = {f.move("a.jpg", "alpha"), f.move("b.jpg", "bravo")};
    if (c.firstSourceMissing) {
      moves.insert(moves.begin(), f.move("gone.jpg", "gamma"));
    }
    // The user's own photo, of the same size as "bravo", takes b.jpg's destination after the plan.
    writeFile(f.target + "/2024/b.jpg", "other");

    EXPECT_THROW(
        executePlan(defaultEnv(), moves, nullptr, {PhotoSource{f.sources}}, f.target, f.cache),
        FileSystemException);

    EXPECT_EQ(readFile(f.sources + "/b.jpg"), "bravo");
    EXPECT_EQ(readFile(f.target + "/2024/b.jpg"), "other");
    EXPECT_EQ(f.indexedFolders({"bravo"}), Matches{});
    // A move that did complete is indexed.
    const Matches alpha = f.indexedFolders({"alpha"});
    if (c.firstSourceMissing) {
      EXPECT_EQ(alpha, Matches{});
    } else {
      EXPECT_EQ(alpha, (Matches{{sha256Text("alpha"), "2024"}}));
    }
  }
}

// The screen refuses a source that overlaps the target as written; a link makes another spelling
// of the same folder. Moving such "sources" would take the library's own files out of it (into
// "duplicates", since the index knows their content).
TEST(TargetRunTest, ASourceThatIsTheTargetUnderAnotherSpellingIsRefusedBeforeAnyMove) {
  struct Case {
    const char* name;
    std::string source;  // relative to the fixture's folder
    std::string target;
    std::string libraryFile;  // the file inside the target, as the source's walk names it
  };
  const Case cases[] = {
      {"the source is a link to a folder of the target", "S", "T", "S/a.jpg"},
      {"the target lies inside the source, reached through a link", "T", "L/2020", "T/2020/a.jpg"},
      {"the source is a link to the target itself", "S2", "T", "S2/2020/a.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("T/2020/a.jpg"), "alpha");
    std::filesystem::create_directory_symlink(dir.file("T/2020"), dir.file("S"));
    std::filesystem::create_directory_symlink(dir.file("T"), dir.file("L"));
    std::filesystem::create_directory_symlink(dir.file("T"), dir.file("S2"));
    const std::string source = dir.file(c.source);
    const std::string target = dir.file(c.target);
    const std::string cache = dir.file("cache/index.json");
    const std::vector<MoveAction> moves = {MoveAction{
        dir.file(c.libraryFile), target + "/duplicates/2020/a.jpg", sha256Text("alpha"), true, 5}};
    PhotoSource photoSource{source};
    photoSource.deleteEmptyDirectories = true;

    try {
      executePlan(defaultEnv(), moves, nullptr, {photoSource}, target, cache);
      ADD_FAILURE() << "no failure";
    } catch (const StateError& error) {
      EXPECT_EQ(std::string(error.what()),
                "Bad state: A source folder must not overlap the target folder: " + source);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("T/2020/a.jpg")));
    EXPECT_FALSE(std::filesystem::exists(target + "/duplicates"));
  }
}

// Each journal record reaches the storage device before what it announces: "begin" before the
// copy is made, "moved" before the source is removed. Otherwise a power cut could keep the copy's
// or the destination's name but lose the record, and the next run would neither clear the copy
// nor index the move.
TEST(TargetRunTest, EachJournalRecordIsFlushedBeforeTheStepItAnnounces) {
  RunFixture f;
  writeTargetCache(defaultEnv(), f.cache, TargetCache{});
  writeFile(f.sources + "/a.jpg", "alpha");
  const MoveAction move = f.move("a.jpg", "alpha");
  FaultEnv env;
  executePlan(env, {move}, nullptr, {PhotoSource{f.sources}}, f.target, f.cache);

  const std::string journal = targetJournalPath(f.cache);
  const std::vector<std::string> log = env.log();
  const auto position = [&](const std::string& call, std::ptrdiff_t from = 0) {
    return std::find(log.begin() + from, log.end(), call) - log.begin();
  };
  const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(log.size());
  const auto begin = position("append " + journal);
  const auto beginFlushed = position("syncFile " + journal, begin);
  const auto copy = position("openForWriting " + temporaryCopyPath(move.destination));
  const auto moved = position("append " + journal, begin + 1);
  const auto movedFlushed = position("syncFile " + journal, moved);
  const auto removal = position("removeFile " + move.source);
  ASSERT_LT(removal, end);
  ASSERT_LT(moved, end);
  EXPECT_LT(beginFlushed, copy);
  EXPECT_LT(moved, removal);
  EXPECT_LT(movedFlushed, removal);
  // Nothing of the move happens between a record and its flush.
  const std::pair<std::ptrdiff_t, std::ptrdiff_t> recordsAndFlushes[] = {{begin, beginFlushed},
                                                                         {moved, movedFlushed}};
  for (const auto& [record, flushed] : recordsAndFlushes) {
    for (std::ptrdiff_t i = record + 1; i < flushed; ++i)
      ADD_FAILURE() << "between a record and its flush: " << log[i];
  }
}

// A run killed after its plan was made can leave the empty placeholder of an unfinished rename
// at a destination of its plan; the journal that recorded the move is applied before the next
// execution, so its move of the same file finds the destination free.
TEST(TargetRunTest, TheJournalOfAKilledRunIsAppliedBeforeTheNextExecution) {
  RunFixture f;
  writeTargetCache(defaultEnv(), f.cache, TargetCache{});
  writeFile(f.sources + "/a.jpg", "alpha");
  const MoveAction move = f.move("a.jpg", "alpha");
  {
    TargetMoveJournal journal(defaultEnv(), f.cache);
    journal.moveStarting(move, temporaryCopyPath(move.destination));
    journal.placeholderComing(move.destination);
  }
  writeFile(move.destination, "");

  executePlan(defaultEnv(), {move}, nullptr, {PhotoSource{f.sources}}, f.target, f.cache);

  EXPECT_EQ(readFile(move.destination), "alpha");
  EXPECT_FALSE(std::filesystem::exists(move.source));
  EXPECT_FALSE(std::filesystem::exists(targetJournalPath(f.cache)));
  EXPECT_EQ(f.indexedFolders({"alpha"}), (Matches{{sha256Text("alpha"), "2024"}}));
}

// The folder of the index, the journal and the lock is made by the first run on a target; its
// entry must survive a power cut, or the journal vanishes with it and cannot do its work.
TEST(TargetRunTest, AJournalInANewCacheFolderSurvivesAPowerCut) {
  RunFixture f;
  writeFile(f.sources + "/a.jpg", "alpha");
  const MoveAction move = f.move("a.jpg", "alpha");
  FaultEnv env;
  env.cutPowerAtCall(1000000, f.dir.path(), test::PowerCutSurvival::nothingUnflushed);
  {
    const std::unique_ptr<FileLock> lock = lockTargetLibrary(env, f.target, f.cache);
    TargetMoveJournal journal(env, f.cache);
    journal.moveStarting(move, temporaryCopyPath(move.destination));
  }
  env.cutPowerNow();
  ASSERT_TRUE(std::filesystem::exists(targetJournalPath(f.cache)));
  EXPECT_NE(readFile(targetJournalPath(f.cache)).find("begin "), std::string::npos);
}

}  // namespace
}  // namespace velmarq
