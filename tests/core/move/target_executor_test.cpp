#include "velmarq/move/target_executor.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "support/fault_env.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "velmarq/base/errors.h"
#include "velmarq/library/target_journal.h"
#include "velmarq/media/content_hash.h"
#include "velmarq/plan/target_planner.h"
#include "velmarq/text/unicode_text.h"

namespace velmarq {
namespace {

namespace fs = std::filesystem;
using test::FaultEnv;
using test::filesBelow;
using test::pathExists;
using test::readFile;
using test::TempDir;
using test::writeFile;
using Operation = FaultEnv::Operation;

// The plan's record of a file as the scan saw it.
MoveAction moveOf(const std::string& source, const std::string& destination,
                  bool isDuplicate = false) {
  return MoveAction{source, destination, sha256Path(defaultEnv(), source), isDuplicate,
                    static_cast<int64_t>(fs::file_size(source))};
}

std::string randomBytes(size_t size) {
  std::mt19937 generator(static_cast<unsigned>(size));
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    byte = static_cast<char>(generator() & 0xFF);
  }
  return bytes;
}

// Runs `action` and returns the text of the FileSystemException it throws ("" when none).
template <typename Action>
std::string failureOf(Action action) {
  try {
    action();
  } catch (const FileSystemException& error) {
    return error.what();
  }
  return "";
}

std::string fileSystemText(const std::string& message, const std::string& path) {
  return "FileSystemException: " + message + ", path = '" + path + "'";
}

// Every file below `root` whose name ends with the temporary suffix.
std::vector<std::string> temporaryCopiesBelow(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().string().ends_with(kTemporaryCopySuffix)) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

class TargetExecutorTest : public ::testing::Test {
 protected:
  std::string source(const std::string& relative) const { return dir_.file("S/" + relative); }
  std::string target(const std::string& relative) const { return dir_.file("T/" + relative); }

  std::vector<PhotoSource> sourcesCleaned() const { return {PhotoSource{dir_.file("S"), true}}; }

  void execute(const std::vector<MoveAction>& moves, const std::vector<PhotoSource>& sources = {}) {
    TargetExecutor executor(env_);
    executor.execute(
        moves, [this](const OperationProgress& progress) { reports_.push_back(progress); },
        sources);
  }

  TempDir dir_;
  FaultEnv env_;
  std::vector<OperationProgress> reports_;
};

TEST_F(TargetExecutorTest, MovesFilesAndKeepsTheirTimes) {
  writeFile(source("2019/Trip/a.jpg"), "alpha");
  writeFile(source("b.MOV"), "movie");
  const struct timespec times[2] = {{1600000000, 0}, {1600000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source("b.MOV").c_str(), times, 0), 0);
  const std::vector<MoveAction> moves = {moveOf(source("2019/Trip/a.jpg"), target("2019/a.jpg")),
                                         moveOf(source("b.MOV"), target("b.MOV"))};
  TargetExecutor executor;  // the operating system's file system
  std::vector<OperationProgress> reports;
  executor.execute(moves, [&](const OperationProgress& progress) { reports.push_back(progress); },
                   {});
  EXPECT_EQ(readFile(target("2019/a.jpg")), "alpha");
  EXPECT_EQ(readFile(target("b.MOV")), "movie");
  EXPECT_FALSE(pathExists(source("2019/Trip/a.jpg")));
  EXPECT_FALSE(pathExists(source("b.MOV")));
  EXPECT_TRUE(pathExists(source("2019/Trip")));  // no clean-up asked for
  struct stat info;
  ASSERT_EQ(::stat(target("b.MOV").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 123456789);
  const std::vector<OperationProgress> expected = {
      {"Moving files", 1, 2, source("2019/Trip/a.jpg")},
      {"Moving files", 2, 2, source("b.MOV")},
  };
  EXPECT_EQ(reports, expected);
  EXPECT_TRUE(temporaryCopiesBelow(dir_.file("T")).empty());
}

// Sets the process's file-creation mask for one test and restores the one before.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

mode_t permissionBitsOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    ADD_FAILURE() << "cannot examine " << path;
    return 0;
  }
  return info.st_mode & 07777;
}

std::string octalName(mode_t mode) {
  char name[32];
  std::snprintf(name, sizeof name, "mode%04o.jpg", static_cast<unsigned>(mode));
  return name;
}

