/*
 * Tests the organiser that moves files found below the target's "_unknown" folder into
 * year/month/day folders by their capture date, and the rollback that undoes those moves. Each
 * test builds a fresh target folder and runs organizeUnknownTargetFiles with a ScriptedContext,
 * which records progress reports and can cancel at a checkpoint. It then checks the returned
 * moves, errors and files on disk. Name clashes go to a "duplicates" tree when the content is
 * equal, get a content-hash suffix when it differs, and take numbered suffixes from
 * availableSequentialFile. Env wrappers inject failed renames, races and faults, so the tests can
 * check how moves, errors and rollback behave when something breaks.
 */
#include "velmarq/library/target_organizer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fault_env.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "support/worker_test_support.h"
#include "velmarq/base/errors.h"
#include "velmarq/media/content_hash.h"

namespace velmarq {
namespace {

using test::readFile;
using test::reportsOfPhase;
using test::ScriptedContext;
using test::writeFile;

namespace fs = std::filesystem;

// Seconds from 1904-01-01 (the movie header's epoch) to 1970-01-01.
constexpr int64_t kSeconds1904To1970 = 2082844800;

// Fixture: a folder "T" inside a fresh temporary directory; tests address files relative to its
// root through file() and write().
struct Target : test::FolderInTempDir {
  Target() : FolderInTempDir("T") {}
  // The real environment; tests that need injected faults pass their own Env to
  // organizeUnknownTargetFiles instead of calling organize.
  Env& env = defaultEnv();

  // Runs the organiser on root with the real environment, so the result depends only on the files
  // the test wrote.
  TargetOrganizationResult organize(ScriptedContext& context) {
    return organizeUnknownTargetFiles(env, root, context);
  }
};

// The folder is the four-digit year, then year-month, then the full date; a year below 1000 is
// zero-padded, as 987 gives "0987".
TEST(TargetOrganizerTest, DateFolderTable) {
  struct Case {
    std::optional<DateTime> date;
    const char* folder;
  };
  // The UTC cases keep their UTC calendar day: 2021-03-04 23:30 UTC still gives the 4th, whatever
  // the local zone of the run.
  const Case cases[] = {
      {DateTime::local(2021, 3, 4, 10), "2021/2021-03/2021-03-04"},
      {DateTime::utc(2021, 3, 4, 23, 30), "2021/2021-03/2021-03-04"},
      {DateTime::local(987, 1, 2), "0987/0987-01/0987-01-02"},
      {DateTime::utc(2020, 12, 31, 23, 59, 59), "2020/2020-12/2020-12-31"},
  };
  for (const Case& c : cases) {
    // DateTime::local and DateTime::utc return optionals, so each must be checked before it is
    // dereferenced.
    ASSERT_TRUE(c.date.has_value());
    EXPECT_EQ(targetDateFolder(*c.date), c.folder) << c.date->toIso8601String();
  }
}

// Only the file whose EXIF carries a date moves; the undated file stays, and the emptied "trip"
// folder is kept rather than pruned.
TEST(TargetOrganizerTest, DatedFileMovesIntoItsDateFolderAndItsOldFolderStays) {
  Target target;
  test::writeJpegWithDate(target.file("_unknown/trip/IMG_1.jpg"), "2021:03:04 10:00:00");
  const std::string content = readFile(target.file("_unknown/trip/IMG_1.jpg"));
  target.write("_unknown/undated.jpg", "no date");
  ScriptedContext context;
  const TargetOrganizationResult result = target.organize(context);
  EXPECT_FALSE(result.cancelled);
  // The undated file yields no move, so exactly one entry is expected.
  ASSERT_EQ(result.moves.size(), 1u);
  EXPECT_EQ(result.moves[0], (TargetMove{target.file("_unknown/trip/IMG_1.jpg"),
                                         target.file("2021/2021-03/2021-03-04/IMG_1.jpg")}));
  EXPECT_EQ(readFile(target.file("2021/2021-03/2021-03-04/IMG_1.jpg")), content);
  EXPECT_TRUE(fs::is_directory(target.file("_unknown/trip")));
  EXPECT_TRUE(fs::is_empty(target.file("_unknown/trip")));
  EXPECT_EQ(readFile(target.file("_unknown/undated.jpg")), "no date");

  // There is one report per file visited, undated ones included; each report carries the file's
  // position, the total (here 1 of 2) and the path being handled.
  const auto reports = reportsOfPhase(context.reports, "Organising unknown target files");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], (OperationProgress{"Organising unknown target files", 1, 2,
                                           target.file("_unknown/trip/IMG_1.jpg")}));
  EXPECT_EQ(reports[1].currentPath, target.file("_unknown/undated.jpg"));
}

