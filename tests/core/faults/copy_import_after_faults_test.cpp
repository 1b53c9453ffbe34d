// A run that a kill, a single I/O error or a drive without safe renames stopped part-way, then
// the import of a card that holds a copy of what the library holds: the content must stay in the
// library once outside "duplicates", and nothing that another program wrote may go.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
};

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
         try {
           test::checkLibrary(env, library.target, library.cache);
           ADD_FAILURE() << "the check did not fail";
         } catch (const std::exception& error) {
           EXPECT_NE(std::string(error.what()).find("1 file was moved to its date folder"),
                     std::string::npos)
               << error.what();
         }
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

}  // namespace
}  // namespace velmarq
