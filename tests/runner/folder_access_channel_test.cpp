/*
 * Drives the folder access method channel through a table of rows, each with channel calls, file
 * system changes between them and the expected answers. Every row gets a fresh temporary tree and
 * a fresh folder access on an INI preferences file inside it. `runRow` turns what happened into
 * text: one line per call, then the accessed folders, then whether each listed bookmark key holds
 * an entry. `expectedOutcome` builds the same text from the row, and the two are compared. A row
 * marked unprivileged runs in a forked child that drops root rights, because root ignores the
 * permissions of the locked folder.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorosignal.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folder_access.h"
#include "folder_access_channel.h"
#include "folder_bookmarks.h"
#include "support/in_memory_stores.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tavrine/platform/method_channel.h"
#include "tavrine/stores/preferences_store.h"

namespace tavrine {
namespace {

namespace fs = std::filesystem;
using test_support::waitForTask;
using velmarq::test::TempDir;

// "@/" in the table's paths and answers stands for the root of the row's folder tree.
QString atRoot(const QString& text, const QString& root) {
  // Example: with root "/tmp/t", "@/photos" becomes "/tmp/t/photos", and "@/photos/" keeps its
  // trailing slash as "/tmp/t/photos/".
  return QString(text).replace(QStringLiteral("@/"), root + QLatin1Char('/'));
}

// Expands "@/" recursively: in plain strings, in the values (not the keys) of channel maps and
// variant maps, and in list items. Any other value, such as the number 42 or an invalid variant,
// is returned unchanged.
QVariant expandedArguments(const QVariant& value, const QString& root) {
  if (value.typeId() == QMetaType::QString)
    return atRoot(value.toString(), root);
  if (value.typeId() == qMetaTypeId<ChannelMap>()) {
    ChannelMap map = value.value<ChannelMap>();
    for (auto& entry : map.entries)
      entry.second = expandedArguments(entry.second, root);
    return QVariant::fromValue(map);
  }
  if (value.typeId() == QMetaType::QVariantMap) {
    QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it)
      it.value() = expandedArguments(it.value(), root);
    return map;
  }
  if (value.typeId() == QMetaType::QVariantList) {
    QVariantList list = value.toList();
    for (QVariant& item : list)
      item = expandedArguments(item, root);
    return list;
  }
  return value;
}

// Keeps the entries in the given order and allows keys that are not text, such as the integer key
// 1 used by one row.
QVariant channelMap(std::vector<std::pair<QVariant, QVariant>> entries) {
  ChannelMap map;
  for (auto& entry : entries)
    map.entries.append(std::move(entry));
  return QVariant::fromValue(map);
}

QVariant pathArguments(const char* path) {
  return channelMap({{QStringLiteral("path"), QString::fromUtf8(path)}});
}

// `answerOf` yields this text for a call that returns an invalid variant.
const std::string kSuccess = "success";
// A restored folder that was renamed is answered with its new path.
const std::string kFoundAsPictures = "success with @/pictures";
const std::string kInvalidPath =
    "PlatformException(invalid_path, A folder path is required., null, null)";

// Builds the text that a failed access exception reports: the code, the message, then the path
// exactly as it was passed.
std::string accessFailed(const std::string& message, const std::string& path) {
  return "PlatformException(folder_access_failed, " + message + ", " + path + ", null)";
}

std::string notImplemented(const std::string& method) {
  return "MissingPluginException(No implementation found for method " + method +
         " on channel com.velmarq/folder_access)";
}

// One step of a row: a channel call with its expected answer, or a change between calls.
struct Step {
  // `call` steps invoke the channel; `rename`, `remove` and `makeFolder` change the tree;
  // `dropWindow` destroys the folder access.
  enum class Kind { call, rename, remove, makeFolder, dropWindow };
  Kind kind = Kind::call;
  QString method;
  QVariant arguments;
  std::string answer;  // for a call
  QString path;        // for a change
  QString newPath;     // for a rename
};

// Fills the fields in declaration order: kind, method, arguments, answer, path, newPath.
Step call(const char* method, QVariant arguments, std::string answer) {
  return {Step::Kind::call,
          QString::fromLatin1(method),
          std::move(arguments),
          std::move(answer),
          {},
          {}};
}
Step renameFolder(const char* from, const char* to) {
  return {Step::Kind::rename, {}, {}, {}, QString::fromUtf8(from), QString::fromUtf8(to)};
}
Step removeFolder(const char* path) {
  return {Step::Kind::remove, {}, {}, {}, QString::fromUtf8(path), {}};
}
Step makeFolder(const char* path) {
  return {Step::Kind::makeFolder, {}, {}, {}, QString::fromUtf8(path), {}};
}
Step dropWindow() {
  return {Step::Kind::dropWindow, {}, {}, {}, {}, {}};
}

// Rows are compared as text, so the order of the calls, of the accessed paths and of the key lists
// matters.
struct Row {
  const char* name;
  std::vector<Step> steps;
  std::vector<const char*> accessed;  // accessedFolderURLs at the end
  std::vector<const char*> stored;    // paths whose bookmark key holds an entry at the end
  std::vector<const char*> unstored;  // paths whose bookmark key holds none
  // Runs in a child process without root rights, where access rights apply.
  bool unprivileged = false;
};

// Every row starts from this tree: "photos" and "archive" (folders), "file.txt", "locked" (a
// folder nobody may read or enter but root), and "settings" (for the preferences file, open to
// everybody so that an unprivileged child can write it).
void makeTree(const TempDir& dir) {
  // Errors are ignored here; a missing folder would show up as a mismatch in the row's outcome.
  fs::create_directory(dir.file("photos"));
  fs::create_directory(dir.file("archive"));
  fs::create_directory(dir.file("locked"));
  fs::create_directory(dir.file("settings"));
  FILE* file = fopen(dir.file("file.txt").c_str(), "w");
  if (file)
    fclose(file);
  // The root and `photos` must be enterable by the unprivileged child, or it could not reach the
  // tree.
  chmod(dir.path().c_str(), 0755);
  chmod(dir.file("photos").c_str(), 0755);
  // Mode 0 keeps every non-root user from reading or entering `locked`.
  chmod(dir.file("locked").c_str(), 0);
  chmod(dir.file("settings").c_str(), 0777);
}

// Example: a restore answering the variant "/tmp/t/pictures" gives "success with /tmp/t/pictures",
// which matches `kFoundAsPictures` after `atRoot`. A thrown exception gives its `what()` text.
std::string answerOf(QCoro::Task<QVariant> call) {
  try {
    const QVariant value = waitForTask(std::move(call));
    return value.isValid() ? "success with " + value.toString().toStdString() : kSuccess;
  } catch (const std::exception& error) {
    return error.what();
  }
}

std::string listText(const QStringList& paths) {
  return paths.join(QStringLiteral(", ")).toStdString();
}

// Runs the steps of `row` against a fresh folder access on a QSettings file in the tree and
// describes what happened, one line per call, the accessed folders, then the bookmark keys.
std::string runRow(const Row& row, const QString& root) {
  // The store lives inside the row's tree, so rows share no preferences.
  QSettingsPreferencesStore store(root + QStringLiteral("/settings/preferences.ini"));
  FolderIdentityBookmarkProvider bookmarks;
  auto folderAccess = std::make_unique<FolderAccess>(store, bookmarks);
  MethodChannel channel(QString::fromLatin1(kFolderAccessChannelName));
  setUpFolderAccessChannel(channel, *folderAccess);

  std::string outcome;
  QStringList accessed;
  // `error` is fresh for each step and only the file system changes set it, so a failed change
  // adds its own line to the outcome.
  for (const Step& step : row.steps) {
    const std::string path = atRoot(step.path, root).toStdString();
    std::error_code error;
    switch (step.kind) {
      case Step::Kind::call:
        outcome +=
            step.method.toStdString() + ": " +
            answerOf(channel.invokeMethod(step.method, expandedArguments(step.arguments, root))) +
            "\n";
        break;
      case Step::Kind::rename:
        fs::rename(path, atRoot(step.newPath, root).toStdString(), error);
        break;
      case Step::Kind::remove:
        fs::remove_all(path, error);
        break;
      case Step::Kind::makeFolder:
        fs::create_directory(path, error);
        break;
      // The accessed list is taken before the folder access is destroyed; after that
      // `folderAccess` is null and the list is not read again.
      case Step::Kind::dropWindow:
        accessed = folderAccess->accessedFolderURLs();
        folderAccess.reset();
        break;
    }
    if (error)
      outcome += "change failed: " + error.message() + "\n";
  }
  if (folderAccess)
    accessed = folderAccess->accessedFolderURLs();
  outcome += "accessed: " + listText(accessed) + "\n";
  // The lines print the row's "@/" path, not the expanded one, so they match `expectedOutcome`
  // without expansion; only the key is built from the expanded path.
  for (const char* path : row.stored) {
    const QString key = bookmarkKey(atRoot(QString::fromUtf8(path), root));
    outcome += std::string("stored ") + path + ": " +
               (waitForTask(store.readString(key)) ? "yes" : "no") + "\n";
  }
  for (const char* path : row.unstored) {
    const QString key = bookmarkKey(atRoot(QString::fromUtf8(path), root));
    outcome += std::string("stored ") + path + ": " +
               (waitForTask(store.readString(key)) ? "yes" : "no") + "\n";
  }
  return outcome;
}

// Expands "@/" in the expected answers and accessed paths with the same root as the actual run, so
// the two texts compare equal.
std::string expectedOutcome(const Row& row, const QString& root) {
  std::string outcome;
  for (const Step& step : row.steps) {
    if (step.kind == Step::Kind::call)
      outcome += step.method.toStdString() + ": " +
                 atRoot(QString::fromStdString(step.answer), root).toStdString() + "\n";
  }
  QStringList accessed;
  for (const char* path : row.accessed)
    accessed.append(atRoot(QString::fromUtf8(path), root));
  outcome += "accessed: " + listText(accessed) + "\n";
  for (const char* path : row.stored)
    outcome += std::string("stored ") + path + ": yes\n";
  for (const char* path : row.unstored)
    outcome += std::string("stored ") + path + ": no\n";
  return outcome;
}

// Runs the row in a child process that has dropped root rights (access rights do not stop root).
// None when the child cannot reach the tree at all (a temporary folder below a folder that only
// root may enter).
std::optional<std::string> runRowWithoutRootRights(const Row& row, const QString& root) {
  // Any failure before or in the child comes back as a text that cannot equal an expected outcome,
  // so the row fails with that text.
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    return "pipe failed";
  const pid_t child = fork();
  // In the child, the read end is closed so that the parent sees end of file once the child exits.
  if (child == 0) {
    close(pipeEnds[0]);
    constexpr uid_t kNobody = 65534;
    // The group is dropped before the user, because after `setuid` the process may no longer
    // change its group.
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(2);
    // Exit code 4 tells the parent that the tree cannot be reached at all, which makes the row
    // skipped rather than failed.
    if (access(root.toLocal8Bit().constData(), R_OK | X_OK) != 0)
      _exit(4);
    const std::string outcome = runRow(row, root);
    const bool written =
        write(pipeEnds[1], outcome.data(), outcome.size()) == static_cast<ssize_t>(outcome.size());
    // `_exit` ends the child without running the parent's exit handlers or test teardown on its
    // copies.
    _exit(written ? 0 : 3);
  }
  close(pipeEnds[1]);
  std::string outcome;
  pollfd readable{pipeEnds[0], POLLIN, 0};
  char buffer[4096];
  bool timedOut = false;
  while (true) {
    // Waits at most 30 seconds for each chunk of data; a silent child counts as timed out.
    if (poll(&readable, 1, 30'000) <= 0) {
      timedOut = true;
      break;
    }
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    // A read of 0 is end of file: the child has exited and closed its write end.
    if (n <= 0)
      break;
    outcome.append(buffer, static_cast<size_t>(n));
  }
  close(pipeEnds[0]);
  if (timedOut)
    kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (timedOut)
    return "child timed out";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 4)
    return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "child failed";
  return outcome;
}

const char kNoLongerAvailable[] = "The folder is no longer available";

const std::vector<Row>& rows() {
  // Each row lists its name, its steps, the accessed folders at the end, the paths whose key must
  // hold an entry, the paths whose key must hold none, and optionally whether it runs
  // unprivileged.
  static const std::vector<Row> table = {
      {"restoring a folder that was never saved does nothing",
       {call("restoreAccess", pathArguments("@/photos"), kSuccess)},
       {},
       {},
       {"@/photos"}},
      {"saving twice lists the folder twice",
       {call("saveAccess", pathArguments("@/photos"), kSuccess),
        call("saveAccess", pathArguments("@/photos"), kSuccess)},
       {"@/photos", "@/photos"},
       {"@/photos"},
       {}},
      {"saving again replaces the bookmark: the new folder is restored, not the renamed old one",
       {call("saveAccess", pathArguments("@/photos"), kSuccess), renameFolder("@/photos", "@/old"),
        makeFolder("@/photos"), call("saveAccess", pathArguments("@/photos"), kSuccess),
        call("restoreAccess", pathArguments("@/photos"), kSuccess)},
       {"@/photos", "@/photos", "@/photos"},
       {"@/photos"},
       {"@/old"}},
      {"a trailing slash gives another key",
       {call("saveAccess", pathArguments("@/photos/"), kSuccess),
        call("restoreAccess", pathArguments("@/photos"), kSuccess),
        call("restoreAccess", pathArguments("@/photos/"), kSuccess)},
       {"@/photos/", "@/photos/"},
       {"@/photos/"},
       {"@/photos"}},
      {"arguments that are not a map with a text path are refused, whatever the method",
       {call("saveAccess", QVariant(), kInvalidPath),
        call("restoreAccess", QVariantList{QStringLiteral("@/photos")}, kInvalidPath),
        call("saveAccess", channelMap({}), kInvalidPath),
        call("saveAccess", channelMap({{QStringLiteral("folder"), QStringLiteral("@/photos")}}),
             kInvalidPath),
        call("saveAccess", channelMap({{QStringLiteral("path"), 42}}), kInvalidPath),
        call("restoreAccess", channelMap({{QStringLiteral("path"), QVariant()}}), kInvalidPath),
        call("saveAccess",
             channelMap(
                 {{1, QStringLiteral("x")}, {QStringLiteral("path"), QStringLiteral("@/photos")}}),
             kInvalidPath),
        call("saveAccess", QStringLiteral("@/photos"), kInvalidPath),
        call("forgetAccess", QVariant(), kInvalidPath),
        call("forgetAccess", channelMap({{QStringLiteral("path"), 7}}), kInvalidPath)},
       {},
       {},
       {"@/photos"}},
      {"a map of texts is a valid argument too",
       {call("saveAccess", QVariantMap{{QStringLiteral("path"), QStringLiteral("@/photos")}},
             kSuccess)},
       {"@/photos"},
       {"@/photos"},
       {}},
      {"another method with a valid path is not implemented",
       {call("forgetAccess", pathArguments("@/photos"), notImplemented("forgetAccess"))},
       {},
       {},
       {"@/photos"}},
      {"a renamed folder is stale: its new path gets a key, the old key keeps the old bookmark",
       {call("saveAccess", pathArguments("@/photos"), kSuccess),
        renameFolder("@/photos", "@/pictures"),
        call("restoreAccess", pathArguments("@/photos"), kFoundAsPictures),
        call("restoreAccess", pathArguments("@/photos"), kFoundAsPictures),
        call("restoreAccess", pathArguments("@/pictures"), kSuccess)},
       {"@/photos", "@/pictures", "@/pictures", "@/pictures"},
       {"@/photos", "@/pictures"},
       {}},
      {"a folder renamed with a trailing slash in its path is found again",
       {call("saveAccess", pathArguments("@/photos/"), kSuccess),
        renameFolder("@/photos", "@/pictures"),
        call("restoreAccess", pathArguments("@/photos/"), kFoundAsPictures)},
       {"@/photos/", "@/pictures"},
       {"@/photos/", "@/pictures"},
       {}},
      {"a deleted folder fails with the path as passed and keeps its entry",
       {call("saveAccess", pathArguments("@/photos/"), kSuccess), removeFolder("@/photos"),
        call("restoreAccess", pathArguments("@/photos/"),
             accessFailed(kNoLongerAvailable, "@/photos/"))},
       {"@/photos/"},
       {"@/photos/"},
       {}},
      {"a folder moved into another folder is no longer available",
       {call("saveAccess", pathArguments("@/photos"), kSuccess),
        renameFolder("@/photos", "@/archive/photos"),
        call("restoreAccess", pathArguments("@/photos"),
             accessFailed(kNoLongerAvailable, "@/photos"))},
       {"@/photos"},
       {"@/photos"},
       {"@/archive/photos"}},
      {"saving what is no folder fails with the system's description and stores nothing",
       {call("saveAccess", pathArguments("@/missing"),
             accessFailed("No such file or directory", "@/missing")),
        call("saveAccess", pathArguments("@/file.txt"),
             accessFailed("Not a directory", "@/file.txt")),
        call("saveAccess", pathArguments(""), accessFailed("No such file or directory", ""))},
       {},
       {},
       {"@/missing", "@/file.txt", ""}},
      {"once the window is gone every call is refused",
       {call("saveAccess", pathArguments("@/photos"), kSuccess), dropWindow(),
        call("restoreAccess", pathArguments("@/photos"), kInvalidPath),
        call("saveAccess", pathArguments("@/archive"), kInvalidPath),
        call("forgetAccess", pathArguments("@/photos"), kInvalidPath)},
       {"@/photos"},
       {"@/photos"},
       {"@/archive"}},
      {"a folder this process may not read is saved and restored without access",
       {call("saveAccess", pathArguments("@/locked"), kSuccess),
        call("restoreAccess", pathArguments("@/locked"), kSuccess)},
       {},
       {"@/locked"},
       {},
       true},
  };
  return table;
}

// Each row gets a new temporary tree, so file changes and stored keys from one row never reach the
// next.
TEST(FolderAccessChannelTest, AnswersEveryCaseOfTheTable) {
  std::vector<std::string> skipped;
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    makeTree(dir);
    const QString root = QString::fromStdString(dir.path());
    if (!row.unprivileged) {
      EXPECT_EQ(runRow(row, root), expectedOutcome(row, root));
      continue;
    }
    const std::optional<std::string> outcome = runRowWithoutRootRights(row, root);
    if (!outcome) {
      skipped.emplace_back(row.name);
      continue;
    }
    EXPECT_EQ(*outcome, expectedOutcome(row, root));
  }
  // The skip is reported only after all rows ran, so privileged rows are still checked; only the
  // first skipped row is named.
  if (!skipped.empty())
    GTEST_SKIP() << "the temporary folder cannot be reached without root rights: " << skipped[0];
}

// A preferences store whose writes finish only when `gate` is renamed, as a store that waits for
// its storage would.
class WaitingPreferencesStore : public test_support::InMemoryPreferencesStore {
 public:
  explicit WaitingPreferencesStore(QObject* gate) : gate_(gate) {}

  // The write stays suspended until the gate's object name changes, then stores through the
  // in-memory base.
  QCoro::Task<void> writeString(QString key, QString value) override {
    co_await qCoro(gate_, &QObject::objectNameChanged);
    co_await InMemoryPreferencesStore::writeString(std::move(key), std::move(value));
  }

 private:
  QObject* gate_;
};

// Destroys the folder access while a save waits on the store, then releases the store. The resumed
// call must answer invalid path rather than use the destroyed folder access.
TEST(FolderAccessChannelTest, WindowGoneWhileTheStoreIsBusyAnswersInvalidPath) {
  TempDir dir;
  makeTree(dir);
  QObject gate;
  WaitingPreferencesStore store(&gate);
  FolderIdentityBookmarkProvider bookmarks;
  auto folderAccess = std::make_unique<FolderAccess>(store, bookmarks);
  MethodChannel channel(QString::fromLatin1(kFolderAccessChannelName));
  setUpFolderAccessChannel(channel, *folderAccess);

  const QString photos = QString::fromStdString(dir.file("photos"));
  QCoro::Task<QVariant> call = channel.invokeMethod(QStringLiteral("saveAccess"),
                                                    channelMap({{QStringLiteral("path"), photos}}));
  // Pending here proves the save is suspended in `writeString` when the folder access is reset.
  EXPECT_FALSE(call.isReady());
  folderAccess.reset();
  gate.setObjectName(QStringLiteral("open"));

  EXPECT_EQ(answerOf(std::move(call)), kInvalidPath);
  // What reached the store stays stored, as after any other interrupted save.
  EXPECT_EQ(store.values()->count(bookmarkKey(photos)), 1u);
}

}  // namespace
}  // namespace tavrine