// Berlin is east of UTC, so 23:30 UTC is already the next local day; the clip must be filed by its
// UTC day, the 4th.
TEST(TargetOrganizerTest, MovieHeaderDateKeepsItsUtcCalendarDay) {
  const test::ScopedTimeZone zone("Europe/Berlin");
  const DateTime creation = *DateTime::utc(2021, 3, 4, 23, 30);
  // The test zone is ahead of UTC, so the local calendar day is already the 5th.
  ASSERT_EQ(creation.toLocal().day(), 5) << "the test needs a zone east of UTC";
  Target target;
  // Seconds since 1970, plus the 1904-to-1970 offset, give the seconds since 1904 that the movie
  // header stores.
  const uint64_t seconds = creation.microsecondsSinceEpoch() / 1000000 + kSeconds1904To1970;
  target.write("_unknown/clip.mp4", test::mp4WithCreationTime(seconds));
  ScriptedContext context;
  const TargetOrganizationResult result = target.organize(context);
  ASSERT_EQ(result.moves.size(), 1u);
  EXPECT_EQ(result.moves[0].destination, target.file("2021/2021-03/2021-03-04/clip.mp4"));
}

// A file in the root is left alone even with a dated name; only "_unknown" is organised, and
// without it no progress is reported at all.
TEST(TargetOrganizerTest, NoUnknownFolderMeansNoMovesAndNoReports) {
  Target target;
  target.write("IMG-20210304-WA0001.jpg", "in the root");
  ScriptedContext context;
  const TargetOrganizationResult result = target.organize(context);
  EXPECT_TRUE(result.moves.empty());
  EXPECT_FALSE(result.cancelled);
  EXPECT_TRUE(context.reports.empty());
}

// The date folder already holds the same bytes under this name, so both incoming copies go below
// "duplicates" on the same date path. The second gets "_2" because the first took the plain
// duplicate name, and the original stays in place.
TEST(TargetOrganizerTest, NameTakenByEqualContentGoesBelowDuplicates) {
  Target target;
  target.write("2021/2021-03/2021-03-04/IMG-20210304-WA0001.jpg", "same");
  target.write("_unknown/a/IMG-20210304-WA0001.jpg", "same");
  target.write("_unknown/b/IMG-20210304-WA0001.jpg", "same");
  ScriptedContext context;
  const TargetOrganizationResult result = target.organize(context);
  ASSERT_EQ(result.moves.size(), 2u);
  EXPECT_EQ(result.moves[0].destination,
            target.file("duplicates/2021/2021-03/2021-03-04/IMG-20210304-WA0001.jpg"));
  EXPECT_EQ(result.moves[1].destination,
            target.file("duplicates/2021/2021-03/2021-03-04/IMG-20210304-WA0001_2.jpg"));
  EXPECT_EQ(readFile(target.file("2021/2021-03/2021-03-04/IMG-20210304-WA0001.jpg")), "same");
}

