/*
 * Tests MemoryFile, which serves reads from a string and returns the very FileStatus object it was
 * given. read() advances its own position; readAt() does not, and returns 0 for offsets at or past
 * the end, negative or huge.
 */
#include "velmarq/env/memory_file.h"

#include <gtest/gtest.h>

#include <string>

namespace velmarq {
namespace {

TEST(MemoryFileTest, ReadsLikeAFileOfItsContent) {
  const std::string content = "0123456789";
  FileStatus status;
  status.kind = FileKind::file;
  status.sizeBytes = 10;
  MemoryFile file(content, status);
  EXPECT_EQ(&file.status(), &status);
  char buffer[8];
  ASSERT_EQ(file.read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // A positional read leaves the position of read() alone.
  ASSERT_EQ(file.readAt(7, buffer, 8), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  // Continues from offset 4, where the first read stopped, so 6 of the 10 bytes remain.
  ASSERT_EQ(file.read(buffer, 8), 6u);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(file.read(buffer, 8), 0u);
  EXPECT_EQ(file.readAt(10, buffer, 8), 0u);
  EXPECT_EQ(file.readAt(-1, buffer, 8), 0u);
  EXPECT_EQ(file.readAt(int64_t{1} << 40, buffer, 8), 0u);
}

}  // namespace
}  // namespace velmarq