// The copy gets the source's permission bits, whatever the process's file-creation mask would
// clear.
TEST_F(TargetExecutorTest, MovedFilesKeepTheirPermissionBits) {
  const ScopedUmask umask(027);
  const mode_t modes[] = {0664, 0644, 0600, 0755, 0444, 0666};
  std::vector<MoveAction> moves;
  for (const mode_t mode : modes) {
    const std::string name = octalName(mode);
    writeFile(source(name), name);
    ASSERT_EQ(::chmod(source(name).c_str(), mode), 0);
    moves.push_back(moveOf(source(name), target(name)));
  }
  execute(moves);
  for (const mode_t mode : modes) {
    const std::string name = octalName(mode);
    EXPECT_EQ(permissionBitsOf(target(name)), mode) << name;
  }
}

// FAT and exFAT keep no permission bits, and some of their drivers refuse to set them; the move
// goes on with the bits the drive shows. A refusal for another reason still fails the move (see
// NothingIsLostWhenAnyStepFails).
TEST_F(TargetExecutorTest, PermissionBitsTheDriveRefusesDoNotFailTheMove) {
  for (const int refusal : {ENOSYS, EPERM, EOPNOTSUPP}) {
    TempDir dir;
    const std::string from = dir.file("S/photo.jpg");
    const std::string to = dir.file("T/2024/photo.jpg");
    writeFile(from, "alpha");
    FaultEnv env;
    env.failOn(Operation::setPermissions, "", refusal);
    TargetExecutor(env).execute({moveOf(from, to)}, nullptr, {});
    EXPECT_EQ(readFile(to), "alpha") << refusal;
    EXPECT_FALSE(pathExists(from)) << refusal;
    EXPECT_EQ(env.calls(Operation::setPermissions).size(), 1u) << refusal;
  }
}

TEST_F(TargetExecutorTest, CopyIsDurableBeforeTheSourceGoes) {
  // The copy is flushed before it is renamed, its folder after the rename and before the source
  // is removed.
  writeFile(source("a.jpg"), "alpha");
  ASSERT_TRUE(fs::create_directories(dir_.file("T")));
  const MoveAction move = moveOf(source("a.jpg"), target("2024/05/a.jpg"));
  execute({move});
  const std::string temporary = target("2024/05/a.jpg.velmarq-tmp");
  const std::vector<std::string> log = env_.log();
  const auto position = [&](const std::string& call) {
    return std::find(log.begin(), log.end(), call) - log.begin();
  };
  const auto syncCopy = position("syncFile " + temporary);
  const auto rename = position("renameNoReplace " + temporary);
  const auto syncFolder = position("syncDirectory " + target("2024/05"));
  const auto syncCreated = position("syncDirectory " + target("2024"));
  const auto syncTarget = position("syncDirectory " + dir_.file("T"));
  const auto remove = position("removeFile " + source("a.jpg"));
  const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(log.size());
  ASSERT_LT(remove, end);
  EXPECT_LT(position("append " + temporary), syncCopy);  // the flush follows the content
  EXPECT_LT(syncCopy, rename);
  EXPECT_LT(rename, syncFolder);
  EXPECT_LT(syncFolder, remove);
  EXPECT_LT(syncCreated, remove);                            // the entry of the new folder 05
  EXPECT_LT(syncTarget, remove);                             // the entry of the new folder 2024
  EXPECT_EQ(position("syncDirectory " + dir_.path()), end);  // T existed already
}

TEST_F(TargetExecutorTest, SecondOfThreeMovesFails) {
  writeFile(source("2019/a.jpg"), "alpha");
  writeFile(source("2019/b.jpg"), "bravo");
  writeFile(source("2019/c.jpg"), "charlie");
  writeFile(source("emptied/.DS_Store"), "");
  const std::vector<MoveAction> moves = {moveOf(source("2019/a.jpg"), target("a.jpg")),
                                         moveOf(source("2019/b.jpg"), target("b.jpg")),
                                         moveOf(source("2019/c.jpg"), target("c.jpg"))};
  writeFile(source("2019/b.jpg"), "bravo, edited after the scan");
  EXPECT_EQ(failureOf([&] { execute(moves, sourcesCleaned()); }),
            fileSystemText("The source file has changed since the scan", source("2019/b.jpg")));
  EXPECT_EQ(readFile(target("a.jpg")), "alpha");
  EXPECT_FALSE(pathExists(source("2019/a.jpg")));
  EXPECT_EQ(readFile(source("2019/b.jpg")), "bravo, edited after the scan");
  EXPECT_FALSE(pathExists(target("b.jpg")));
  EXPECT_EQ(readFile(source("2019/c.jpg")), "charlie");
  EXPECT_FALSE(pathExists(target("c.jpg")));
  EXPECT_FALSE(pathExists(source("emptied")));  // the clean-up ran
  EXPECT_TRUE(temporaryCopiesBelow(dir_.file("T")).empty());
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[1], (OperationProgress{"Moving files", 2, 3, source("2019/b.jpg")}));
}