// Three files share one dated name. "first" takes the plain name, and the two "second" copies
// clash with it while holding other content. Each of them therefore wants the hashed name, which
// is the name plus "__" plus the first 12 characters of the content's SHA-256.
TEST(TargetOrganizerTest, NameTakenByOtherContentGetsTheHashInItsName) {
  Target target;
  target.write("_unknown/a/IMG-20210304-WA0001.jpg", "first");
  target.write("_unknown/b/IMG-20210304-WA0001.jpg", "second");
  target.write("_unknown/c/IMG-20210304-WA0001.jpg", "second");
  // Builds the hashed base name that clashing content with other bytes is given.
  const std::string secondName = "IMG-20210304-WA0001__" + sha256Text("second").substr(0, 12);
  // The hashed name is taken too, by yet other content.
  target.write("2021/2021-03/2021-03-04/" + secondName + ".jpg", "occupant");
  ScriptedContext context;
  const TargetOrganizationResult result = target.organize(context);
  ASSERT_EQ(result.moves.size(), 3u);
  const std::string folder = target.file("2021/2021-03/2021-03-04/");
  EXPECT_EQ(result.moves[0].destination, folder + "IMG-20210304-WA0001.jpg");
  // The hashed name is held by "occupant", so the first "second" falls to the next sequential
  // name, "_2".
  EXPECT_EQ(result.moves[1].destination, folder + secondName + "_2.jpg");
  // The plain name holds "first", so the second "second" gets the hashed name's next number.
  EXPECT_EQ(result.moves[2].destination, folder + secondName + "_3.jpg");
  EXPECT_EQ(readFile(folder + "IMG-20210304-WA0001.jpg"), "first");
  // The occupant of the hashed name is never overwritten.
  EXPECT_EQ(readFile(folder + secondName + ".jpg"), "occupant");
}

// The wanted path is returned unchanged when free. Otherwise "_N" is inserted before the
// extension, starting at 2 and skipping taken numbers: a.jpg and a_2.jpg exist, so the answer is
// a_3.jpg. A name with a leading dot or with no dot gets the suffix at its end, and a folder
// blocks a name just as a file does.
TEST(TargetOrganizerTest, SequentialNamesTable) {
  Target target;
  target.write("x/a.jpg", "");
  target.write("x/a_2.jpg", "");
  target.write("x/.hidden", "");
  target.write("x/noext", "");
  // A directory named like a file, to show that any kind of entry occupies the name.
  fs::create_directories(target.file("x/folder.jpg"));
  struct Case {
    const char* wanted;
    const char* answer;
  };
  const Case cases[] = {
      {"x/free.jpg", "x/free.jpg"},       {"x/a.jpg", "x/a_3.jpg"},
      {"x/.hidden", "x/.hidden_2"},       {"x/noext", "x/noext_2"},
      {"x/folder.jpg", "x/folder_2.jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(availableSequentialFile(target.env, target.file(c.wanted)), target.file(c.answer))
        << c.wanted;
  }
}

// The control word is raised at the fourth checkpoint, so the run stops before the fourth file:
// three moves and three reports. The rollback that follows must then restore all five files.
TEST(TargetOrganizerTest, CancelBeforeTheFourthFileKeepsThreeMoves) {
  Target target;
  for (int i = 1; i <= 5; ++i) {
    target.write("_unknown/IMG-2021030" + std::to_string(i) + "-WA0001.jpg", std::to_string(i));
  }
  ScriptedContext context;
  context.controlWordAtCheckpoint = 4;
  const TargetOrganizationResult result = target.organize(context);
  EXPECT_TRUE(result.cancelled);
  ASSERT_EQ(result.moves.size(), 3u);
  EXPECT_EQ(reportsOfPhase(context.reports, "Organising unknown target files").size(), 3u);
  // The third move is the file named for 2021-03-03, so the files were handled in the order 01,
  // 02, 03.
  EXPECT_EQ(result.moves[2].destination,
            target.file("2021/2021-03/2021-03-03/IMG-20210303-WA0001.jpg"));

  // Rollback moves each file back and removes the date folders it emptied, stopping at root:
  // "2021" is gone while root remains.
  rollbackTargetMoves(target.env, result.moves, target.root);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(readFile(target.file("_unknown/IMG-2021030" + std::to_string(i) + "-WA0001.jpg")),
              std::to_string(i));
  }
  EXPECT_FALSE(fs::exists(target.file("2021")));
  EXPECT_TRUE(fs::is_directory(target.root));
}

