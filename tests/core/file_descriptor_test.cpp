/*
 * Checks the ownership rules of FileDescriptor, a wrapper that owns a POSIX descriptor number: a
 * move leaves the source holding -1, the last owner closes once, move assignment closes the
 * descriptor it replaces, release hands the number over unclosed, and close reports the error
 * number. Also checks openRegularFileForReading, which gives the file's size and refuses a missing
 * path, a folder or a pipe with a FileSystemException carrying the path and the system error code.
 * Openness is probed with fcntl rather than through the class under test.
 */
#include "velmarq/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "velmarq/errors.h"

namespace velmarq {
namespace {

using test::TempDir;
using test::writeFile;

bool isOpenDescriptor(int fd) {
  // fcntl with F_GETFD fails only when fd names no open descriptor, so it probes without changing
  // anything.
  return ::fcntl(fd, F_GETFD) != -1;
}

int openForReading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

TEST(FileDescriptorTest, ClosesWhatItOwnsExactlyOnce) {
  TempDir dir;
  writeFile(dir.file("a.jpg"), "a");
  int fd = -1;
  {
    FileDescriptor first(openForReading(dir.file("a.jpg")));
    fd = first.get();
    ASSERT_GE(fd, 0);
    FileDescriptor second(std::move(first));
    // A moved-from object holds -1, so only one object at a time owns fd and will close it.
    EXPECT_EQ(first.get(), -1);
    EXPECT_EQ(second.get(), fd);
    FileDescriptor third;
    third = std::move(second);
    EXPECT_EQ(second.get(), -1);
    EXPECT_EQ(third.get(), fd);
    EXPECT_TRUE(isOpenDescriptor(fd));
  }
  // Leaving the block destroys third, the last owner, which closes fd; first and second hold -1
  // and close nothing.
  EXPECT_FALSE(isOpenDescriptor(fd));
}

TEST(FileDescriptorTest, MoveAssignmentClosesTheDescriptorItReplaces) {
  TempDir dir;
  writeFile(dir.file("a.jpg"), "a");
  FileDescriptor kept(openForReading(dir.file("a.jpg")));
  FileDescriptor replaced(openForReading(dir.file("a.jpg")));
  const int keptFd = kept.get();
  const int replacedFd = replaced.get();
  ASSERT_GE(keptFd, 0);
  ASSERT_GE(replacedFd, 0);
  replaced = std::move(kept);
  EXPECT_FALSE(isOpenDescriptor(replacedFd));
  EXPECT_TRUE(isOpenDescriptor(keptFd));
  EXPECT_EQ(replaced.get(), keptFd);
}

TEST(FileDescriptorTest, ReleaseHandsOverWithoutClosing) {
  TempDir dir;
  writeFile(dir.file("a.jpg"), "a");
  int fd = -1;
  {
    FileDescriptor file(openForReading(dir.file("a.jpg")));
    fd = file.release();
    EXPECT_EQ(file.get(), -1);
  }
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(isOpenDescriptor(fd));
  ::close(fd);
}

TEST(FileDescriptorTest, ExplicitCloseReportsTheOutcome) {
  TempDir dir;
  writeFile(dir.file("a.jpg"), "a");
  FileDescriptor file(openForReading(dir.file("a.jpg")));
  const int fd = file.get();
  ASSERT_GE(fd, 0);
  // close returns 0 on success and the error number otherwise; afterwards the object holds -1, so
  // a second close gives EBADF instead of closing again.
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(file.get(), -1);
  EXPECT_FALSE(isOpenDescriptor(fd));
  EXPECT_EQ(file.close(), EBADF);

  // A number that names no open descriptor: the failed close is reported, not hidden.
  FileDescriptor stale(fd);
  EXPECT_EQ(stale.close(), EBADF);
}

TEST(FileDescriptorTest, OpensARegularFileForReadingAndGivesItsSize) {
  TempDir dir;
  writeFile(dir.file("a.jpg"), "twelve bytes");
  int64_t size = -1;
  FileDescriptor file = openRegularFileForReading(dir.file("a.jpg"), &size);
  EXPECT_EQ(size, 12);
  char buffer[32];
  EXPECT_EQ(::read(file.get(), buffer, sizeof buffer), 12);
  EXPECT_EQ(std::string(buffer, 12), "twelve bytes");
  // The size argument is optional; the temporary returned here is closed explicitly and reports 0.
  EXPECT_EQ(openRegularFileForReading(dir.file("a.jpg")).close(), 0);
}

TEST(FileDescriptorTest, RefusesWhatIsNoRegularFile) {
  TempDir dir;
  writeFile(dir.file("folder/a.jpg"), "a");
  // The pipe's name ends in .jpg, so only its file type can make it refused.
  ASSERT_EQ(::mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);
  struct Case {
    std::string path;
    int errorCode;
  };
  const Case cases[] = {
      {dir.file("missing.jpg"), ENOENT},
      {dir.file("folder"), EISDIR},
      {dir.file("pipe.jpg"), EINVAL},
  };
  for (const Case& c : cases) {
    try {
      openRegularFileForReading(c.path);
      // ADD_FAILURE records the miss without leaving the loop, so the other paths are still tried.
      ADD_FAILURE() << "no failure for " << c.path;
    } catch (const FileSystemException& e) {
      EXPECT_EQ(e.message(), "Cannot open file") << e.what();
      EXPECT_EQ(e.path(), c.path);
      EXPECT_EQ(e.osErrorCode(), c.errorCode) << e.what();
    }
  }
}

}  // namespace
}  // namespace velmarq
