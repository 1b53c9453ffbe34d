/*
 * Makes and resolves folder bookmarks with plain POSIX calls, keeping no state of its own.
 * createBookmark stats the path and refuses anything that is not a folder. It then encodes the
 * path with the folder's device and inode numbers as compact JSON. resolveBookmark decodes that
 * text and accepts the recorded path when a stat there finds a folder with the same identity.
 * Otherwise it lists the recorded path's parent for a folder entry with that identity and reports
 * it as stale under its new name. startAccess is only a permission check, and bookmarkKey derives
 * the preferences key from a path.
 */
#include "folder_bookmarks.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace tavrine {

namespace {

constexpr char kNoLongerAvailable[] = "The folder is no longer available";
constexpr char kUnreadableBookmark[] = "The folder bookmark cannot be read";

// A device and inode pair identifies a folder apart from its name; a rename within the same
// filesystem leaves both unchanged, which is what lets a renamed folder be found again.
struct FolderIdentity {
  quint64 device = 0;
  quint64 inode = 0;
};

struct FolderBookmark {
  QString path;
  FolderIdentity identity;
};

// generic_category gives the system's text for the number, the same text strerror gives, which
// becomes what() of the error.
[[noreturn]] void throwSystemError(int errorNumber) {
  throw FolderAccessError(std::generic_category().message(errorNumber));
}

// The type check matters too: an entry with matching numbers that is no longer a directory is not
// accepted.
bool isFolderWithIdentity(const struct stat& status, const FolderIdentity& identity) {
  return S_ISDIR(status.st_mode) && status.st_dev == identity.device &&
         status.st_ino == identity.inode;
}

QString encodeBookmark(const FolderBookmark& bookmark) {
  // Device and inode numbers are 64-bit: kept as decimal texts, since JSON numbers are doubles.
  QJsonObject object;
  object[QStringLiteral("path")] = bookmark.path;
  object[QStringLiteral("device")] = QString::number(bookmark.identity.device);
  object[QStringLiteral("inode")] = QString::number(bookmark.identity.inode);
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Any missing key, or device or inode stored as a JSON number instead of a decimal text, gives
// none: toString of a non-text value is empty, and toULongLong of an empty text fails.
std::optional<FolderBookmark> decodeBookmark(const QString& text) {
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
  if (!document.isObject())
    return std::nullopt;
  const QJsonObject object = document.object();
  const QJsonValue path = object.value(QStringLiteral("path"));
  bool deviceOk = false;
  bool inodeOk = false;
  FolderBookmark bookmark;
  bookmark.identity.device =
      object.value(QStringLiteral("device")).toString().toULongLong(&deviceOk);
  bookmark.identity.inode = object.value(QStringLiteral("inode")).toString().toULongLong(&inodeOk);
  if (!path.isString() || !deviceOk || !inodeOk)
    return std::nullopt;
  bookmark.path = path.toString();
  return bookmark;
}

// The text that names the parent folder of `path` and ends with "/" ("/a/" for "/a/b" and
// "/a/b/", "/" for "/b", empty for a bare name), or none for the root and the empty path.
std::optional<QString> parentPrefix(const QString& path) {
  QString trimmed = path;
  while (trimmed.endsWith(QLatin1Char('/')))
    trimmed.chop(1);
  if (trimmed.isEmpty())
    return std::nullopt;
  // Worked examples: "/a/b/" trims to "/a/b", the last "/" is at index 2, so left(3) gives "/a/";
  // "b" has no "/", so lastIndexOf is -1 and left(0) gives the empty text; "/" trims to nothing,
  // so it gives none.
  return trimmed.left(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The name of the folder with `identity` among the direct entries of `folder`, without following
// links, or none.
std::optional<QString> findFolderEntry(const QString& folder, const FolderIdentity& identity) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(QFile::encodeName(folder).constData()));
  if (!dir)
    return std::nullopt;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    // DT_UNKNOWN is reported by filesystems that do not fill d_type, so those entries are still
    // checked with fstatat rather than skipped.
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
      continue;
    struct stat status;
    // Statting relative to the open directory needs no full path to be rebuilt, and
    // AT_SYMLINK_NOFOLLOW keeps a link that points at the folder from being taken for the folder
    // itself.
    if (fstatat(dirfd(dir.get()), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        isFolderWithIdentity(status, identity)) {
      return QFile::decodeName(QByteArray::fromStdString(name));
    }
  }
  return std::nullopt;
}

}  // namespace

QString bookmarkKey(const QString& path) {
  // The standard Base64 alphabet can put "/" and "+" into the key.
  return QStringLiteral("folderBookmark.") + QString::fromLatin1(path.toUtf8().toBase64());
}

QString FolderIdentityBookmarkProvider::createBookmark(const QString& path) const {
  struct stat status;
  // stat follows links: a path that is a link to a folder records the target's device and inode
  // under the link's path.
  if (stat(QFile::encodeName(path).constData(), &status) != 0)
    throwSystemError(errno);
  if (!S_ISDIR(status.st_mode))
    throwSystemError(ENOTDIR);
  return encodeBookmark({path, {static_cast<quint64>(status.st_dev), status.st_ino}});
}

ResolvedBookmark FolderIdentityBookmarkProvider::resolveBookmark(const QString& text) const {
  const std::optional<FolderBookmark> bookmark = decodeBookmark(text);
  if (!bookmark)
    throw FolderAccessError(kUnreadableBookmark);

  struct stat status;
  // A failed stat and a different folder at the recorded path both fall through to the search by
  // identity.
  if (stat(QFile::encodeName(bookmark->path).constData(), &status) == 0 &&
      isFolderWithIdentity(status, bookmark->identity)) {
    return {bookmark->path, false};
  }

  // Renamed in place: the folder is still an entry of the same parent, under another name.
  const std::optional<QString> parent = parentPrefix(bookmark->path);
  if (!parent)
    throw FolderAccessError(kNoLongerAvailable);
  // An empty parent means the bookmark recorded a bare relative name, so the current working
  // directory is listed.
  const QString folderToList = parent->isEmpty() ? QStringLiteral(".") : *parent;
  const std::optional<QString> name = findFolderEntry(folderToList, bookmark->identity);
  if (!name)
    throw FolderAccessError(kNoLongerAvailable);
  // The parent prefix ends with "/", so joining it with the entry name gives a full path, for
  // example "/a/" and "c" give "/a/c".
  return {*parent + *name, true};
}

bool FolderIdentityBookmarkProvider::startAccess(const QString& path) const {
  // Only a read-and-search permission check for this process; nothing is opened or kept, so it has
  // nothing to undo.
  return access(QFile::encodeName(path).constData(), R_OK | X_OK) == 0;
}

}  // namespace tavrine
