/*
 * Checks how folder bookmarks are keyed and resolved. A key is a fixed prefix followed by the
 * standard Base64 of the path's UTF-8 bytes. A bookmark is JSON text that records a path with
 * device and inode as strings; any other shape fails with one error. Resolving follows a renamed
 * folder and marks it stale, and a bookmark that matches no folder reports the folder as no longer
 * available.
 */
#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <string>

#include "folder_bookmarks.h"
#include "support/temp_dir.h"

namespace tavrine {
namespace {

using velmarq::test::TempDir;

TEST(FolderBookmarksTest, KeyIsTheStandardBase64OfThePathsUtf8Bytes) {
  struct Case {
    const char* path;
    const char* key;
  };
  // The trailing slash changes the key, and the empty path keeps just the prefix.
  const Case cases[] = {
      {"/a", "folderBookmark.L2E="},
      {"/\xC3\xA9", "folderBookmark.L8Op"},
      {"/a/", "folderBookmark.L2Ev"},
      {"", "folderBookmark."},
      // "+" and "/" of the standard alphabet, no line breaks in a long path.
      {"/\xEF\xBF\xBE\xEF\xBF\xBF", "folderBookmark.L++/vu+/vw=="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(bookmarkKey(QString::fromUtf8(c.path)), QString::fromLatin1(c.key));
  }
  // A 200-character path encodes to a key well beyond one line and must still contain no line
  // break.
  EXPECT_FALSE(bookmarkKey(QString(200, QLatin1Char('x'))).contains(QLatin1Char('\n')));
}

TEST(FolderBookmarksTest, BookmarkThatCannotBeReadFailsToResolve) {
  const FolderIdentityBookmarkProvider bookmarks;
  // Each text fails for its own reason: not JSON, not an object, missing fields, device and inode
  // as numbers rather than strings, or a path that is not text.
  const char* const texts[] = {
      "",
      "not json",
      "[]",
      "{}",
      R"({"path":"/tmp","device":1,"inode":2})",
      R"({"path":"/tmp","device":"1"})",
      R"({"path":7,"device":"1","inode":"2"})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    try {
      bookmarks.resolveBookmark(QString::fromUtf8(text));
      ADD_FAILURE() << "resolved";
    } catch (const FolderAccessError& error) {
      EXPECT_STREQ(error.what(), "The folder bookmark cannot be read");
    }
  }
}

TEST(FolderBookmarksTest, BookmarkOfAFolderResolvesToItsPathUntilItIsRenamed) {
  TempDir dir;
  const QString photos = QString::fromStdString(dir.file("photos"));
  std::filesystem::create_directory(dir.file("photos"));
  const FolderIdentityBookmarkProvider bookmarks;
  const QString bookmark = bookmarks.createBookmark(photos);

  ResolvedBookmark resolved = bookmarks.resolveBookmark(bookmark);
  EXPECT_EQ(resolved.path, photos);
  EXPECT_FALSE(resolved.stale);

  // A link beside the folder that leads to it is not taken for the folder.
  std::filesystem::create_directory_symlink(dir.file("pictures"), dir.file("a-link"));
  std::filesystem::rename(dir.file("photos"), dir.file("pictures"));
  resolved = bookmarks.resolveBookmark(bookmark);
  EXPECT_EQ(resolved.path, QString::fromStdString(dir.file("pictures")));
  EXPECT_TRUE(resolved.stale);
}

TEST(FolderBookmarksTest, RootFolderThatChangedCannotBeFoundAgain) {
  const FolderIdentityBookmarkProvider bookmarks;
  try {
    // A bookmark of "/" whose recorded identity does not match is reported as no longer available
    // rather than as unreadable.
    bookmarks.resolveBookmark(QStringLiteral(R"({"path":"/","device":"0","inode":"0"})"));
    ADD_FAILURE() << "resolved";
  } catch (const FolderAccessError& error) {
    EXPECT_STREQ(error.what(), "The folder is no longer available");
  }
}

}  // namespace
}  // namespace tavrine
