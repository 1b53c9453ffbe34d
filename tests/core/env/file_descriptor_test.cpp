/*
 * Tests FileDescriptor as the single owner of a POSIX descriptor: a move leaves the source holding
 * -1, the last owner closes it on destruction, release() hands it out unclosed, and close()
 * returns 0 or an errno value. Each test opens /dev/null, so the checks run against real
 * descriptors.
 */
#include "velmarq/env/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace velmarq {
namespace {

// F_GETFD fails only on a number that names no open descriptor, so this probes without changing
// the descriptor.
bool isOpenDescriptor(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

int openDevNull() {
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(FileDescriptorTest, ClosesWhatItOwnsExactlyOnce) {
  int fd = -1;
  {
    FileDescriptor first(openDevNull());
    fd = first.get();
    ASSERT_GE(fd, 0);
    FileDescriptor second(std::move(first));
    EXPECT_EQ(first.get(), -1);
    EXPECT_EQ(second.get(), fd);
    FileDescriptor third;
    third = std::move(second);
    EXPECT_EQ(second.get(), -1);
    EXPECT_EQ(third.get(), fd);
    EXPECT_TRUE(isOpenDescriptor(fd));
  }
  // Only third still owned fd at the end of the scope; the moved-from first and second held -1 and
  // closed nothing.
  EXPECT_FALSE(isOpenDescriptor(fd));
}

TEST(FileDescriptorTest, MoveAssignmentClosesTheDescriptorItReplaces) {
  FileDescriptor kept(openDevNull());
  FileDescriptor replaced(openDevNull());
  const int keptFd = kept.get();
  const int replacedFd = replaced.get();
  ASSERT_GE(keptFd, 0);
  ASSERT_GE(replacedFd, 0);
  replaced = std::move(kept);
  // Move assignment closes the descriptor it overwrites.
  EXPECT_FALSE(isOpenDescriptor(replacedFd));
  EXPECT_TRUE(isOpenDescriptor(keptFd));
  EXPECT_EQ(replaced.get(), keptFd);
}

TEST(FileDescriptorTest, ReleaseHandsOverWithoutClosing) {
  int fd = -1;
  {
    FileDescriptor file(openDevNull());
    fd = file.release();
    EXPECT_EQ(file.get(), -1);
  }
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(isOpenDescriptor(fd));
  ::close(fd);
}

TEST(FileDescriptorTest, ExplicitCloseReportsTheOutcome) {
  FileDescriptor file(openDevNull());
  const int fd = file.get();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(file.get(), -1);
  EXPECT_FALSE(isOpenDescriptor(fd));
  EXPECT_EQ(file.close(), EBADF);

  // A number that names no open descriptor: the failed close is reported, not hidden.
  FileDescriptor stale(fd);
  EXPECT_EQ(stale.close(), EBADF);
}

}  // namespace
}  // namespace velmarq
