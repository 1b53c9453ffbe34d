/*
 * Tests that sha256Path and sha256Text return the SHA-256 of a file's or string's bytes as 64
 * lowercase hex characters. Expected values come from fixed digests for empty and "abc" content,
 * and from the system sha256sum tool for a file large enough to need several reads. Other tests
 * check that ContentHasher keeps a file's bytes only when one buffer-sized read held them all.
 * Open failures must raise FileSystemException with the path and OS error code, and must leave no
 * file descriptor open.
 */
#include "velmarq/media/content_hash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "velmarq/base/errors.h"

namespace velmarq {
namespace {

using test::TempDir;
using test::writeFile;

// Digests that both the path-based and the text-based hash must yield for empty content and for
// "abc".
constexpr const char* kEmptyDigest =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kAbcDigest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// The digest computed by the system's sha256sum tool.
std::string sha256sumOf(const std::string& path) {
  // The path is wrapped in single quotes for the shell. The tool prints the 64 hex characters
  // before the file name, so only those are read.
  const std::string command = "sha256sum '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return {};
  char digest[65] = {};
  const size_t read = fread(digest, 1, 64, pipe);
  pclose(pipe);
  // The string is built from the count actually read, so a failed or short run gives a shorter
  // string, which the caller's size assertion rejects.
  return std::string(digest, read);
}

// Counts this process's open descriptors through /proc/self/fd. The iterator's own descriptor is
// counted in every call, so counts taken before and after stay comparable.
size_t openFileDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

TEST(ContentHashTest, KnownDigests) {
  TempDir dir;
  writeFile(dir.file("empty.jpg"), "");
  writeFile(dir.file("abc.jpg"), "abc");
  EXPECT_EQ(sha256Path(defaultEnv(), dir.file("empty.jpg")), kEmptyDigest);
  EXPECT_EQ(sha256Path(defaultEnv(), dir.file("abc.jpg")), kAbcDigest);
  EXPECT_EQ(sha256Text(""), kEmptyDigest);
  EXPECT_EQ(sha256Text("abc"), kAbcDigest);
}

TEST(ContentHashTest, LargeFileMatchesAnIndependentDigest) {
  TempDir dir;
  // Several chunks and a partial one, with a pattern that differs from chunk to chunk.
  std::string content(5 * 1024 * 1024 + 12345, '\0');
  // A linear congruential sequence whose top byte fills each position, so no two chunks hold the
  // same bytes.
  uint32_t state = 12345;
  for (char& c : content) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  writeFile(dir.file("big.mov"), content);
  const std::string expected = sha256sumOf(dir.file("big.mov"));
  // A missing or failed sha256sum gives a short string, and this stops the test before it compares
  // against it.
  ASSERT_EQ(expected.size(), 64u);
  EXPECT_EQ(sha256Path(defaultEnv(), dir.file("big.mov")), expected);
  // Hashing the same bytes in memory must agree with hashing the file.
  EXPECT_EQ(sha256Text(content), expected);
}

TEST(ContentHashTest, DependsOnlyOnTheBytes) {
  TempDir dir;
  writeFile(dir.file("one.jpg"), "same bytes");
  writeFile(dir.file("sub/other name.png"), "same bytes");
  writeFile(dir.file("changed.jpg"), "same byteS");
  const std::string hash = sha256Path(defaultEnv(), dir.file("one.jpg"));
  EXPECT_EQ(hash.size(), 64u);
  // The digest uses only lowercase hex characters.
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(sha256Path(defaultEnv(), dir.file("sub/other name.png")), hash);
  EXPECT_NE(sha256Path(defaultEnv(), dir.file("changed.jpg")), hash);
}

// The bytes of a file that came in one read stay at hand for its metadata; those of a file too
// large for the buffer do not.
TEST(ContentHashTest, HasherKeepsTheContentOfASmallFile) {
  TempDir dir;
  ContentHasher hasher;
  const std::string small = "small content";
  writeFile(dir.file("small.jpg"), small);
  writeFile(dir.file("empty.jpg"), "");
  // One byte more than the buffer, so this file cannot arrive in a single read.
  writeFile(dir.file("large.jpg"), std::string(hasher.bufferSize() + 1, 'x'));
  auto hashOf = [&](const std::string& name) {
    const std::unique_ptr<ReadableFile> file = defaultEnv().openForReading(dir.file(name));
    return hasher.hashFile(*file);
  };
  EXPECT_EQ(hashOf("small.jpg"), sha256Text(small));
  EXPECT_EQ(hasher.lastContent(), std::optional<std::string_view>(small));
  hashOf("large.jpg");
  EXPECT_EQ(hasher.lastContent(), std::nullopt);
  hashOf("empty.jpg");
  // An empty file counts as read whole, so its content is an empty view rather than nullopt.
  EXPECT_EQ(hasher.lastContent(), std::optional<std::string_view>(""));
}

TEST(ContentHashTest, FollowsSymbolicLinks) {
  TempDir dir;
  writeFile(dir.file("real.jpg"), "abc");
  ASSERT_EQ(symlink(dir.file("real.jpg").c_str(), dir.file("link.jpg").c_str()), 0);
  EXPECT_EQ(sha256Path(defaultEnv(), dir.file("link.jpg")), kAbcDigest);
}

TEST(ContentHashTest, FailuresAreFileSystemExceptionsAndLeaveNothingOpen) {
  TempDir dir;
  writeFile(dir.file("folder/a.jpg"), "a");
  ASSERT_EQ(mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);
  struct Case {
    std::string path;
    int errorCode;
  };
  const Case cases[] = {
      {dir.file("missing.jpg"), ENOENT},
      {dir.file("folder"), EISDIR},
      {dir.file("folder/a.jpg/x"), ENOTDIR},
      {dir.file("pipe.jpg"), EINVAL},  // refused at once instead of waiting for a writer
  };
  // Counted after the fixtures are made, so only descriptors left open by sha256Path can change
  // the count.
  const size_t openBefore = openFileDescriptors();
  for (const Case& c : cases) {
    try {
      sha256Path(defaultEnv(), c.path);
      ADD_FAILURE() << "no failure for " << c.path;
    } catch (const FileSystemException& e) {
      const std::string text = e.what();
      // rfind with position 0 returning 0 means the message starts with this prefix.
      EXPECT_EQ(text.rfind("FileSystemException: Cannot open file, path = '" + c.path + "'", 0), 0u)
          << text;
      EXPECT_NE(text.find("(OS Error: "), std::string::npos) << text;
      EXPECT_EQ(e.path(), c.path);
      EXPECT_EQ(e.osErrorCode(), c.errorCode) << text;
    }
  }
  EXPECT_EQ(openFileDescriptors(), openBefore);
}

}  // namespace
}  // namespace velmarq