// Rollback never overwrites. The "newcomer" at the former place blocks the move back of "one",
// which stays at its destination. The other move is still undone.
TEST(TargetOrganizerTest, RollbackSkipsAnOccupiedFormerPlaceAndUndoesTheOthers) {
  Target target;
  target.write("_unknown/IMG-20210304-WA0001.jpg", "one");
  target.write("_unknown/IMG-20210305-WA0001.jpg", "two");
  ScriptedContext context;
  const TargetOrganizationResult result = target.organize(context);
  ASSERT_EQ(result.moves.size(), 2u);
  target.write("_unknown/IMG-20210304-WA0001.jpg", "newcomer");

  rollbackTargetMoves(target.env, result.moves, target.root);
  EXPECT_EQ(readFile(target.file("_unknown/IMG-20210304-WA0001.jpg")), "newcomer");
  EXPECT_EQ(readFile(target.file("2021/2021-03/2021-03-04/IMG-20210304-WA0001.jpg")), "one");
  EXPECT_EQ(readFile(target.file("_unknown/IMG-20210305-WA0001.jpg")), "two");
  // Only the day folder emptied by the undone move goes; the 2021-03-04 folder still holds "one".
  EXPECT_FALSE(fs::exists(target.file("2021/2021-03/2021-03-05")));
}

// A file is moved back only if a file is still found at the destination. A folder or a dangling
// link put there is left alone and the source stays absent, while the other move is still undone.
TEST(TargetOrganizerTest, RollbackMovesBackOnlyAFileFoundAtTheDestination) {
  struct Case {
    const char* name;
    void (*replace)(const std::string& destination);
  };
  const Case cases[] = {
      {"a folder took the place", [](const std::string& d) { fs::create_directory(d); }},
      {"a dangling link took the place",
       [](const std::string& d) { fs::create_symlink(d + ".gone", d); }},
  };
  for (const Case& c : cases) {
    Target target;
    target.write("_unknown/IMG-20210304-WA0001.jpg", "one");
    target.write("_unknown/IMG-20210305-WA0001.jpg", "two");
    ScriptedContext context;
    const TargetOrganizationResult result = target.organize(context);
    ASSERT_EQ(result.moves.size(), 2u) << c.name;
    const std::string& destination = result.moves[0].destination;
    // The moved file is deleted first so that the replacement can take its exact path.
    fs::remove(destination);
    c.replace(destination);

    rollbackTargetMoves(target.env, result.moves, target.root);
    EXPECT_FALSE(fs::exists(fs::symlink_status(result.moves[0].source))) << c.name;
    EXPECT_TRUE(fs::exists(fs::symlink_status(destination))) << c.name;
    EXPECT_EQ(readFile(target.file("_unknown/IMG-20210305-WA0001.jpg")), "two") << c.name;
  }
}

// The one move went below "duplicates". Undoing it empties that whole branch, which is removed up
// to root, while the original in the date tree stays.
TEST(TargetOrganizerTest, UndoingTheOnlyDuplicateMoveRemovesTheEmptiedDuplicatesFolder) {
  Target target;
  target.write("2021/2021-03/2021-03-04/IMG-20210304-WA0001.jpg", "same");
  target.write("_unknown/IMG-20210304-WA0001.jpg", "same");
  ScriptedContext context;
  const TargetOrganizationResult result = target.organize(context);
  ASSERT_EQ(result.moves.size(), 1u);
  ASSERT_TRUE(fs::exists(target.file("duplicates/2021/2021-03/2021-03-04")));
  rollbackTargetMoves(target.env, result.moves, target.root);
  EXPECT_FALSE(fs::exists(target.file("duplicates")));
  EXPECT_TRUE(fs::exists(target.file("2021/2021-03/2021-03-04/IMG-20210304-WA0001.jpg")));
  EXPECT_EQ(readFile(target.file("_unknown/IMG-20210304-WA0001.jpg")), "same");
}

