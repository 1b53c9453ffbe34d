// A run that a kill, a single I/O error or a drive without safe renames stopped part-way, then
// the import of a card that holds a copy of what the library holds: the content must stay in the
// library once outside "duplicates", and nothing that another program wrote may go.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fault_env.h"
#include "support/library_runs.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "support/worker_test_support.h"
#include "velmarq/base/errors.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/library/target_check.h"
#include "velmarq/library/target_journal.h"
#include "velmarq/move/target_run.h"
#include "velmarq/plan/library_names.h"
#include "velmarq/worker/media_scanner.h"

namespace velmarq {
namespace {

namespace fs = std::filesystem;
using test::FaultEnv;
using test::readFile;
using test::ScriptedContext;
using Operation = FaultEnv::Operation;

struct Library {
  test::TempDir dir;
  std::string card = dir.file("card");
  std::string target = dir.file("T");
  std::string cache = dir.file("cache/index.json");

  // The files of the library with `content`, outside "duplicates", relative to the target.
  std::vector<std::string> placesOf(const std::string& content) const {
    std::vector<std::string> places;
    for (const auto& [path, held] : test::filesBelow(target)) {
      if (held == content && !path.starts_with(std::string(kDuplicatesFolder) + "/"))
        places.push_back(path);
    }
    return places;
  }

  void importCard(Env& env = defaultEnv()) { test::importIntoLibrary(env, card, target, cache); }

  // Puts a copy of each content on the card, under the given name, and imports the card: every
  // content must then be in the library once outside "duplicates", and the card emptied.
  void importCopiesAndExpectEachOnce(const std::map<std::string, std::string>& copies,
                                     const std::string& context) {
    for (const auto& [name, content] : copies)
      test::writeFile(card + "/" + name, content);
    importCard();
    for (const auto& [name, content] : copies) {
      EXPECT_EQ(placesOf(content).size(), 1u) << context << ": " << content;
      EXPECT_FALSE(fs::exists(card + "/" + name)) << context << ": " << name;
    }
  }

  // The errors of a target check that hashes the library through `env`.
  std::vector<std::string> checkErrors(Env& env) const {
    const std::unique_ptr<FileLock> lock = lockTargetLibrary(env, target, cache);
    MediaScanner scanner(env);
    std::vector<std::string> errors;
    scanner.hashExistingTarget(target, cache, nullptr, &errors);
    return errors;
  }

