#ifndef TAVRINE_RUNNER_FOLDER_ACCESS_H_
#define TAVRINE_RUNNER_FOLDER_ACCESS_H_

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "folder_bookmarks.h"
#include "tavrine/stores/preferences_store.h"

namespace tavrine {

// Keeps access to the folders the user chose: a bookmark of each folder in the preferences store
// (under bookmarkKey of its path) so that access can be restored at the next launch, and the list
// of folders whose access was started while the program runs. Access is never given back and
// bookmarks are never removed.
//
// REQUIRES: `preferences` and `bookmarks` outlive this object.
// Thread: UI thread only. An operation that finds this object gone after waiting for the store
// ends without doing anything more.
class FolderAccess : public QObject {
  Q_OBJECT

 public:
  FolderAccess(PreferencesStore& preferences, const FolderBookmarkProvider& bookmarks,
               QObject* parent = nullptr);

  // Stores a bookmark of the folder at `path` (replacing an earlier one), then starts access to
  // it. Throws FolderAccessError when no bookmark can be made (nothing is stored then) and the
  // store's failure when it cannot be written. A refused start of access is no failure.
  QCoro::Task<void> saveAccess(QString path);

  // Starts access from the bookmark stored for `path`; does nothing when there is none. A stale
  // bookmark is renewed by saveAccess of the folder's new path: the new path gets its own entry,
  // and the old entry stays. Answers where the folder is now: its new path when it was renamed,
  // else `path`. Throws FolderAccessError when the folder cannot be found again (the entry stays
  // stored) and the store's failures.
  QCoro::Task<QString> restoreAccess(QString path);

  // Every folder whose access was started, in that order; a folder started twice is listed twice.
  const QStringList& accessedFolderURLs() const { return accessedFolderURLs_; }

 private:
  void startAccess(const QString& path);

  PreferencesStore& preferences_;
  const FolderBookmarkProvider& bookmarks_;
  QStringList accessedFolderURLs_;
};

}  // namespace tavrine

#endif  // TAVRINE_RUNNER_FOLDER_ACCESS_H_