// The given folder and each empty ancestor are removed. Removal stops at the first folder that
// holds any entry, even a hidden ".DS_Store", and at root, whether or not root is written with a
// trailing slash. A folder outside root is not touched.
TEST(TargetOrganizerTest, EmptyParentsStopAtAnyEntryAndAtTheRoot) {
  Target target;
  fs::create_directories(target.file("a/b/c"));
  target.write("a/.DS_Store", "");
  // Folders c and b are removed; a holds ".DS_Store" and stays.
  removeEmptyParents(target.env, target.file("a/b/c"), target.root);
  EXPECT_FALSE(fs::exists(target.file("a/b")));
  EXPECT_TRUE(fs::exists(target.file("a/.DS_Store")));

  fs::create_directories(target.file("x/y"));
  // Root with a trailing slash must still be recognised as the stopping point, or root itself
  // would be removed once x is gone.
  removeEmptyParents(target.env, target.file("x/y"), target.root + "/");
  EXPECT_FALSE(fs::exists(target.file("x")));
  EXPECT_TRUE(fs::is_directory(target.root));

  // target.dir is the temporary directory that contains root, so "outside" lies beside T, not
  // below it.
  const std::string outside = target.dir.file("outside/empty");
  fs::create_directories(outside);
  removeEmptyParents(target.env, outside, target.root);
  EXPECT_TRUE(fs::exists(outside));
}

// An environment whose no-replace rename fails for the chosen source paths.
class FailingRenameEnv : public EnvWrapper {
 public:
  FailingRenameEnv() : EnvWrapper(defaultEnv()) {}
  // The source path for which renameNoReplace throws an EIO FileSystemException; every other
  // rename goes through to the real environment.
  std::string failFrom;
  RenameResult renameNoReplace(const std::string& from, const std::string& to,
                               const PlaceholderComing& placeholderComing = {}) override {
    if (from == failFrom)
      throw FileSystemException("Cannot rename file", from, EIO);
    return EnvWrapper::renameNoReplace(from, to, placeholderComing);
  }
};

// Rollback undoes the moves in reverse order and goes on after a move back throws. The second move
// stays at its destination, the first is undone, and no exception reaches the caller.
TEST(TargetOrganizerTest, RollbackGoesOnAfterAFailedMoveBack) {
  Target target;
  target.write("_unknown/IMG-20210304-WA0001.jpg", "one");
  target.write("_unknown/IMG-20210305-WA0001.jpg", "two");
  ScriptedContext context;
  const TargetOrganizationResult result = target.organize(context);
  ASSERT_EQ(result.moves.size(), 2u);
  FailingRenameEnv failing;
  failing.failFrom = result.moves[1].destination;  // undone first
  rollbackTargetMoves(failing, result.moves, target.root);
  EXPECT_TRUE(fs::exists(result.moves[1].destination));
  EXPECT_EQ(readFile(target.file("_unknown/IMG-20210304-WA0001.jpg")), "one");
}

// A failed rename throws out of the organiser; the move already made is not undone, and the
// failing file stays where it was.
TEST(TargetOrganizerTest, FailedRenameEndsTheStepAndEarlierMovesStay) {
  Target target;
  target.write("_unknown/IMG-20210304-WA0001.jpg", "one");
  target.write("_unknown/IMG-20210305-WA0001.jpg", "two");
  FailingRenameEnv failing;
  failing.failFrom = target.file("_unknown/IMG-20210305-WA0001.jpg");
  ScriptedContext context;
  EXPECT_THROW(organizeUnknownTargetFiles(failing, target.root, context), FileSystemException);
  EXPECT_TRUE(fs::exists(target.file("2021/2021-03/2021-03-04/IMG-20210304-WA0001.jpg")));
  EXPECT_EQ(readFile(target.file("_unknown/IMG-20210305-WA0001.jpg")), "two");
}