  std::vector<std::string> indexedPaths() const {
    std::vector<std::string> paths;
    if (const std::optional<TargetCache> index = readTargetCache(defaultEnv(), cache)) {
      for (const auto& [path, file] : index->files.entries())
        paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }
};

// Fails every read of the index file of `library` in `env`.
void failIndexReads(FaultEnv& env, const Library& library, int errorNumber = EIO) {
  env.beforeEach(Operation::openForReading, [&library, errorNumber](const std::string& path) {
    if (path == library.cache)
      throw FileSystemException("Injected openForReading failure", path, errorNumber);
  });
}

// The text of what `run` throws, or "" when it throws nothing.
std::string failureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

// Runs `run` in a child process, which it may end with _exit(FaultEnv::kExitStatus) as a kill
// would, and answers whether it was ended that way.
bool killedWhile(const std::function<void()>& run) {
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      run();
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == FaultEnv::kExitStatus;
}

const char kOrganisedName[] = "IMG-20210304-WA0001.jpg";
const char kOrganisedPlace[] = "2021/2021-03/2021-03-04/IMG-20210304-WA0001.jpg";

// Two undated files that executions filed in "_unknown", indexed there by a complete check.
void fileTwoPhotosInUnknown(Library& library) {
  test::writeFile(library.target + "/_unknown/" + kOrganisedName, "one");
  test::writeFile(library.target + "/_unknown/IMG-20210305-WA0001.jpg", "two");
  MediaScanner().hashExistingTarget(library.target, library.cache, nullptr);
}

// A check that organised "_unknown" and was then stopped: killed while it hashed, or failed by an
// I/O error after a rename that went through. A card's copy of an organised photo follows.
TEST(CopyImportAfterFaultsTest, ACheckStoppedAfterOrganisingTable) {
  struct Case {
    const char* name;
    std::function<void(Library&)> stopTheCheck;
  };
  const Case cases[] = {
      {"killed while hashing",
       [](Library& library) {
         EXPECT_TRUE(killedWhile([&] {
           ScriptedContext context;
           context.onReport = [](const OperationProgress& report) {
             if (report.phase == kPhaseCheckingTargetLibrary)
               ::_exit(FaultEnv::kExitStatus);
           };
           targetDuplicateJob(defaultEnv(), library.target, library.cache, context, 1);
         }));
       }},
      {"failed by a folder flush after the rename",
       [](Library& library) {
         FaultEnv env;
         env.failOn(Operation::syncDirectory, "2021-03-04", EIO);
         const std::string failure =
             failureOf([&] { test::checkLibrary(env, library.target, library.cache); });
         EXPECT_NE(failure.find("1 file was moved to its date folder"), std::string::npos)
             << failure;
       }},
  };
  for (const Case& c : cases) {
    Library library;
    fileTwoPhotosInUnknown(library);
    c.stopTheCheck(library);
    ASSERT_EQ(library.placesOf("one"), std::vector<std::string>{kOrganisedPlace}) << c.name;

    test::writeFile(library.card + "/" + kOrganisedName, "one");
    library.importCard();
    EXPECT_EQ(library.placesOf("one"), std::vector<std::string>{kOrganisedPlace}) << c.name;
    EXPECT_FALSE(fs::exists(library.card + "/" + kOrganisedName)) << c.name;
  }
}

// One I/O error on opening the index after the moves: the run does not end as a success, and the
// moves reach the index once it reads again.
TEST(CopyImportAfterFaultsTest, AnIndexThatCannotBeReadAfterTheMovesKeepsThem) {
  Library library;
  test::writeFile(library.target + "/2020/held.jpg", "held");
  MediaScanner().hashExistingTarget(library.target, library.cache, nullptr);
  test::writeFile(library.card + "/IMG-20230514-WA0001.jpg", "alpha");
  const std::vector<PhotoSource> sources = {PhotoSource{library.card}};
  MediaScanner scanner;
  const ScanResult scan = scanner.scan(sources, nullptr);
  const std::vector<MoveAction> moves = {MoveAction{
      scan.files[0].path, library.target + "/2023/2023-05/2023-05-14/IMG-20230514-WA0001.jpg",
      scan.files[0].sha256, false, scan.files[0].sizeBytes}};

  FaultEnv env;
  env.beforeEach(Operation::openForReading, [&](const std::string& path) {
    if (path == library.cache)
      throw FileSystemException("Injected openForReading failure", path, EIO);
  });
  EXPECT_THROW(executePlan(env, moves, nullptr, sources, library.target, library.cache),
               TargetIndexNotUpdated);
  EXPECT_TRUE(fs::exists(targetJournalPath(library.cache)));

  test::writeFile(library.card + "/IMG-20230514-WA0001.jpg", "alpha");
  library.importCard();
  EXPECT_EQ(library.placesOf("alpha"),
            std::vector<std::string>{"2023/2023-05/2023-05-14/IMG-20230514-WA0001.jpg"});
  EXPECT_FALSE(fs::exists(targetJournalPath(library.cache)));
}

// An empty photo moved on a drive without safe renames, killed between the placeholder and the
// rename over it: the placeholder is not taken for the photo, and the next run files the photo
// itself, with its own time, at its own name.
TEST(CopyImportAfterFaultsTest, AnEmptyPhotoKilledBeforeTheRenameOverItsPlaceholder) {
  Library library;
  const std::string photo = library.card + "/IMG-20230514-WA0001.jpg";
  test::writeFile(photo, "");
  const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
  fs::create_directories(library.target);

  EXPECT_TRUE(killedWhile([&] {
    FaultEnv env;
    env.behaveLike(FaultEnv::FileSystem::fatLike);
    env.beforeEach(Operation::rename, [](const std::string& from) {
      if (from.ends_with(kTemporaryCopySuffix))
        ::_exit(FaultEnv::kExitStatus);
    });
    library.importCard(env);
  }));
  FaultEnv fat;
  fat.behaveLike(FaultEnv::FileSystem::fatLike);
  library.importCard(fat);

  const std::string filed = library.target + "/2023/2023-05/2023-05-14/IMG-20230514-WA0001.jpg";
  EXPECT_EQ(test::filesBelow(library.target),
            (std::map<std::string, std::string>{
                {"2023/2023-05/2023-05-14/IMG-20230514-WA0001.jpg", ""}}));
  struct stat filedStatus;
  ASSERT_EQ(::stat(filed.c_str(), &filedStatus), 0);
  EXPECT_EQ(filedStatus.st_mtim.tv_sec, 1600000000);
  EXPECT_FALSE(fs::exists(photo));
}

// A cancelled check moves an organised photo back, but another program has just made an empty
// file at its old name: that file stays, and the index knows where the photo stayed.
TEST(CopyImportAfterFaultsTest, ARefusedMoveBackRemovesNothingAndTheIndexKnowsThePhoto) {
  Library library;
  test::writeFile(library.target + "/_unknown/" + kOrganisedName, "one");
  MediaScanner().hashExistingTarget(library.target, library.cache, nullptr);
  const std::string oldName = library.target + "/_unknown/" + kOrganisedName;

  FaultEnv env;
  env.behaveLike(FaultEnv::FileSystem::fatLike);
  env.beforeEach(Operation::renameNoReplace, [&](const std::string& from) {
    if (from.ends_with(kOrganisedPlace))
      test::writeFile(oldName, "");
  });
  ScriptedContext context;
  context.controlWordAtCheckpoint = 2;  // the organiser's one file, then the first discovery
  EXPECT_THROW(targetDuplicateJob(env, library.target, library.cache, context, 1),
               std::runtime_error);
  EXPECT_EQ(readFile(oldName), "");

  test::writeFile(library.card + "/" + kOrganisedName, "one");
  FaultEnv fat;
  fat.behaveLike(FaultEnv::FileSystem::fatLike);
  library.importCard(fat);
  EXPECT_EQ(library.placesOf("one"), std::vector<std::string>{kOrganisedPlace});
  EXPECT_EQ(readFile(oldName), "");
}

// A write of the journal that runs out of space part-way leaves half a record. The next record,
// written by this run or a later one, is read as itself, never glued to that half.
TEST(CopyImportAfterFaultsTest, ARecordCutShortNeverChangesTheNextOneTable) {
  struct Case {
    const char* name;
    std::function<void(Library&)> run;
  };
  const Case cases[] = {
      {"an import's first record cut short while the index cannot be read, then a check",
       [](Library& library) {
         // A long source path puts the cut inside the source field.
         const std::string deep = std::string(120, 'd');
         test::writeFile(library.card + "/" + deep + "/IMG-20230514-WA0001.jpg", "alpha");
         FaultEnv env;
         failIndexReads(env, library);
         env.failOnce(Operation::append, targetJournalPath(library.cache), ENOSPC);
         EXPECT_ANY_THROW(library.importCard(env));
         ASSERT_TRUE(fs::exists(targetJournalPath(library.cache)));
         FaultEnv unreadable;
         failIndexReads(unreadable, library);
         test::checkLibrary(unreadable, library.target, library.cache);
         EXPECT_EQ(readFile(library.target + "/" + kOrganisedPlace), "one");
       }},
      {"a cancelled check whose first record of the undoing is cut short",
       [](Library& library) {
         FaultEnv env;
         int journalWrites = 0;
         env.beforeEach(Operation::append, [&](const std::string& path) {
           if (path.ends_with(".journal") && ++journalWrites == 2)
             env.failOnce(Operation::append, targetJournalPath(library.cache), ENOSPC);
         });
         // Cancelled after the organiser's two files, at the first discovery.
         ScriptedContext context;
         context.controlWordAtCheckpoint = 3;
         const std::string failure =
             failureOf([&] { targetDuplicateJob(env, library.target, library.cache, context, 1); });
         EXPECT_NE(failure.find("2 organised files could not be moved back"), std::string::npos)
             << failure;
       }},
  };
  for (const Case& c : cases) {
    Library library;
    fileTwoPhotosInUnknown(library);
    c.run(library);
    library.importCopiesAndExpectEachOnce({{kOrganisedName, "one"},
                                           {"IMG-20210305-WA0001.jpg", "two"},
                                           {"IMG-20230514-WA0009.jpg", "alpha"}},
                                          c.name);
    EXPECT_FALSE(fs::exists(targetJournalPath(library.cache))) << c.name;
  }
}

// Another program makes an empty file at the very name a rename is about to take. The rename
// refuses to replace it; whatever stops the run then, that file stays.
TEST(CopyImportAfterFaultsTest, AnotherProgramsEmptyFileIsNeverRemovedTable) {
  const char kPhoto[] = "IMG-20230514-WA0001.jpg";
  const char kPhotoPlace[] = "2023/2023-05/2023-05-14/IMG-20230514-WA0001.jpg";
  struct Case {
    const char* name;
    const char* takenPlace;  // where the other program's empty file appears
    std::function<void(Library&)> run;
  };
  const auto takeBeforeRename = [](FaultEnv& env, const std::string& taken,
                                   const std::string& renamed) {
    env.beforeEach(Operation::renameNoReplace, [=](const std::string& from) {
      if (from.ends_with(renamed) && !fs::exists(taken))
        test::writeFile(taken, "");
    });
  };
  const Case cases[] = {
      {"a check killed before it records the refusal", kOrganisedPlace,
       [&](Library& library) {
         EXPECT_TRUE(killedWhile([&] {
           FaultEnv env;
           env.behaveLike(FaultEnv::FileSystem::fatLike);
           takeBeforeRename(env, library.target + "/" + kOrganisedPlace, kOrganisedName);
           int journalWrites = 0;
           env.beforeEach(Operation::append, [&](const std::string& path) {
             if (path.ends_with(".journal") && ++journalWrites == 2)
               ::_exit(FaultEnv::kExitStatus);
           });
           test::checkLibrary(env, library.target, library.cache);
         }));
       }},
      {"a check whose record of the refusal runs out of space", kOrganisedPlace,
       [&](Library& library) {
         FaultEnv env;
         takeBeforeRename(env, library.target + "/" + kOrganisedPlace, kOrganisedName);
         int journalWrites = 0;
         env.beforeEach(Operation::append, [&](const std::string& path) {
           if (path.ends_with(".journal") && ++journalWrites == 1)
             env.failOnce(Operation::append, targetJournalPath(library.cache), ENOSPC);
         });
         EXPECT_ANY_THROW(test::checkLibrary(env, library.target, library.cache));
       }},
      {"an import killed before it removes its copy", kPhotoPlace,
       [&](Library& library) {
         test::writeFile(library.card + "/" + kPhoto, "alpha");
         EXPECT_TRUE(killedWhile([&] {
           FaultEnv env;
           env.behaveLike(FaultEnv::FileSystem::fatLike);
           takeBeforeRename(env, library.target + "/" + kPhotoPlace,
                            std::string(kTemporaryCopySuffix));
           env.beforeEach(Operation::removeFile, [](const std::string& path) {
             if (path.ends_with(kTemporaryCopySuffix))
               ::_exit(FaultEnv::kExitStatus);
           });
           library.importCard(env);
         }));
       }},
      {"an import whose copy cannot be removed", kPhotoPlace,
       [&](Library& library) {
         test::writeFile(library.card + "/" + kPhoto, "alpha");
         FaultEnv env;
         env.behaveLike(FaultEnv::FileSystem::fatLike);
         takeBeforeRename(env, library.target + "/" + kPhotoPlace,
                          std::string(kTemporaryCopySuffix));
         env.failOn(Operation::removeFile, std::string(kTemporaryCopySuffix), EIO);
         EXPECT_ANY_THROW(library.importCard(env));
       }},
      {"an import whose rename fails on a drive with safe renames", kPhotoPlace,
       [&](Library& library) {
         test::writeFile(library.card + "/" + kPhoto, "alpha");
         FaultEnv env;
         takeBeforeRename(env, library.target + "/" + kPhotoPlace,
                          std::string(kTemporaryCopySuffix));
         env.failOn(Operation::renameNoReplace, std::string(kTemporaryCopySuffix), EIO);
         EXPECT_ANY_THROW(library.importCard(env));
       }},
  };
  for (const Case& c : cases) {
    Library library;
    fileTwoPhotosInUnknown(library);
    c.run(library);
    const std::string taken = library.target + "/" + c.takenPlace;
    ASSERT_TRUE(fs::exists(taken)) << c.name;
    test::checkLibrary(defaultEnv(), library.target, library.cache);
    library.importCopiesAndExpectEachOnce(
        {{kOrganisedName, "one"}, {"IMG-20210305-WA0001.jpg", "two"}, {kPhoto, "alpha"}}, c.name);
    EXPECT_TRUE(fs::exists(taken)) << c.name;
    EXPECT_EQ(fs::exists(taken) ? readFile(taken) : "(gone)", "") << c.name;
  }
}

// A move recorded while the index could not be read, then the photo edited in place at the same
// size: the index does not take the move's old content for the edited file's.
TEST(CopyImportAfterFaultsTest, APhotoEditedBeforeItsMoveReachesTheIndexIsHashedAgain) {
  Library library;
  const std::string filed = library.target + "/2023/2023-05/2023-05-14/IMG-20230514-WA0001.jpg";
  test::writeFile(library.target + "/2020/held.jpg", "held");
  MediaScanner().hashExistingTarget(library.target, library.cache, nullptr);
  test::writeFile(library.card + "/IMG-20230514-WA0001.jpg", "alpha");
  FaultEnv env;
  failIndexReads(env, library);
  EXPECT_THROW(library.importCard(env), TargetIndexNotUpdated);
  ASSERT_EQ(readFile(filed), "alpha");

  // An orientation tag rewritten in place: same size, other content, a new time.
  test::writeFile(filed, "ALPHA");
  const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, filed.c_str(), times, 0), 0);
  test::checkLibrary(defaultEnv(), library.target, library.cache);

