/*
 * Checks the POSIX Env behind defaultEnv against real files in a temporary folder. It covers
 * reading, refusals by errno, write modes and permissions, listing through a folder link, each
 * form of the no-replace rename, and the whole-file helpers. errorOf turns a thrown
 * FileSystemException into its OS error number so cases can be compared as a table.
 */
#include "velmarq/env/env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "env/posix_env.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "velmarq/base/errors.h"

namespace velmarq {
namespace {

namespace fs = std::filesystem;
using test::pathExists;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The OS error number of the FileSystemException that `action` throws; 0 when it throws none.
template <typename Action>
int errorOf(Action action) {
  try {
    action();
  } catch (const FileSystemException& error) {
    // An exception without an OS error gives -1, which keeps it apart from no exception at all
    // (0); other exception types pass through.
    return error.osErrorCode().value_or(-1);
  }
  return 0;
}

TEST(PosixEnvTest, OpensARegularFileForReadingInEveryWay) {
  TempDir dir;
  writeFile(dir.file("a.jpg"), "twelve bytes");
  const std::unique_ptr<ReadableFile> file = defaultEnv().openForReading(dir.file("a.jpg"));
  EXPECT_EQ(file->status().sizeBytes, 12);
  EXPECT_TRUE(file->status().isFile());
  char buffer[32];
  // readAt from offset 7 of the 12 bytes returns only the 5 left, and read below still starts at
  // offset 0.
  EXPECT_EQ(file->readAt(7, buffer, sizeof buffer), 5u);
  EXPECT_EQ(std::string(buffer, 5), "bytes");
  EXPECT_EQ(file->read(buffer, 6), 6u);
  EXPECT_EQ(std::string(buffer, 6), "twelve");
  EXPECT_EQ(file->read(buffer, sizeof buffer), 6u);
  // Once all 12 bytes have been read, read returns 0.
  EXPECT_EQ(file->read(buffer, sizeof buffer), 0u);
}

TEST(PosixEnvTest, OpeningForReadingRefusesWhatIsNoRegularFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);
  struct Case {
    std::string path;
    int error;
  };
  // Each kind of path that is not a regular file must fail with its own errno.
  const Case cases[] = {
      {dir.path(), EISDIR},
      {dir.file("pipe.jpg"), EINVAL},  // at once: nobody writes to the pipe
      {dir.file("missing.jpg"), ENOENT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorOf([&] { defaultEnv().openForReading(c.path); }), c.error) << c.path;
}

TEST(PosixEnvTest, WriteModes) {
  TempDir dir;
  Env& env = defaultEnv();
  const std::string path = dir.file("f");
  const auto write = [&](WriteMode mode, std::string_view content) {
    const std::unique_ptr<WritableFile> file = env.openForWriting(path, mode, 0600);
    file->append(content);
    file->sync();
    file->close();
  };
  write(WriteMode::createNew, "one");
  // createNew refuses an existing file with EEXIST instead of overwriting it.
  EXPECT_EQ(errorOf([&] { write(WriteMode::createNew, "again"); }), EEXIST);
  write(WriteMode::append, "+two");
  EXPECT_EQ(readFile(path), "one+two");
  write(WriteMode::truncate, "three");
  EXPECT_EQ(readFile(path), "three");
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Only the permission bits are compared with the 0600 asked for at creation.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(PosixEnvTest, FolderLinkIsFollowedOrRefused) {
  TempDir dir;
  writeFile(dir.file("real/a.jpg"), "a");
  fs::create_directory_symlink(dir.file("real"), dir.file("link"));
  fs::create_symlink(dir.file("real/a.jpg"), dir.file("real/b.jpg"));
  // Entries keep the link's path rather than the real folder's, and the file link inside is
  // reported as a link.
  const std::vector<DirectoryEntry> expected = {{dir.file("link/a.jpg"), FileKind::file},
                                                {dir.file("link/b.jpg"), FileKind::link}};
  std::vector<DirectoryEntry> listed =
      defaultEnv().listDirectory(dir.file("link"), FolderLink::follow);
  // Sorting makes the comparison independent of the listing order.
  std::sort(listed.begin(), listed.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.path < b.path; });
  EXPECT_EQ(listed, expected);
  EXPECT_NE(errorOf([&] { defaultEnv().listDirectory(dir.file("link"), FolderLink::refuse); }), 0);
  EXPECT_EQ(errorOf([&] { defaultEnv().listDirectory(dir.file("missing"), FolderLink::follow); }),
            ENOENT);
}

TEST(PosixEnvTest, RenameNoReplaceInEveryForm) {
  using Rename = RenameResult (*)(const std::string&, const std::string&);
  // The same checks run on defaultEnv's rename and on both posix_env forms, so every form must
  // behave alike.
  const Rename forms[] = {
      [](const std::string& from, const std::string& to) {
        return defaultEnv().renameNoReplace(from, to);
      },
      [](const std::string& from, const std::string& to) {
        return posix_env::renameByLink(from, to);
      },
      [](const std::string& from, const std::string& to) {
        return posix_env::renameOverPlaceholder(from, to);
      },
  };
  for (const Rename rename : forms) {
    TempDir dir;
    writeFile(dir.file("from"), "new");
    writeFile(dir.file("taken"), "old");
    // An occupied destination is reported rather than overwritten, and both files keep their
    // contents.
    EXPECT_EQ(rename(dir.file("from"), dir.file("taken")), RenameResult::destinationExists);
    EXPECT_EQ(readFile(dir.file("taken")), "old");
    EXPECT_EQ(readFile(dir.file("from")), "new");
    EXPECT_EQ(rename(dir.file("from"), dir.file("free")), RenameResult::renamed);
    EXPECT_EQ(readFile(dir.file("free")), "new");
    EXPECT_FALSE(pathExists(dir.file("from")));
    // A missing source throws and must leave no destination behind.
    EXPECT_THROW(rename(dir.file("missing"), dir.file("x")), FileSystemException);
    EXPECT_FALSE(pathExists(dir.file("x")));
  }
}

TEST(PosixEnvTest, WholeFileHelpers) {
  TempDir dir;
  writeStringToFileSynced(defaultEnv(), dir.file("f"), "content");
  // Writing again replaces the earlier content of the file.
  writeStringToFileSynced(defaultEnv(), dir.file("f"), "shorter");
  EXPECT_EQ(readFileToString(defaultEnv(), dir.file("f")), "shorter");
  EXPECT_THROW(readFileToString(defaultEnv(), dir.file("missing")), FileSystemException);
}

}  // namespace
}  // namespace velmarq