// An environment in which another program takes each chosen name just before the rename.
class RacingEnv : public EnvWrapper {
 public:
  RacingEnv() : EnvWrapper(defaultEnv()) {}
  // How many upcoming renames find their destination taken first; each race uses one, so only the
  // first rename is raced by default.
  int racesLeft = 1;
  RenameResult renameNoReplace(const std::string& from, const std::string& to,
                               const PlaceholderComing& placeholderComing = {}) override {
    if (racesLeft > 0) {
      --racesLeft;
      // Writes straight to the destination, bypassing the environment, so the no-replace rename
      // that follows finds the name taken.
      writeFile(to, "written by someone else");
    }
    return EnvWrapper::renameNoReplace(from, to, placeholderComing);
  }
};

// The racing write takes the plain dated name, so the rename is refused. The organiser then uses
// the hashed name, because the content differs, and the other program's file survives intact.
TEST(TargetOrganizerTest, ANameTakenJustBeforeTheRenameIsNeverReplaced) {
  Target target;
  target.write("_unknown/IMG-20210304-WA0001.jpg", "mine");
  RacingEnv racing;
  ScriptedContext context;
  const TargetOrganizationResult result = organizeUnknownTargetFiles(racing, target.root, context);
  ASSERT_EQ(result.moves.size(), 1u);
  const std::string folder = target.file("2021/2021-03/2021-03-04/");
  EXPECT_EQ(readFile(folder + "IMG-20210304-WA0001.jpg"), "written by someone else");
  EXPECT_EQ(result.moves[0].destination,
            folder + "IMG-20210304-WA0001__" + sha256Text("mine").substr(0, 12) + ".jpg");
  EXPECT_EQ(readFile(result.moves[0].destination), "mine");
}

// What cannot be read in "_unknown" is named in the result's errors and stays where it is; a file
// that simply has no date, or that vanished, stays in silence.
TEST(TargetOrganizerTest, WhatCannotBeReadIsNamedTable) {
  using Operation = test::FaultEnv::Operation;
  struct Case {
    const char* name;
    Operation operation;
    const char* failingPath;  // relative to the target
    int errorNumber;
    bool named;  // the failing path is named in the errors
    // The number of moves expected: with "_unknown" unlistable nothing moves; otherwise the two
    // dated files not hit by the fault move.
    size_t moves;
  };
  // Each case injects one failure. A failure below "_unknown" costs only the failing entry,
  // leaving two moves. ENOENT, a vanished path, gives the same moves but no error entry.
  const Case cases[] = {
      {"\"_unknown\" cannot be listed", Operation::listDirectory, "_unknown", EIO, true, 0},
      {"a folder below it cannot be listed", Operation::listDirectory, "_unknown/broken", EIO, true,
       2},
      {"a folder below it is not readable", Operation::listDirectory, "_unknown/broken", EACCES,
       true, 2},
      {"a file cannot be opened", Operation::openForReading, "_unknown/exif.jpg", EIO, true, 2},
      {"a file cannot be read", Operation::read, "_unknown/exif.jpg", EIO, true, 2},
      {"a file vanished", Operation::openForReading, "_unknown/exif.jpg", ENOENT, false, 2},
      {"a folder vanished", Operation::listDirectory, "_unknown/broken", ENOENT, false, 2},
  };
  for (const Case& c : cases) {
    Target target;
    test::writeJpegWithDate(target.file("_unknown/exif.jpg"), "2021:03:04 10:00:00");
    target.write("_unknown/IMG-20210305-WA0001.jpg", "named by its date");
    target.write("_unknown/undated.jpg", "no date");
    target.write("_unknown/broken/IMG-20210306-WA0001.jpg", "below");
    test::FaultEnv env;
    const std::string failingPath = target.file(c.failingPath);
    // The hook runs before each operation of the chosen kind and throws only for the chosen path,
    // so every other path proceeds normally.
    env.beforeEach(c.operation, [&](const std::string& path) {
      if (path == failingPath)
        throw FileSystemException("Injected failure", path, c.errorNumber);
    });
    ScriptedContext context;
    const TargetOrganizationResult result = organizeUnknownTargetFiles(env, target.root, context);
    // Each error is the failing path, ": ", then the exception's message.
    const std::vector<std::string> expected =
        c.named ? std::vector<std::string>{failingPath + ": Injected failure"}
                : std::vector<std::string>{};
    EXPECT_EQ(result.errors, expected) << c.name;
    EXPECT_EQ(result.moves.size(), c.moves) << c.name;
    EXPECT_TRUE(fs::exists(target.file("_unknown/undated.jpg"))) << c.name;
    // For a listing failure the path is a folder, so the file check applies only to files that
    // failed to open or read; those must stay unmoved.
    if (c.named && c.operation != Operation::listDirectory) {
      EXPECT_TRUE(fs::exists(failingPath)) << c.name;
    }
  }
}