  library.importCopiesAndExpectEachOnce({{"IMG-20230514-WA0002.jpg", "ALPHA"}}, "edited");
  EXPECT_EQ(library.placesOf("alpha"), std::vector<std::string>{});
}

// An index file that can be neither read nor replaced (left by a run as another user): every
// import moves its photos and says that the index could not be updated, naming the file; the
// check says that it could not write the index.
TEST(CopyImportAfterFaultsTest, AnIndexThatCanBeNeitherReadNorReplacedStopsNoRun) {
  Library library;
  test::writeFile(library.target + "/2020/held.jpg", "held");
  MediaScanner().hashExistingTarget(library.target, library.cache, nullptr);
  FaultEnv env;
  failIndexReads(env, library, EACCES);
  env.failOn(Operation::rename, library.cache + ".tmp", EACCES);
  const std::string expected = "The target index could not be updated: the index file " +
                               library.cache +
                               " cannot be read (Permission denied); make it readable again, "
                               "then refresh the target index";
  for (const char* photo : {"IMG-20230514-WA0001.jpg", "IMG-20230515-WA0001.jpg"}) {
    test::writeFile(library.card + "/" + photo, photo);
    EXPECT_EQ(failureOf([&] { library.importCard(env); }), expected);
    EXPECT_EQ(library.placesOf(photo).size(), 1u) << photo;
  }
  const std::vector<std::string> errors = library.checkErrors(env);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(
      errors[0].find("the index file " + library.cache + " cannot be written (Permission denied)"),
      std::string::npos)
      << errors[0];

  library.importCopiesAndExpectEachOnce({{"a.jpg", "held"},
                                         {"IMG-20230514-WA0001.jpg", "IMG-20230514-WA0001.jpg"},
                                         {"IMG-20230515-WA0001.jpg", "IMG-20230515-WA0001.jpg"}},
                                        "index readable again");
  EXPECT_FALSE(fs::exists(targetJournalPath(library.cache)));
}

// A journal kept for later names a file in a date folder that cannot be examined: imports for
// other folders and the check go on, name that folder, and the journal is settled once it reads.
TEST(CopyImportAfterFaultsTest, AFolderThatCannotBeExaminedStopsNoRun) {
  Library library;
  const std::string folder = library.target + "/2023/2023-05/2023-05-14";
  test::writeFile(library.target + "/2020/held.jpg", "held");
  MediaScanner().hashExistingTarget(library.target, library.cache, nullptr);
  test::writeFile(library.card + "/IMG-20230514-WA0001.jpg", "alpha");
  {
    FaultEnv env;
    failIndexReads(env, library);
    EXPECT_THROW(library.importCard(env), TargetIndexNotUpdated);
  }
  ASSERT_TRUE(fs::exists(targetJournalPath(library.cache)));

  FaultEnv env;
  for (const Operation operation :
       {Operation::status, Operation::linkStatus, Operation::listDirectory})
    env.failOn(operation, folder, EACCES);
  test::writeFile(library.card + "/IMG-20230515-WA0001.jpg", "bravo");
  EXPECT_EQ(failureOf([&] { library.importCard(env); }),
            "The target index could not be updated: the folder " + folder +
                " or a file in it cannot be read (Permission denied); make it readable again, "
                "then refresh the target index");
  EXPECT_EQ(library.placesOf("bravo").size(), 1u);
  const std::vector<std::string> errors = library.checkErrors(env);
  EXPECT_FALSE(errors.empty());
  for (const std::string& error : errors)
    EXPECT_NE(error.find(folder), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(targetJournalPath(library.cache)));

  library.importCopiesAndExpectEachOnce({{"a.jpg", "held"},
                                         {"IMG-20230514-WA0002.jpg", "alpha"},
                                         {"IMG-20230515-WA0002.jpg", "bravo"}},
                                        "folder readable again");
  EXPECT_FALSE(fs::exists(targetJournalPath(library.cache)));
}

// The look-up keeps the entry of a photo in a folder that cannot be examined for a moment: a copy
// imported meanwhile goes below "duplicates", not beside it.
TEST(CopyImportAfterFaultsTest, AnIndexedPhotoThatCannotBeExaminedStillCounts) {
  Library library;
  const std::string held = library.target + "/2023/2023-05/2023-05-14/IMG-20230514-WA0001.jpg";
  test::writeFile(held, "alpha");
  MediaScanner().hashExistingTarget(library.target, library.cache, nullptr);
  test::writeFile(library.card + "/IMG-20230514-WA0001.jpg", "alpha");
  FaultEnv env;
  env.failOnPath(Operation::status, held, EACCES);
  library.importCard(env);
  EXPECT_EQ(library.placesOf("alpha").size(), 1u);
  EXPECT_NE(std::find(library.indexedPaths().begin(), library.indexedPaths().end(), held),
            library.indexedPaths().end());
}

// A check cancelled right after it organised "_unknown", one file into "duplicates": every rename
// is undone and the index says what it said before the check.
TEST(CopyImportAfterFaultsTest, ACancelledCheckLeavesTheIndexAsItFoundIt) {
  Library library;
  // The library holds the content of "_unknown/IMG-20230514-WA0009.jpg" at the name its date
  // folder would give it: the organiser sends it into "duplicates".
  test::writeFile(library.target + "/2023/2023-05/2023-05-14/IMG-20230514-WA0009.jpg", "held");
  for (const char* name : {"IMG-20230514-WA0005.jpg", "IMG-20230514-WA0006.jpg",
                           "IMG-20230515-WA0007.jpg", "IMG-20230516-WA0008.jpg"})
    test::writeFile(library.target + "/_unknown/" + name, name);
  test::writeFile(library.target + "/_unknown/IMG-20230514-WA0009.jpg", "held");
  MediaScanner().hashExistingTarget(library.target, library.cache, nullptr);
  const std::vector<std::string> before = library.indexedPaths();
  ASSERT_EQ(before.size(), 6u);

  ScriptedContext context;
  context.controlWordAtCheckpoint = 6;  // the organiser's five files, then the first discovery
  const TargetDuplicateResult result =
      targetDuplicateJob(defaultEnv(), library.target, library.cache, context, 1);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(readFile(library.target + "/_unknown/IMG-20230514-WA0009.jpg"), "held");
  EXPECT_FALSE(fs::exists(library.target + "/duplicates"));
  EXPECT_EQ(library.indexedPaths(), before);
}

}  // namespace
}  // namespace velmarq
