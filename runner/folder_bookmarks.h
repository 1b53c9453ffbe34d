#ifndef TAVRINE_RUNNER_FOLDER_BOOKMARKS_H_
#define TAVRINE_RUNNER_FOLDER_BOOKMARKS_H_

#include <QString>

#include <stdexcept>

namespace tavrine {

// The preferences key of a folder's bookmark: "folderBookmark." followed by the standard Base64
// text (with "=" padding) of the path's UTF-8 bytes exactly as given. No normalisation, no
// trailing-slash handling, no link resolution: "/a" and "/a/" have different keys.
QString bookmarkKey(const QString& path);

// Making, resolving or renewing a bookmark failed. what() is the system's description of the
// failure, for example "No such file or directory".
class FolderAccessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a bookmark leads now.
struct ResolvedBookmark {
  QString path;
  // The folder is no longer where the bookmark recorded it (renamed or moved): the bookmark
  // should be made anew from `path`.
  bool stale = false;
};

// Makes bookmarks of folders, finds the folders again and starts access to them. A bookmark is a
// text that is kept in the preferences store.
class FolderBookmarkProvider {
 public:
  FolderBookmarkProvider() = default;
  FolderBookmarkProvider(const FolderBookmarkProvider&) = delete;
  FolderBookmarkProvider& operator=(const FolderBookmarkProvider&) = delete;
  virtual ~FolderBookmarkProvider() = default;

  // A bookmark of the folder at `path`. Throws FolderAccessError when there is no folder there.
  virtual QString createBookmark(const QString& path) const = 0;

  // The folder that `bookmark` records. Throws FolderAccessError when it cannot be found.
  virtual ResolvedBookmark resolveBookmark(const QString& bookmark) const = 0;

  // Whether this process may now use the folder at `path`. Access, once started, is never given
  // back while the program runs.
  virtual bool startAccess(const QString& path) const = 0;
};

// Bookmarks without a sandbox: a bookmark records the folder's path and its identity (device and
// inode) as a JSON text. Resolving finds the folder at its recorded path, or, after a rename in
// place, among the entries of the recorded path's parent folder; it costs one stat and at most one
// listing of that parent. Starting access checks that this process may read and enter the folder.
class FolderIdentityBookmarkProvider : public FolderBookmarkProvider {
 public:
  QString createBookmark(const QString& path) const override;
  ResolvedBookmark resolveBookmark(const QString& bookmark) const override;
  bool startAccess(const QString& path) const override;
};

}  // namespace tavrine

#endif  // TAVRINE_RUNNER_FOLDER_BOOKMARKS_H_
