/*
 * Saves folder access as bookmarks in the preferences under a key per path, restores them later,
 * and records each folder whose access was started.
 */
#include "folder_access.h"

#include <QPointer>

#include <optional>
#include <utility>

namespace tavrine {

FolderAccess::FolderAccess(PreferencesStore& preferences, const FolderBookmarkProvider& bookmarks,
                           QObject* parent)
    : QObject(parent), preferences_(preferences), bookmarks_(bookmarks) {}

QCoro::Task<void> FolderAccess::saveAccess(QString path) {
  // The object may be destroyed while the write is awaited, so no member is touched after it
  // unless self still points at it.
  const QPointer<FolderAccess> self(this);
  const QString bookmark = bookmarks_.createBookmark(path);
  co_await preferences_.writeString(bookmarkKey(path), bookmark);
  if (!self)
    co_return;
  startAccess(path);
}

QCoro::Task<QString> FolderAccess::restoreAccess(QString path) {
  const QPointer<FolderAccess> self(this);
  const std::optional<QString> bookmark = co_await preferences_.readString(bookmarkKey(path));
  // With no stored bookmark, the path is returned as given and no access is started.
  if (!self || !bookmark)
    co_return path;
  const ResolvedBookmark resolved = bookmarks_.resolveBookmark(*bookmark);
  if (resolved.stale) {
    // A stale bookmark is created again for the resolved path and saved, which also starts its
    // access.
    co_await saveAccess(resolved.path);
    co_return resolved.path;
  }
  startAccess(resolved.path);
  co_return resolved.path;
}

void FolderAccess::startAccess(const QString& path) {
  if (bookmarks_.startAccess(path))
    accessedFolderURLs_.append(path);
}

}  // namespace tavrine