// A file whose rename went through counts as moved, whatever fails after it: the caller must know
// the library changed.
TEST(TargetOrganizerTest, AFileRenamedBeforeAFailureCountsAsMoved) {
  Target target;
  target.write("_unknown/IMG-20210304-WA0001.jpg", "one");
  target.write("_unknown/IMG-20210305-WA0001.jpg", "two");
  test::FaultEnv env;
  // Makes the directory sync of the 2021-03-04 day folder fail, which happens after the first
  // file's rename has gone through.
  env.failOn(test::FaultEnv::Operation::syncDirectory, "2021-03-04");
  ScriptedContext context;
  // Passed by reference so that the moves made before the throw stay visible to the caller.
  TargetOrganizationResult result;
  EXPECT_THROW(organizeUnknownTargetFiles(env, target.root, context, result), FileSystemException);
  ASSERT_EQ(
      result.moves,
      (std::vector<TargetMove>{{target.file("_unknown/IMG-20210304-WA0001.jpg"),
                                target.file("2021/2021-03/2021-03-04/IMG-20210304-WA0001.jpg")}}));
  EXPECT_EQ(readFile(result.moves[0].destination), "one");
  EXPECT_EQ(readFile(target.file("_unknown/IMG-20210305-WA0001.jpg")), "two");
}

// Records what the organiser tells its journal.
class RecordingJournal : public RenameJournal {
 public:
  // Each callback appends one line, so records keep the exact order in which the organiser calls
  // the journal.
  void renameStarting(const std::string& from, const std::string& to) override {
    records.push_back("rename " + from + " " + to);
  }
  void placeholderComing(const std::string& to) override { records.push_back("placeholder " + to); }
  void renameRefused(const std::string& from, const std::string& to) override {
    records.push_back("refused " + from + " " + to);
  }
  std::vector<std::string> records;
};

// A rename is announced before it is tried. The one refused because of the racing file is recorded
// as refused, and then the rename to the hashed name is announced.
TEST(TargetOrganizerTest, ARenameRefusedByAnotherProgramsFileIsRecordedAsRefused) {
  Target target;
  target.write("_unknown/IMG-20210304-WA0001.jpg", "mine");
  RacingEnv racing;
  RecordingJournal journal;
  ScriptedContext context;
  const TargetOrganizationResult result =
      organizeUnknownTargetFiles(racing, target.root, context, &journal);
  ASSERT_EQ(result.moves.size(), 1u);
  const std::string from = target.file("_unknown/IMG-20210304-WA0001.jpg");
  const std::string taken = target.file("2021/2021-03/2021-03-04/IMG-20210304-WA0001.jpg");
  EXPECT_EQ(journal.records, (std::vector<std::string>{
                                 "rename " + from + " " + taken, "refused " + from + " " + taken,
                                 "rename " + from + " " + result.moves[0].destination}));

  // Undoing it, another program takes the old name just before the rename back.
  journal.records.clear();
  // Races the move back: the former place is written just before the rename to it.
  racing.racesLeft = 1;
  // The return equals the one move, whose move back was refused; the journal shows the attempt and
  // the refusal.
  EXPECT_EQ(rollbackTargetMoves(racing, result.moves, target.root, &journal), result.moves);
  EXPECT_EQ(journal.records,
            (std::vector<std::string>{"rename " + result.moves[0].destination + " " + from,
                                      "refused " + result.moves[0].destination + " " + from}));
}

}  // namespace
}  // namespace velmarq
