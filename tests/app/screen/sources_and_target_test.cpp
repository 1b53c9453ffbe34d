/*
 * Drives InventoryPageState through a harness that fakes the folder chooser, the platform channel,
 * the dialogs, the preferences store and the client factory. It checks how the page adds, removes
 * and reorders sources and chooses the target, in both local and remote mode. Each test stores
 * settings, starts the page, queues answers, then runs an action to completion with finishes or
 * waits with runUntil. It then compares the page's lists, the notices shown, the saveAccess calls,
 * and how many preference writes and index calls followed. The removal tests work on real folders
 * in a temporary directory to check when deleting an emptied folder is offered and when it is
 * refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fault_env.h"
#include "support/inventory_page_harness.h"
#include "support/media_fixtures.h"
#include "support/run_until.h"
#include "support/temp_dir.h"
#include "tavrine/screen/inventory_page_state.h"

namespace tavrine {
namespace {

namespace fs = std::filesystem;
using test_support::finishes;
using test_support::InventoryPageHarness;
using test_support::newSource;
using test_support::pathsOf;
using test_support::runUntil;
using velmarq::test::TempDir;
using Call = InventoryPageHarness::ChannelCall;
using Paths = std::vector<std::string>;

// The exact notice texts the page shows when a chosen folder is refused for overlap; they are
// compared as whole strings.
const QString kSourceOverlap =
    QStringLiteral("A source folder must not overlap the target folder.");
const QString kTargetOverlap =
    QStringLiteral("The target folder must not overlap a source folder.");

// Fills only the local workspace, giving each source the newSource defaults. A null target means
// none has been chosen yet.
AppSettings localSettings(const Paths& sources, std::optional<std::string> target) {
  AppSettings settings;
  for (const std::string& path : sources)
    settings.localWorkspace.sources.push_back(newSource(path));
  settings.localWorkspace.targetPath = std::move(target);
  return settings;
}

// Keeps only the saveAccess calls, so other traffic on the channel does not affect the
// comparisons.
std::vector<Call> saveAccessCalls(const InventoryPageHarness& h) {
  std::vector<Call> calls;
  for (const Call& call : h.channelCalls) {
    if (call.method == QStringLiteral("saveAccess"))
      calls.push_back(call);
  }
  return calls;
}

TEST(InventoryPageSources, PathRules) {
  struct Case {
    const char* first;
    const char* second;
    bool overlap;
  };
  // Overlap is checked in both directions after normalising, so "/P/./Photos" and a trailing
  // separator count as the same folder. A shared prefix must end at a separator ("/P/Photos2" is
  // apart), and case matters ("/P/photos" differs from "/P/Photos").
  const Case cases[] = {
      {"/P/Photos", "/P/Photos", true},
      {"/P/Photos", "/P/Photos/", true},
      {"/P/Photos", "/P/./Photos", true},
      {"/P/Photos", "/P/Photos/2024", true},
      {"/P/Photos/2024", "/P/Photos", true},
      {"/P/Photos", "/P/Photos2", false},
      {"/P/Photos2", "/P/Photos", false},
      {"/P/photos", "/P/Photos", false},
      {"/P/A", "/Q/A", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        InventoryPageState::pathsOverlap(QString::fromUtf8(c.first), QString::fromUtf8(c.second)),
        c.overlap)
        << c.first << " / " << c.second;
  }
  InventoryPageHarness h;
  // The display name is the last path part, and a trailing separator does not turn it into an
  // empty string.
  EXPECT_EQ(h.create().displayBasename(QStringLiteral("/Volumes/Card/DCIM")),
            QStringLiteral("DCIM"));
  EXPECT_EQ(h.state->displayBasename(QStringLiteral("/Volumes/Card/DCIM/")),
            QStringLiteral("DCIM"));
}

TEST(InventoryPageSources, AddingASource) {
  struct Case {
    const char* name;
    Paths sources;
    std::optional<std::string> target;
    std::optional<QString> chosen;
    Paths expectedSources;
    std::optional<QString> notice;
    bool accessSaved;
  };
  // Duplicates are found by exact text, so "/P/A/" is added beside "/P/A", and a source inside
  // another source is allowed. Overlap is checked only against the target: a folder inside it,
  // equal to it or containing it is refused with a notice, but its access has already been saved
  // by then. With no target, any folder is accepted. Only a cancelled chooser or a duplicate
  // leaves saveAccess uncalled.
  const Case cases[] = {
      {"the same text is ignored", {"/P/A"}, "/T", QStringLiteral("/P/A"), {"/P/A"}, {}, false},
      {"a trailing separator makes a second source",
       {"/P/A"},
       "/T",
       QStringLiteral("/P/A/"),
       {"/P/A", "/P/A/"},
       {},
       true},
      {"inside the target", {}, "/T", QStringLiteral("/T/Inbox"), {}, kSourceOverlap, true},
      {"the target itself", {}, "/T", QStringLiteral("/T/"), {}, kSourceOverlap, true},
      {"a folder that contains the target",
       {},
       "/T/Library",
       QStringLiteral("/T"),
       {},
       kSourceOverlap,
       true},
      {"Photos2 beside a target Photos",
       {},
       "/X/Photos",
       QStringLiteral("/X/Photos2"),
       {"/X/Photos2"},
       {},
       true},
      {"inside another source",
       {"/P/A"},
       "/T",
       QStringLiteral("/P/A/B"),
       {"/P/A", "/P/A/B"},
       {},
       true},
      {"no target yet", {}, std::nullopt, QStringLiteral("/T/Inbox"), {"/T/Inbox"}, {}, true},
      {"the chooser cancelled", {"/P/A"}, "/T", std::nullopt, {"/P/A"}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InventoryPageHarness h;
    h.store(localSettings(c.sources, c.target));
    InventoryPageState& state = h.start();
    // Taken after start, so only writes made by addSource are counted.
    const int writes = h.preferences->writes;
    h.chooser.answers = {c.chosen};

    // The test fails rather than hangs if the operation never completes.
    ASSERT_TRUE(finishes(state.addSource()));

    EXPECT_EQ(h.chooser.confirmButtonTexts, std::vector<QString>{QStringLiteral("Add folder")});
    EXPECT_EQ(pathsOf(state.sources()), c.expectedSources);
    EXPECT_EQ(h.ui.notices, c.notice ? std::vector<QString>{*c.notice} : std::vector<QString>{});
    std::vector<Call> expectedCalls;
    if (c.accessSaved)
      expectedCalls.push_back({QStringLiteral("saveAccess"), *c.chosen});
    EXPECT_EQ(saveAccessCalls(h), expectedCalls);
    // A preferences write is expected exactly when the list grew, so a refused or ignored choice
    // must not write.
    const bool added = c.expectedSources.size() > c.sources.size();
    EXPECT_EQ(h.preferences->writes > writes, added);
    if (added) {
      const velmarq::PhotoSource& source = state.sources().back();
      // The new source is appended with newSource defaults, and the stored local list then matches
      // the on-screen list.
      EXPECT_EQ(source, newSource(c.chosen->toStdString()));
      EXPECT_EQ(h.stored().localWorkspace.sources, state.sources());
    }
  }
}

TEST(InventoryPageSources, ChoosingTheTarget) {
  struct Case {
    const char* name;
    std::optional<QString> chosen;
    std::string expectedTarget;
    std::optional<QString> notice;
  };
  // The target is refused with a notice when it is inside a source, equal to one or a parent of
  // one, and the old "/T" stays. Choosing "/T" again still counts as applied: it writes and starts
  // an index. A saveAccess call follows any chosen folder, even a refused one.
  const Case cases[] = {
      {"inside a source", QStringLiteral("/P/Photos/2024"), "/T", kTargetOverlap},
      {"a source itself", QStringLiteral("/P/Photos/"), "/T", kTargetOverlap},
      {"a parent of a source", QStringLiteral("/P"), "/T", kTargetOverlap},
      {"Photos2 beside a source Photos", QStringLiteral("/P/Photos2"), "/P/Photos2", {}},
      {"the same target again", QStringLiteral("/T"), "/T", {}},
      {"the chooser cancelled", std::nullopt, "/T", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InventoryPageHarness h;
    h.store(localSettings({"/Q/Other", "/P/Photos"}, "/T"));
    InventoryPageState& state = h.start();
    // The local index call count grows only when a target is applied.
    const size_t indexCalls = h.factory->local->indexCalls.size();
    const int writes = h.preferences->writes;
    h.chooser.answers = {c.chosen};

    ASSERT_TRUE(finishes(state.chooseTarget()));

    EXPECT_EQ(h.chooser.confirmButtonTexts,
              std::vector<QString>{QStringLiteral("Choose target folder")});
    EXPECT_EQ(state.targetPath(), QString::fromStdString(c.expectedTarget));
    EXPECT_EQ(h.ui.notices, c.notice ? std::vector<QString>{*c.notice} : std::vector<QString>{});
    EXPECT_EQ(saveAccessCalls(h).size(), c.chosen ? 1u : 0u);
    const bool applied = c.chosen && !c.notice;
    EXPECT_EQ(h.preferences->writes > writes, applied);
    EXPECT_EQ(h.factory->local->indexCalls.size() > indexCalls, applied);
    if (applied) {
      EXPECT_EQ(h.stored().localWorkspace.targetPath, c.expectedTarget);
    }
  }
}

TEST(InventoryPageSources, FailuresWhileChoosingBecomeANotice) {
  struct Case {
    const char* name;
    std::function<void(InventoryPageHarness&)> arrange;
    const char* notice;
  };
  // Three ways the choice can fail: the chooser throws, saveAccess answers with an error, or the
  // channel has no handler. Each ends as a single notice made of the same prefix and the error's
  // text.
  const Case cases[] = {
      {"the chooser fails", [](InventoryPageHarness& h) { h.chooser.failure = "chooser broke"; },
       "The folder picker could not be opened: chooser broke"},
      {"saveAccess fails",
       [](InventoryPageHarness& h) {
         h.chooser.answers = {QStringLiteral("/P/New")};
         h.channelErrors[QStringLiteral("/P/New")] = MethodResult::error(
             QStringLiteral("folder_access_failed"), QStringLiteral("Access denied"));
       },
       "The folder picker could not be opened: PlatformException(folder_access_failed, Access "
       "denied, null, null)"},
      {"no handler on the channel",
       [](InventoryPageHarness& h) {
         h.chooser.answers = {QStringLiteral("/P/New")};
         h.channel.setMethodCallHandler({});
       },
       "The folder picker could not be opened: MissingPluginException(No implementation found "
       "for method saveAccess on channel com.velmarq/folder_access)"},
  };
  for (const Case& c : cases) {
    // Each failure is run through both addSource and chooseTarget, which share this handling.
    for (bool target : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (target ? " (target)" : " (source)"));
      InventoryPageHarness h;
      h.store(localSettings({"/P/A"}, "/T"));
      InventoryPageState& state = h.start();
      const int writes = h.preferences->writes;
      c.arrange(h);

      ASSERT_TRUE(finishes(target ? state.chooseTarget() : state.addSource()));

      // Besides the notice, the sources and target stay as they were and nothing is written.
      EXPECT_EQ(h.ui.notices, std::vector<QString>{QString::fromUtf8(c.notice)});
      EXPECT_EQ(pathsOf(state.sources()), Paths{"/P/A"});
      EXPECT_EQ(state.targetPath(), QStringLiteral("/T"));
      EXPECT_EQ(h.preferences->writes, writes);
    }
  }
}

TEST(InventoryPageSources, ReorderingFollowsTheListsInsertionIndex) {
  struct Case {
    int oldIndex;
    int newIndex;
    Paths expected;
  };
  // Reordering through the page uses the same drop slot rule as moveSource.
  const Case cases[] = {
      {0, 3, {"/B", "/C", "/A"}},
      {2, 0, {"/C", "/A", "/B"}},
      {0, 2, {"/B", "/A", "/C"}},
      {0, 1, {"/A", "/B", "/C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.oldIndex << " -> " << c.newIndex);
    InventoryPageHarness h;
    h.store(localSettings({"/A", "/B", "/C"}, "/T"));
    InventoryPageState& state = h.start();

    state.reorderSources(c.oldIndex, c.newIndex);

    EXPECT_EQ(pathsOf(state.sources()), c.expected);
    // The write happens asynchronously, so this waits for it before reading the stored list.
    ASSERT_TRUE(runUntil([&]() { return h.preferences->writes > 0; }));
    EXPECT_EQ(pathsOf(h.stored().localWorkspace.sources), c.expected);
  }
}

TEST(InventoryPageSources, OptionHandlersChangeOneFieldAndIgnoreNone) {
  InventoryPageHarness h;
  h.store(localSettings({"/A", "/B"}, "/T"));
  InventoryPageState& state = h.start();

  // A null value is ignored and so is an index with no source; neither may write anything.
  state.setOrganizationMode(1, std::nullopt);
  state.setParentFolderDateMode(1, std::nullopt);
  state.setDeleteEmptyDirectories(1, std::nullopt);
  state.setDeleteEmptyDirectories(7, false);  // no such card
  EXPECT_EQ(h.preferences->writes, 0);

  state.setOrganizationMode(1, velmarq::SourceOrganizationMode::eventFolders);
  state.setParentFolderDateMode(1, velmarq::ParentFolderDateMode::replaceWithCaptureDate);
  state.setDeleteEmptyDirectories(1, false);

  velmarq::PhotoSource expected = newSource("/B");
  expected.organizationMode = velmarq::SourceOrganizationMode::eventFolders;
  expected.parentFolderDateMode = velmarq::ParentFolderDateMode::replaceWithCaptureDate;
  expected.deleteEmptyDirectories = false;
  EXPECT_EQ(state.sources()[1], expected);
  EXPECT_EQ(state.sources()[0], newSource("/A"));
  // Each of the three changes writes separately, so this waits for three writes; the source at
  // index 0 stays unchanged.
  ASSERT_TRUE(runUntil([&]() { return h.preferences->writes >= 3; }));
  EXPECT_EQ(h.stored().localWorkspace.sources[1], expected);
}

// ---- Removing a source, with the offer to delete an emptied folder ----

class InventoryPageRemoveSourceTest : public ::testing::Test {
 protected:
  // Stores the given folder plus an unrelated second source and a target inside the temporary
  // directory, then starts the page on the fixture harness.
  void startWith(const std::string& folder) {
    h.store(localSettings({folder, "/elsewhere/Keep"}, dir_.file("Target")));
    h.start();
  }

  // Builds `relative` entries below `folder`: "name" a file, "name/" a folder.
  void build(const std::string& folder, const Paths& entries) {
    // Parent folders are created first so an entry such as "@eaDir/IMG_0001.JPG" can be written
    // into a new folder.
    fs::create_directories(folder);
    for (const std::string& entry : entries) {
      if (entry.ends_with('/'))
        fs::create_directories(folder + "/" + entry);
      else
        velmarq::test::writeFile(folder + "/" + entry, "data of " + entry);
    }
  }

  // The notice text expected when the final check before deletion finds content that is not
  // metadata.
  std::string noLongerEmpty(const std::string& folder) const {
    return "The source folder could not be deleted: FileSystemException: The folder is no "
           "longer empty, path = '" +
           folder + "'";
  }

  TempDir dir_;
  InventoryPageHarness h;
};

TEST_F(InventoryPageRemoveSourceTest, AFolderWithOnlyMetadataIsOfferedForDeletion) {
  // A fresh harness and a different folder for each answer keep the first run's deletion and
  // writes out of the second run. Either answer removes the source from the list and the store;
  // only true deletes the folder.
  for (bool answer : {true, false}) {
    SCOPED_TRACE(answer ? "Delete folder from disk" : "Keep folder on disk");
    InventoryPageHarness fresh;
    const std::string folder = dir_.file(answer ? "Emptied1" : "Emptied2");
    build(folder, {".DS_Store", "._IMG_0001.JPG"});
    fresh.store(localSettings({folder, "/elsewhere/Keep"}, dir_.file("Target")));
    InventoryPageState& state = fresh.start();
    fresh.ui.deletionAnswer = answer;

    ASSERT_TRUE(finishes(state.removeSource(newSource(folder))));

    EXPECT_EQ(fresh.ui.deletionOffers, std::vector<QString>{QString::fromStdString(folder)});
    EXPECT_EQ(fs::exists(folder), !answer);
    EXPECT_EQ(pathsOf(state.sources()), Paths{"/elsewhere/Keep"});
    EXPECT_EQ(pathsOf(fresh.stored().localWorkspace.sources), Paths{"/elsewhere/Keep"});
    EXPECT_TRUE(fresh.ui.notices.empty());
  }
}

// The deletion dialog fails instead of answering: nothing is deleted or removed, the failure is
// in the status, and the source can still be removed.
TEST_F(InventoryPageRemoveSourceTest, ADeletionDialogThatFailsKeepsTheFolderAndSaysSo) {
  const std::string folder = dir_.file("Emptied");
  build(folder, {".DS_Store"});
  startWith(folder);
  // The dialog throws instead of answering, so the removal stops, the folder and the source stay,
  // and the error appears in the status rather than as a notice.
  h.ui.dialogFailure = std::make_exception_ptr(std::runtime_error("Dialog failed."));

  ASSERT_TRUE(finishes(h.state->removeSource(newSource(folder))));

  EXPECT_EQ(h.ui.deletionOffers.size(), 1u);
  EXPECT_TRUE(fs::exists(folder + "/.DS_Store"));
  EXPECT_EQ(pathsOf(h.state->sources()), (Paths{folder, "/elsewhere/Keep"}));
  EXPECT_EQ(h.state->status(), QStringLiteral("Operation stopped: Dialog failed."));
  // Clearing the failure and answering "keep" shows that the failed attempt left the page able to
  // remove the source.
  h.ui.dialogFailure = nullptr;
  h.ui.deletionAnswer = false;
  ASSERT_TRUE(finishes(h.state->removeSource(newSource(folder))));
  EXPECT_EQ(pathsOf(h.state->sources()), Paths{"/elsewhere/Keep"});
}

TEST_F(InventoryPageRemoveSourceTest, AFolderWithAPhotoIsRemovedFromTheListWithoutADialog) {
  const std::string folder = dir_.file("Card");
  build(folder, {".DS_Store", "IMG_0001.JPG"});
  startWith(folder);

  // A folder holding a photo gets no offer, its files stay untouched, and the source is still
  // removed.
  ASSERT_TRUE(finishes(h.state->removeSource(newSource(folder))));

  EXPECT_TRUE(h.ui.deletionOffers.empty());
  EXPECT_EQ(velmarq::test::readFile(folder + "/IMG_0001.JPG"), "data of IMG_0001.JPG");
  EXPECT_TRUE(fs::exists(folder + "/.DS_Store"));
  EXPECT_EQ(pathsOf(h.state->sources()), Paths{"/elsewhere/Keep"});
}

TEST_F(InventoryPageRemoveSourceTest, AMissingFolderIsRemovedFromTheListWithoutADialog) {
  startWith(dir_.file("Gone"));
  // A folder that no longer exists gets no offer and is simply dropped from the list.
  ASSERT_TRUE(finishes(h.state->removeSource(newSource(dir_.file("Gone")))));
  EXPECT_TRUE(h.ui.deletionOffers.empty());
  EXPECT_EQ(pathsOf(h.state->sources()), Paths{"/elsewhere/Keep"});
}

TEST_F(InventoryPageRemoveSourceTest, APhotoInsideAMetadataFolderIsNeverDeleted) {
  const std::string folder = dir_.file("Synology");
  // "@eaDir" counts as metadata, so the folder is offered for deletion. The deletion itself checks
  // again, finds the photo inside and stops with a notice; the source stays and nothing is
  // written.
  build(folder, {".DS_Store", "@eaDir/", "@eaDir/IMG_0001.JPG"});
  startWith(folder);
  const int writes = h.preferences->writes;
  h.ui.deletionAnswer = true;

  ASSERT_TRUE(finishes(h.state->removeSource(newSource(folder))));

  EXPECT_EQ(h.ui.deletionOffers.size(), 1u);
  EXPECT_EQ(h.ui.notices, std::vector<QString>{QString::fromStdString(noLongerEmpty(folder))});
  EXPECT_EQ(velmarq::test::readFile(folder + "/@eaDir/IMG_0001.JPG"),
            "data of @eaDir/IMG_0001.JPG");
  EXPECT_EQ(pathsOf(h.state->sources()), (Paths{folder, "/elsewhere/Keep"}));
  EXPECT_EQ(h.preferences->writes, writes);
}

TEST_F(InventoryPageRemoveSourceTest, AFileAddedWhileTheDialogIsOpenStopsTheDeletion) {
  const std::string folder = dir_.file("Busy");
  build(folder, {".DS_Store"});
  startWith(folder);
  h.ui.deletionAnswer = true;
  // Runs while the dialog is open, after the folder was judged empty, so the file appears between
  // the offer and the deletion.
  h.ui.whileDeletionDialogOpen = [&]() {
    velmarq::test::writeFile(folder + "/IMG_0002.JPG", "arrived late");
  };

  ASSERT_TRUE(finishes(h.state->removeSource(newSource(folder))));

  EXPECT_EQ(h.ui.notices, std::vector<QString>{QString::fromStdString(noLongerEmpty(folder))});
  EXPECT_EQ(velmarq::test::readFile(folder + "/IMG_0002.JPG"), "arrived late");
  EXPECT_EQ(pathsOf(h.state->sources()), (Paths{folder, "/elsewhere/Keep"}));
}

TEST_F(InventoryPageRemoveSourceTest, ALinkToAFolderOutsideIsRemovedWithoutFollowingIt) {
  const std::string outside = dir_.file("Outside");
  build(outside, {"IMG_0003.JPG"});
  const std::string folder = dir_.file("Linked");
  build(folder, {".DS_Store"});
  // The "@eaDir" entry is a link to a folder outside that holds a photo.
  fs::create_directory_symlink(outside, folder + "/@eaDir");
  startWith(folder);
  h.ui.deletionAnswer = true;

  ASSERT_TRUE(finishes(h.state->removeSource(newSource(folder))));

  EXPECT_TRUE(h.ui.notices.empty());
  // symlink_status checks the folder without following links: the folder and the link inside it
  // are gone, while the photo the link pointed at is kept.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_EQ(velmarq::test::readFile(outside + "/IMG_0003.JPG"), "data of IMG_0003.JPG");
  EXPECT_EQ(pathsOf(h.state->sources()), Paths{"/elsewhere/Keep"});
}

TEST_F(InventoryPageRemoveSourceTest, AFailingDeletionShowsThePlatformsTextAndKeepsTheSource) {
  auto faults = std::make_shared<velmarq::test::FaultEnv>();
  // Removing ".DS_Store" fails with EACCES through the injected environment, set before the page
  // starts.
  faults->failOn(velmarq::test::FaultEnv::Operation::removeFile, ".DS_Store", EACCES);
  h.env = faults;
  const std::string folder = dir_.file("Locked");
  build(folder, {".DS_Store"});
  startWith(folder);
  h.ui.deletionAnswer = true;

  ASSERT_TRUE(finishes(h.state->removeSource(newSource(folder))));

  ASSERT_EQ(h.ui.notices.size(), 1u);
  EXPECT_TRUE(h.ui.notices[0].startsWith(
      QStringLiteral("The source folder could not be deleted: FileSystemException: ")))
      << h.ui.notices[0].toStdString();
  // The notice carries the error number from the failed removal, and the source stays in the list.
  EXPECT_TRUE(h.ui.notices[0].contains(QStringLiteral("errno = 13")));
  EXPECT_EQ(pathsOf(h.state->sources()), (Paths{folder, "/elsewhere/Keep"}));
}

TEST_F(InventoryPageRemoveSourceTest, RemovingRemovesEverySourceWithThatPath) {
  h.store(localSettings({"/dup", "/other", "/dup"}, std::nullopt));
  h.start();
  // Every entry equal to "/dup" is removed, not only the first one.
  ASSERT_TRUE(finishes(h.state->removeSource(newSource("/dup"))));
  EXPECT_EQ(pathsOf(h.state->sources()), Paths{"/other"});
}

// ---- Remote mode: the agent's folders ----

AppSettings remoteSettings(const Paths& sources, std::optional<std::string> target) {
  // Fills only the remote workspace and selects remote mode.
  AppSettings settings;
  settings.processingMode = ProcessingMode::remote;
  // Nothing listens there: the start-up's agent information request fails at once.
  settings.agentUrl = "http://127.0.0.1:1/";
  for (const std::string& path : sources)
    settings.remoteWorkspace.sources.push_back(newSource(path));
  settings.remoteWorkspace.targetPath = std::move(target);
  return settings;
}

TEST(InventoryPageRemoteSources, FoldersAreChosenWithTheRemoteBrowser) {
  InventoryPageHarness h;
  h.store(remoteSettings({"/volume1/Inbox"}, "/volume1/Library"));
  InventoryPageState& state = h.start();
  const size_t clientsBefore = h.factory->clientUrls.size();
  // Both answers are queued on the remote browser; the local chooser and the channel must stay
  // unused.
  h.ui.pickerAnswers = {QStringLiteral("/volume1/Camera"), QStringLiteral("/volume2/Library")};

  ASSERT_TRUE(finishes(state.addSource()));
  ASSERT_TRUE(finishes(state.chooseTarget()));

  ASSERT_EQ(h.ui.pickerCalls.size(), 2u);
  EXPECT_EQ(h.ui.pickerCalls[0].title, QStringLiteral("Choose source folder on server"));
  // The source browser starts with no path, while the target browser opens at the current target.
  EXPECT_FALSE(h.ui.pickerCalls[0].initialPath);
  EXPECT_EQ(h.ui.pickerCalls[1].title, QStringLiteral("Choose target folder on server"));
  EXPECT_EQ(h.ui.pickerCalls[1].initialPath, QStringLiteral("/volume1/Library"));
  // Each browser gets a client of its own for the stored address.
  EXPECT_EQ(h.ui.pickerCalls[0].clientBaseUrl, QStringLiteral("http://127.0.0.1:1"));
  EXPECT_EQ(h.factory->clientUrls.size(), clientsBefore + 2);
  EXPECT_TRUE(h.chooser.confirmButtonTexts.empty());
  EXPECT_TRUE(h.channelCalls.empty());
  EXPECT_EQ(pathsOf(state.sources()), (Paths{"/volume1/Inbox", "/volume1/Camera"}));
  EXPECT_EQ(state.targetPath(), QStringLiteral("/volume2/Library"));
  const AppSettings stored = h.stored();
  EXPECT_EQ(stored.remoteWorkspace.sources, state.sources());
  EXPECT_EQ(stored.remoteWorkspace.targetPath, "/volume2/Library");
  // The choices are stored in the remote workspace only; the local one stays empty.
  EXPECT_TRUE(stored.localWorkspace.sources.empty());
}

TEST(InventoryPageRemoteSources, OverlapsAndBrowserFailuresAreRefusedWithNotices) {
  InventoryPageHarness h;
  h.store(remoteSettings({"/volume1/Inbox"}, "/volume1/Library"));
  InventoryPageState& state = h.start();

  // "/volume1/Library/2024" lies inside the target, and "/volume1" contains both the source and
  // the target, so both choices are refused.
  h.ui.pickerAnswers = {QStringLiteral("/volume1/Library/2024"), QStringLiteral("/volume1")};
  ASSERT_TRUE(finishes(state.addSource()));
  ASSERT_TRUE(finishes(state.chooseTarget()));
  h.ui.pickerFailure = "Bad state: Path is not allowed.";
  ASSERT_TRUE(finishes(state.addSource()));
  h.ui.pickerFailure.reset();
  // The queued answers are used up, so the browser closes without a folder: nothing is added and
  // no notice is shown.
  ASSERT_TRUE(finishes(state.addSource()));  // closed without a folder

  EXPECT_EQ(h.ui.notices,
            (std::vector<QString>{
                kSourceOverlap, kTargetOverlap,
                QStringLiteral(
                    "The folder picker could not be opened: Bad state: Path is not allowed.")}));
  EXPECT_EQ(pathsOf(state.sources()), Paths{"/volume1/Inbox"});
  EXPECT_EQ(state.targetPath(), QStringLiteral("/volume1/Library"));
  // Refusals, browser failures and a cancelled browser never write preferences.
  EXPECT_EQ(h.preferences->writes, 0);
}

// A remote source's path is never checked on this machine, even when a local folder with only
// metadata exists at that path.
TEST(InventoryPageRemoteSources, RemovingNeverLooksAtTheDisk) {
  TempDir dir;
  const std::string folder = dir.file("LooksEmpty");
  velmarq::test::writeFile(folder + "/.DS_Store", "x");
  InventoryPageHarness h;
  h.store(remoteSettings({folder, "/volume1/Other"}, std::nullopt));
  InventoryPageState& state = h.start();
  h.ui.deletionAnswer = true;

  ASSERT_TRUE(finishes(state.removeSource(newSource(folder))));

  // No deletion offer is made even with "delete" preset as the answer, and the local file stays.
  EXPECT_TRUE(h.ui.deletionOffers.empty());
  EXPECT_TRUE(fs::exists(folder + "/.DS_Store"));
  EXPECT_EQ(pathsOf(state.sources()), Paths{"/volume1/Other"});
  EXPECT_EQ(pathsOf(h.stored().remoteWorkspace.sources), Paths{"/volume1/Other"});
}

}  // namespace
}  // namespace tavrine