TEST_F(TargetExecutorTest, ChecksBeforeTheCopyTouchNothing) {
  writeFile(source("notes.txt"), "text");
  writeFile(source("gone.jpg"), "gone");
  writeFile(source("edited.jpg"), "edited");
  const MoveAction unsupported = moveOf(source("notes.txt"), target("new/notes.txt"));
  const MoveAction deleted = moveOf(source("gone.jpg"), target("new/gone.jpg"));
  const MoveAction edited = moveOf(source("edited.jpg"), target("new/edited.jpg"));
  fs::remove(source("gone.jpg"));
  writeFile(source("edited.jpg"), "edite!");  // same size, other content
  struct Case {
    MoveAction move;
    std::string expected;
  };
  const Case cases[] = {
      {unsupported,
       fileSystemText("Only supported photo and video files can be moved", source("notes.txt"))},
      {deleted, fileSystemText("The source file no longer exists", source("gone.jpg"))},
      {edited, fileSystemText("The source file has changed since the scan", source("edited.jpg"))},
  };
  for (const Case& c : cases) {
    FaultEnv env;
    TargetExecutor executor(env);
    EXPECT_EQ(failureOf([&] { executor.execute({c.move}, nullptr, {}); }), c.expected);
    EXPECT_FALSE(pathExists(target("new"))) << c.expected;
    EXPECT_TRUE(env.calls(Operation::openForWriting).empty()) << c.expected;
  }
  EXPECT_EQ(readFile(source("notes.txt")), "text");
  EXPECT_EQ(readFile(source("edited.jpg")), "edite!");
}

TEST_F(TargetExecutorTest, UnsupportedSourceIsNotEvenExamined) {
  writeFile(source("notes.txt"), "text");
  EXPECT_NE(failureOf([&] { execute({moveOf(source("notes.txt"), target("notes.txt"))}); }), "");
  EXPECT_TRUE(env_.log().empty());
}

TEST_F(TargetExecutorTest, DestinationThatAppearedAfterPlanningStays) {
  writeFile(source("a.jpg"), "alpha");
  const MoveAction move = moveOf(source("a.jpg"), target("a.jpg"));
  writeFile(target("a.jpg"), "someone else's photo");
  EXPECT_EQ(failureOf([&] { execute({move}); }),
            fileSystemText("The destination file was created after the plan was generated",
                           target("a.jpg")));
  EXPECT_EQ(readFile(target("a.jpg")), "someone else's photo");
  EXPECT_EQ(readFile(source("a.jpg")), "alpha");
  EXPECT_FALSE(pathExists(target("a.jpg.velmarq-tmp")));
  EXPECT_EQ(env_.calls(Operation::syncFile).size(), 1u);  // the check follows the copy
}

TEST_F(TargetExecutorTest, DestinationCreatedJustBeforeTheRenameSurvives) {
  writeFile(source("a.jpg"), "alpha");
  const MoveAction move = moveOf(source("a.jpg"), target("a.jpg"));
  // Appears after the existence check, while the rename is about to run.
  env_.beforeEach(Operation::renameNoReplace,
                  [&](const std::string&) { writeFile(target("a.jpg"), "intruder"); });
  EXPECT_EQ(failureOf([&] { execute({move}); }),
            fileSystemText("The destination file was created after the plan was generated",
                           target("a.jpg")));
  EXPECT_EQ(readFile(target("a.jpg")), "intruder");
  EXPECT_EQ(readFile(source("a.jpg")), "alpha");
  EXPECT_FALSE(pathExists(target("a.jpg.velmarq-tmp")));
}

// Another program changes the source after it was copied and before it is deleted: the copy of
// the scanned content is in place, and the changed source must stay, or the change is lost.
TEST_F(TargetExecutorTest, SourceChangedAfterItsCopyStays) {
  struct Case {
    const char* name;
    void (*change)(const std::string& source);
  };
  const Case cases[] = {
      {"edited in place",
       [](const std::string& source) { writeFile(source, "alpha, edited by hand"); }},
      {"saved over by an editor that keeps size and time",
       [](const std::string& source) {
         struct stat before;
         ASSERT_EQ(::stat(source.c_str(), &before), 0);
         const std::string saved = source + ".saving";
         writeFile(saved, "ALPHA");
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, saved.c_str(), times, 0), 0);
         ASSERT_EQ(::rename(saved.c_str(), source.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string from = dir.file("S/a.jpg");
    const std::string to = dir.file("T/a.jpg");
    writeFile(from, "alpha");
    const MoveAction move = moveOf(from, to);
    const std::string changed = [&] {
      FaultEnv env;
      bool done = false;
      // The folder of the destination is flushed after the rename, right before the source goes.
      env.beforeEach(Operation::syncDirectory, [&](const std::string&) {
        if (!done) {
          done = true;
          c.change(from);
        }
      });
      TargetExecutor executor(env);
      return failureOf([&] { executor.execute({move}, nullptr, {}); });
    }();
    EXPECT_EQ(changed, fileSystemText("The source file has changed since the scan", from))
        << c.name;
    ASSERT_TRUE(pathExists(from)) << c.name;
    EXPECT_NE(readFile(from), "alpha") << c.name;
    EXPECT_EQ(readFile(to), "alpha") << c.name;
    EXPECT_FALSE(pathExists(to + ".velmarq-tmp")) << c.name;
  }
}

// A destination that names the source itself, through whatever spelling, is taken: the move is
// refused and the file, the only copy of its content, stays.
TEST_F(TargetExecutorTest, MoveOntoTheSourceItselfIsRefused) {
  writeFile(source("a.jpg"), "alpha");
  fs::create_directories(dir_.file("T"));
  fs::create_directory_symlink(dir_.file("S"), dir_.file("T/linked"));
  ASSERT_EQ(::link(source("a.jpg").c_str(), dir_.file("T/hard.jpg").c_str()), 0);
  const std::string spellings[] = {
      source("a.jpg"),           dir_.file("S//a.jpg"),       dir_.file("S/./a.jpg"),
      dir_.file("T/../S/a.jpg"), dir_.file("T/linked/a.jpg"), dir_.file("T/hard.jpg"),
  };
  for (const std::string& destination : spellings) {
    MoveAction move = moveOf(source("a.jpg"), destination);
    EXPECT_EQ(failureOf([&] { execute({move}); }),
              fileSystemText("The destination file was created after the plan was generated",
                             destination));
    EXPECT_EQ(readFile(source("a.jpg")), "alpha") << destination;
    EXPECT_EQ(readFile(dir_.file("T/hard.jpg")), "alpha") << destination;
    EXPECT_FALSE(pathExists(destination + ".velmarq-tmp")) << destination;
  }
}

// The planner does not stop a source from lying inside the target, and one file may be listed
// under two overlapping sources; files then are planned onto their own paths (which get
// collision names) and moved twice. Whatever such a plan does, every content is still there.
TEST_F(TargetExecutorTest, OverlappingSourcesAndTargetLoseNothing) {
  const std::string targetPath = dir_.file("T");
  writeFile(target("2023/a.jpg"), "alpha");
  writeFile(target("inbox/b.jpg"), "bravo");
  writeFile(target("inbox/old/c.jpg"), "charlie");
  const auto fileOf = [](const std::string& path, const std::string& sourcePath) {
    return MediaFile{path, sourcePath, static_cast<int64_t>(fs::file_size(path)),
                     sha256Path(defaultEnv(), path), std::nullopt};
  };
  const std::vector<PhotoSource> sources = {
      PhotoSource{targetPath, true, SourceOrganizationMode::preserveFolderStructure},
      PhotoSource{target("inbox"), true, SourceOrganizationMode::captureDate},
  };
  const std::vector<MediaFile> files = {
      fileOf(target("2023/a.jpg"), targetPath),
      fileOf(target("inbox/b.jpg"), targetPath),
      fileOf(target("inbox/old/c.jpg"), targetPath),
      fileOf(target("inbox/b.jpg"), target("inbox")),
      fileOf(target("inbox/old/c.jpg"), target("inbox")),
  };
  const std::vector<MoveAction> moves = TargetPlanner(env_).createPlan(
      TargetDateFolderFormat::yearMonthDay, {}, files, sources, targetPath);
  ASSERT_EQ(moves.size(), 5u);
  EXPECT_EQ(moves[0],
            moveOf(target("2023/a.jpg"),
                   target("2023/a__" +
                          sha256Path(defaultEnv(), target("2023/a.jpg")).substr(0, 12) + ".jpg")));
  // The second move of a file listed twice finds its source gone, and the execution stops.
  EXPECT_EQ(failureOf([&] { execute(moves, sources); }),
            fileSystemText("The source file no longer exists", target("inbox/b.jpg")));
  std::multiset<std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
    if (entry.is_regular_file()) {
      contents.insert(readFile(entry.path().string()));
    }
  }
  EXPECT_EQ(contents, (std::multiset<std::string>{"alpha", "bravo", "charlie"}));
  EXPECT_TRUE(temporaryCopiesBelow(targetPath).empty());
}

TEST_F(TargetExecutorTest, LeftoverTemporaryCopyIsReplaced) {
  writeFile(source("IMG_0001.JPG"), "the real photo");
  writeFile(target("2023/IMG_0001.JPG.velmarq-tmp"), "half a photo from an earlier run");
  execute({moveOf(source("IMG_0001.JPG"), target("2023/IMG_0001.JPG"))});
  EXPECT_EQ(readFile(target("2023/IMG_0001.JPG")), "the real photo");
  EXPECT_FALSE(pathExists(target("2023/IMG_0001.JPG.velmarq-tmp")));
  EXPECT_FALSE(pathExists(source("IMG_0001.JPG")));
}

// A name near the 255-byte limit of most file systems: the destination plus the suffix would not
// fit, so the temporary copy gets a shorter name of its own.
TEST_F(TargetExecutorTest, LongFileNamesAreMovedAmongOthers) {
  const std::string longName = std::string(246, 'x') + ".jpg";
  ASSERT_EQ(longName.size(), 250u);
  writeFile(source("a.jpg"), "alpha");
  writeFile(source(longName), "long");
  writeFile(source("c.jpg"), "charlie");
  const std::vector<MoveAction> moves = {moveOf(source("a.jpg"), target("2023/a.jpg")),
                                         moveOf(source(longName), target("2023/" + longName)),
                                         moveOf(source("c.jpg"), target("2023/c.jpg"))};
  // A copy of the long name left behind by an interrupted earlier run is found and replaced.
  writeFile(temporaryCopyPath(target("2023/" + longName)), "half a copy");
  execute(moves);
  EXPECT_EQ(readFile(target("2023/a.jpg")), "alpha");
  EXPECT_EQ(readFile(target("2023/" + longName)), "long");
  EXPECT_EQ(readFile(target("2023/c.jpg")), "charlie");
  EXPECT_FALSE(pathExists(source(longName)));
  EXPECT_TRUE(temporaryCopiesBelow(dir_.file("T")).empty());
}

TEST(TemporaryCopyPathTest, FitsTheNameLimitAndStaysBesideTheDestination) {
  const std::string folder = "/T/2023/2023-05/2023-05-14/";
  const std::string threeByteChar = "\xE2\x82\xAC";  // the euro sign
  const std::string names[] = {
      "IMG_0001.JPG",
      std::string(239, 'a') + ".jpg",  // 243 bytes: the longest that takes the plain suffix
      std::string(240, 'a') + ".jpg",
      std::string(246, 'a') + ".jpg",
      std::string(251, 'a') + ".jpg",
      "\xFF" + std::string(249, 'b') + ".jpg",
      [&] {
        std::string name;
        while (name.size() < 246)
          name += threeByteChar;
        return name + ".jpg";
      }(),
  };
  for (const std::string& name : names) {
    const std::string temporary = temporaryCopyPath(folder + name);
    ASSERT_TRUE(temporary.starts_with(folder)) << name;
    const std::string temporaryName = temporary.substr(folder.size());
    EXPECT_EQ(temporaryName.find('/'), std::string::npos) << name;
    EXPECT_LE(temporaryName.size(), 255u) << name;
    EXPECT_TRUE(temporaryName.ends_with(kTemporaryCopySuffix)) << name;
    if (name.size() + kTemporaryCopySuffix.size() <= 255) {
      EXPECT_EQ(temporaryName, name + std::string(kTemporaryCopySuffix));
    } else {
      // Shortened at a character boundary, so a valid UTF-8 name gives a valid UTF-8 name.
      EXPECT_EQ(findInvalidUtf8(temporaryName) == std::string::npos,
                findInvalidUtf8(name) == std::string::npos)
          << name;
      EXPECT_EQ(temporaryCopyPath(folder + name), temporary);  // found again next time
    }
  }
  // Long names that differ only near their end still have temporary names of their own.
  EXPECT_NE(temporaryCopyPath(folder + std::string(246, 'a') + "1.jpg"),
            temporaryCopyPath(folder + std::string(246, 'a') + "2.jpg"));
}

TEST_F(TargetExecutorTest, CorruptCopyIsRejected) {
  writeFile(source("a.jpg"), "alpha");
  env_.corruptNewFiles();
  EXPECT_EQ(failureOf([&] { execute({moveOf(source("a.jpg"), target("a.jpg"))}); }),
            fileSystemText("Hash verification of the copy failed", target("a.jpg.velmarq-tmp")));
  EXPECT_EQ(readFile(source("a.jpg")), "alpha");
  EXPECT_FALSE(pathExists(target("a.jpg")));
  EXPECT_FALSE(pathExists(target("a.jpg.velmarq-tmp")));
}

// Whatever step of a move fails, the content is complete at the source or at the destination,
// and no temporary copy remains.
TEST_F(TargetExecutorTest, NothingIsLostWhenAnyStepFails) {
  struct Case {
    Operation operation;
    std::string pathPart;
    int errorNumber;
    bool destinationMade;  // the step fails after the copy is in place
  };
  const Case cases[] = {
      {Operation::createDirectories, "", EACCES, false},
      {Operation::append, "", ENOSPC, false},
      {Operation::setPermissions, "", EIO, false},
      {Operation::syncFile, "", EIO, false},
      {Operation::closeFile, "", EIO, false},  // some file systems report write errors only here
      {Operation::renameNoReplace, "", EIO, false},
      {Operation::syncDirectory, "", EIO, true},
      {Operation::removeFile, "photo.jpg", EACCES, true},
  };
  const std::string content = randomBytes(300000);
  for (const Case& c : cases) {
    TempDir dir;
    const std::string from = dir.file("S/photo.jpg");
    const std::string to = dir.file("T/2024/photo.jpg");
    writeFile(from, content);
    const MoveAction move = moveOf(from, to);
    FaultEnv env;
    env.failOn(c.operation, c.pathPart, c.errorNumber);
    TargetExecutor executor(env);
    try {
      executor.execute({move}, nullptr, {});
      ADD_FAILURE() << "no failure";
    } catch (const FileSystemException& error) {
      EXPECT_EQ(error.osErrorCode(), c.errorNumber) << error.what();
    }
    // The source is deleted only after everything else succeeded.
    ASSERT_TRUE(pathExists(from));
    EXPECT_EQ(sha256Path(defaultEnv(), from), move.sha256);
    EXPECT_EQ(pathExists(to), c.destinationMade) << static_cast<int>(c.operation);
    if (pathExists(to)) {
      EXPECT_EQ(sha256Path(defaultEnv(), to), move.sha256);
    }
    EXPECT_FALSE(pathExists(to + ".velmarq-tmp")) << static_cast<int>(c.operation);
  }
}

// On a drive without no-replace renames or hard links (FAT, exFAT) the copy is renamed over an
// empty placeholder. When that rename fails on a failing card, the placeholder's removal may fail
// too: the placeholder then stays, and the journal's record of it lets the next run's settling
// remove it, so that the photo gets its own name.
TEST_F(TargetExecutorTest, FailedRenameOverAPlaceholderLeavesWhatTheNextRunClears) {
  using Files = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    bool placeholderStays;  // its removal fails as well
    Files leftAtTheTarget;  // by the failed move
  };
  const Case cases[] = {
      {"the placeholder cannot be removed", true, Files{{"2024/a.jpg", ""}}},
      {"the placeholder is removed", false, Files{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string targetPath = dir.file("T");
    const std::string cachePath = dir.file("cache/index.json");
    writeFile(dir.file("S/a.jpg"), "alpha");
    const MoveAction move = moveOf(dir.file("S/a.jpg"), dir.file("T/2024/a.jpg"));
    FaultEnv env;
    env.behaveLike(FaultEnv::FileSystem::fatLike);
    env.failOn(Operation::rename, std::string(kTemporaryCopySuffix));
    if (c.placeholderStays)
      env.failOnPath(Operation::removeFile, move.destination);
    {
      TargetMoveJournal journal(env, cachePath);
      EXPECT_NE(failureOf([&] { TargetExecutor(env).execute({move}, nullptr, {}, &journal); }), "");
    }
    EXPECT_EQ(readFile(move.source), "alpha");
    EXPECT_EQ(filesBelow(targetPath), c.leftAtTheTarget);

    applyTargetJournal(defaultEnv(), targetPath, cachePath);
    EXPECT_EQ(filesBelow(targetPath), Files{});
    TargetExecutor().execute({move}, nullptr, {});
    EXPECT_EQ(filesBelow(targetPath), (Files{{"2024/a.jpg", "alpha"}}));
    EXPECT_FALSE(pathExists(move.source));
  }
}

// A rename that fails may find a file at the destination that appeared after the check before it:
// the executor takes an empty file there for a placeholder, but never removes one that holds
// content.
TEST_F(TargetExecutorTest, FailedRenameNeverRemovesAFileThatHoldsContent) {
  writeFile(source("a.jpg"), "alpha");
  const MoveAction move = moveOf(source("a.jpg"), target("a.jpg"));
  env_.beforeEach(Operation::renameNoReplace,
                  [&](const std::string&) { writeFile(move.destination, "intruder"); });
  env_.failOn(Operation::renameNoReplace);
  EXPECT_NE(failureOf([&] { execute({move}); }), "");
  EXPECT_EQ(readFile(move.source), "alpha");
  EXPECT_EQ(filesBelow(dir_.file("T")),
            (std::map<std::string, std::string>{{"a.jpg", "intruder"}}));
}

// A real full file system: a small tmpfs as the target, in a mount namespace of this test
// process alone. Needs the right to mount; skipped where it is missing.
TEST_F(TargetExecutorTest, FullFileSystemLosesNothing) {
  const std::string mountPoint = dir_.file("T");
  fs::create_directories(mountPoint);
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  }
  const std::string content = randomBytes(200000);
  writeFile(source("big.mp4"), content);
  writeFile(source("small.jpg"), "small");
  const std::vector<MoveAction> moves = {moveOf(source("small.jpg"), target("small.jpg")),
                                         moveOf(source("big.mp4"), target("video/big.mp4"))};
  std::string failure;
  try {
    TargetExecutor executor;
    executor.execute(moves, nullptr, {});
  } catch (const FileSystemException& error) {
    failure = error.what();
    EXPECT_EQ(error.osErrorCode(), ENOSPC);
  }
  const bool leftover = pathExists(target("video/big.mp4.velmarq-tmp"));
  const bool destination = pathExists(target("video/big.mp4"));
  const std::string small = readFile(target("small.jpg"));
  ::umount2(mountPoint.c_str(), MNT_DETACH);
  EXPECT_NE(failure.find("No space left on device"), std::string::npos) << failure;
  EXPECT_EQ(small, "small");
  EXPECT_FALSE(leftover);
  EXPECT_FALSE(destination);
  EXPECT_EQ(readFile(source("big.mp4")), content);
}

// ---- Clean-up of emptied source folders ----------------------------------------------------

class CleanupTest : public TargetExecutorTest {
 protected:
  void cleanUp(const std::vector<PhotoSource>& sources) { execute({}, sources); }
};

TEST_F(CleanupTest, MetadataOnlyFoldersGoAndTheRootStays) {
  writeFile(source(".DS_Store"), "");
  writeFile(source("2019/Trip/.DS_Store"), "");
  writeFile(source("2019/Trip/._IMG_1.JPG"), "");
  writeFile(source("2020/@eaDir/IMG_2.JPG/SYNOPHOTO_THUMB_M.jpg"), "thumb");
  writeFile(source("2020/Thumbs.db"), "");
  writeFile(source("2020/desktop.ini"), "");
  fs::create_directories(source("p/q/r"));
  fs::create_directories(source("v/._empty"));
  cleanUp(sourcesCleaned());
  EXPECT_TRUE(reports_.empty());
  for (const char* gone : {"2019", "2020", "p", "v"}) {
    EXPECT_FALSE(pathExists(source(gone))) << gone;
  }
  EXPECT_TRUE(pathExists(source(".DS_Store")));
  EXPECT_TRUE(pathExists(dir_.file("S")));
}

TEST_F(CleanupTest, FoldersWithAnythingElseStay) {
  struct Case {
    const char* keptFile;  // relative to the source, must survive with its folder
  };
  const Case cases[] = {
      {"@eaDir/SYNOPHOTO_THUMB_M.jpg"},  // "@eaDir" in the root is treated like any folder
      {"recycle/#recycle/.DS_Store"},    // never looked into
      {"recycle/#snapshot/IMG.JPG"},    {"thumbs/Thumbs.DB"},  // other letter case
      {"photo/._hidden/photo.jpg"},                            // a "._" folder with content
      {"deep/a/b/c/IMG_3.JPG"},
  };
  for (const Case& c : cases) {
    writeFile(source(c.keptFile), "keep");
  }
  writeFile(source("deep/a/.DS_Store"), "");
  writeFile(dir_.file("elsewhere.jpg"), "x");
  fs::create_directories(source("link"));
  fs::create_symlink(dir_.file("elsewhere.jpg"), source("link/to-file"));
  fs::create_directories(source("dangling"));
  fs::create_symlink(dir_.file("nowhere"), source("dangling/._link"));
  fs::create_directory_symlink(dir_.file("T"), source("dirlink"));
  fs::create_directories(dir_.file("T/empty"));
  cleanUp(sourcesCleaned());
  for (const Case& c : cases) {
    EXPECT_EQ(readFile(source(c.keptFile)), "keep") << c.keptFile;
  }
  EXPECT_TRUE(pathExists(source("deep/a/.DS_Store")));
  EXPECT_TRUE(pathExists(source("link/to-file")));
  EXPECT_FALSE(pathExists(source("dangling")));   // a disposable name, whatever it is
  EXPECT_TRUE(pathExists(source("dirlink")));     // a link in the root is no folder
  EXPECT_TRUE(pathExists(dir_.file("T/empty")));  // and is not followed
}

TEST_F(CleanupTest, OnlyChosenSourcesAreCleanedEachOnce) {
  fs::create_directories(source("empty"));
  fs::create_directories(dir_.file("K/empty"));
  const std::vector<PhotoSource> sources = {
      PhotoSource{dir_.file("S"), true},        PhotoSource{dir_.file("K"), false},
      PhotoSource{dir_.file("S"), true},        PhotoSource{dir_.file("S/"), false},
      PhotoSource{dir_.file("vanished"), true},
  };
  cleanUp(sources);
  EXPECT_FALSE(pathExists(source("empty")));
  EXPECT_TRUE(pathExists(dir_.file("K/empty")));
  EXPECT_EQ(env_.calls(Operation::listDirectory),
            (std::vector<std::string>{dir_.file("S"), source("empty"), source("empty")}));
}

// A source may lie inside another one. Cleaning the outer source leaves the inner source's folder
// alone, by whatever spelling the inner source was chosen: it is not removed, and unless the
// inner source asked for it, nothing inside it is either.
TEST_F(CleanupTest, SourceFoldersInsideACleanedSourceStay) {
  fs::create_directories(source("phone/empty"));
  fs::create_directories(source("camera/empty"));
  fs::create_directories(source("card"));
  fs::create_directories(source("other/empty"));
  fs::create_directory_symlink(dir_.file("S"), dir_.file("L"));
  cleanUp({PhotoSource{dir_.file("S"), true}, PhotoSource{source("phone"), false},
           PhotoSource{source("camera"), true}, PhotoSource{dir_.file("L/card/"), false}});
  EXPECT_TRUE(pathExists(source("phone/empty")));
  EXPECT_TRUE(pathExists(source("camera")));
  EXPECT_FALSE(pathExists(source("camera/empty")));  // cleaned as a source of its own
  EXPECT_TRUE(pathExists(source("card")));
  EXPECT_FALSE(pathExists(source("other")));
}

TEST_F(CleanupTest, FailuresInsideTheCleanupAreAbsorbed) {
  fs::create_directories(source("a/stuck"));
  fs::create_directories(source("b"));
  fs::create_directories(dir_.file("U/unlistable/empty"));
  env_.failOn(Operation::removeEmptyDirectory, "stuck", EBUSY);
  env_.failOn(Operation::listDirectory, "/U", EACCES);
  cleanUp({PhotoSource{dir_.file("S"), true}, PhotoSource{dir_.file("U"), true}});
  EXPECT_TRUE(pathExists(source("a/stuck")));
  EXPECT_FALSE(pathExists(source("b")));
  EXPECT_TRUE(pathExists(dir_.file("U/unlistable/empty")));
}

TEST_F(CleanupTest, RootWhoseExistenceCannotBeToldFailsTheExecution) {
  writeFile(source("a.jpg"), "alpha");
  writeFile(source("b.jpg"), "bravo");
  const MoveAction failing = moveOf(source("b.jpg"), target("b.jpg"));
  fs::remove(source("b.jpg"));
  fs::create_directories(dir_.file("R/empty"));
  fs::create_directories(source("empty"));
  env_.failOn(Operation::status, dir_.file("Q"), EACCES);
  const std::vector<PhotoSource> sources = {PhotoSource{dir_.file("Q"), true},
                                            PhotoSource{dir_.file("S"), true}};
  try {
    execute({moveOf(source("a.jpg"), target("a.jpg")), failing}, sources);
    ADD_FAILURE() << "no failure";
  } catch (const FileSystemException& error) {
    EXPECT_EQ(error.path(), dir_.file("Q"));  // in place of the move's failure
    EXPECT_EQ(error.osErrorCode(), EACCES);
  }
  EXPECT_EQ(readFile(target("a.jpg")), "alpha");
  EXPECT_TRUE(pathExists(source("empty")));  // the next root was not cleaned
}

}  // namespace
}  // namespace velmarq
