/*
 * Exercises isEffectivelyEmpty, which judges a folder by the names of its direct entries only, and
 * removeMetadataOnlyFolder, which takes a folder away only when every entry at every depth is
 * disposable metadata. Trees are built on the real file system from short entry strings. A
 * refusal, including for a missing folder, throws one fixed "no longer empty" message and leaves
 * every entry in place. Symbolic links are removed as entries and never followed. FaultEnv hooks
 * add files in the middle of a removal, or make one call fail, to show that the walk notices late
 * arrivals and that other errors pass on.
 */
#include "velmarq/move/metadata_only_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/fault_env.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "velmarq/base/errors.h"

namespace velmarq {
namespace {

namespace fs = std::filesystem;
using test::FaultEnv;
using test::TempDir;

// Builds a tree below `root` from entries such as "a.jpg" (a file), "@eaDir/" (a folder) and
// "._link -> /elsewhere" (a symbolic link).
void build(const std::string& root, const std::vector<std::string>& entries) {
  fs::create_directories(root);
  for (const std::string& entry : entries) {
    // The " -> " test runs first, so a link entry is never read as a file or a folder; its target
    // is the text after the 4-character arrow.
    const std::string::size_type arrow = entry.find(" -> ");
    if (arrow != std::string::npos) {
      // The target need not exist, so dangling links can be built as well.
      fs::create_symlink(entry.substr(arrow + 4), root + "/" + entry.substr(0, arrow));
    } else if (entry.ends_with('/')) {
      fs::create_directories(root + "/" + entry);
    } else {
      test::writeFile(root + "/" + entry, "x");
    }
  }
}

// Returns the what() text of any std::exception, or "<no error>" when the action succeeds, so
// success is compared like any other outcome.
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no error>";
}

class MetadataOnlyFolderTest : public ::testing::Test {
 protected:
  // dir_ is declared before root_ and outside_ and is therefore built first, as both paths need
  // it. The Source folder itself is not created here, only the file in Outside.
  MetadataOnlyFolderTest() : root_(dir_.file("Source")), outside_(dir_.file("Outside")) {
    test::writeFile(outside_ + "/photo.jpg", "photo");
  }

  // Tests expect this exact text for every refused removal, whatever the reason.
  std::string noLongerEmpty() const {
    return "FileSystemException: The folder is no longer empty, path = '" + root_ + "'";
  }

  TempDir dir_;
  std::string root_;
  std::string outside_;
  // The real file system; fault tests make their own FaultEnv instead.
  Env& env_ = defaultEnv();
};

TEST_F(MetadataOnlyFolderTest, EffectivelyEmptyLooksAtTheNamesOfDirectEntries) {
  struct Case {
    std::vector<std::string> entries;
    bool effectivelyEmpty;
  };
  const Case cases[] = {
      {{}, true},
      {{".DS_Store", "._IMG_1.JPG"}, true},
      {{"Thumbs.db", "desktop.ini", "@eaDir/"}, true},
      {{"@eaDir/photo.jpg"}, true},  // only direct names count here
      {{".DS_Store", "photo.jpg"}, false},
      {{"Sub/"}, false},
      {{".ds_store"}, false},
  };
  for (const Case& c : cases) {
    // The cases share root_, so the previous tree is cleared first.
    fs::remove_all(root_);
    build(root_, c.entries);
    EXPECT_EQ(isEffectivelyEmpty(env_, root_), c.effectivelyEmpty)
        << ::testing::PrintToString(c.entries);
  }
}

TEST_F(MetadataOnlyFolderTest, AMissingFolderOrAFileIsNotEffectivelyEmpty) {
  // root_ has not been created yet, so this checks a missing path; a regular file at the same path
  // is checked next.
  EXPECT_FALSE(isEffectivelyEmpty(env_, root_));
  test::writeFile(root_, "a file");
  EXPECT_FALSE(isEffectivelyEmpty(env_, root_));
}

TEST_F(MetadataOnlyFolderTest, RemovesFoldersThatHoldOnlyMetadataAtEveryDepth) {
  // The layouts cover a plain empty folder, metadata files directly inside, and disposable folders
  // nested inside disposable folders.
  const std::vector<std::vector<std::string>> layouts = {
      {},
      {".DS_Store", "._IMG_1.JPG"},
      {"@eaDir/", "@eaDir/.DS_Store", "@eaDir/._x/", "@eaDir/._x/Thumbs.db", "desktop.ini"},
      {"._folder/", "._folder/._inner"},
  };
  for (const auto& layout : layouts) {
    fs::remove_all(root_);
    build(root_, layout);
    EXPECT_EQ(errorOf([&] { removeMetadataOnlyFolder(env_, root_); }), "<no error>")
        << ::testing::PrintToString(layout);
    // symlink_status makes a link left at root_ count as still existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_))) << ::testing::PrintToString(layout);
  }
}

TEST_F(MetadataOnlyFolderTest, AnythingButMetadataAnywhereKeepsTheFolderUntouched) {
  // Each layout hides one entry that is not metadata at some depth: a photo, an ordinary-named
  // folder inside a "._" folder, a folder under @eaDir whose own name is not disposable, or
  // "#recycle".
  const std::vector<std::vector<std::string>> layouts = {
      {".DS_Store", "photo.jpg"},
      {".DS_Store", "@eaDir/", "@eaDir/photo.jpg"},
      {"._x/", "._x/Sub/", "._x/Sub/.DS_Store"},
      {"@eaDir/", "@eaDir/IMG_1.JPG/", "@eaDir/IMG_1.JPG/SYNOPHOTO_THUMB_M.jpg"},
      {"#recycle/"},
  };
  for (const auto& layout : layouts) {
    fs::remove_all(root_);
    build(root_, layout);
    EXPECT_EQ(errorOf([&] { removeMetadataOnlyFolder(env_, root_); }), noLongerEmpty())
        << ::testing::PrintToString(layout);
    // Checked before anything is removed: every entry is still there.
    for (const std::string& entry : layout)
      EXPECT_TRUE(fs::exists(root_ + "/" + entry)) << entry;
  }
}

TEST_F(MetadataOnlyFolderTest, ALinkInsideIsRemovedWithoutTouchingWhatItPointsTo) {
  // Both links have disposable names and point at real content outside, which must survive the
  // removal.
  build(root_, {".DS_Store", "@eaDir -> " + outside_, "._file -> " + outside_ + "/photo.jpg"});

  removeMetadataOnlyFolder(env_, root_);

  EXPECT_FALSE(fs::exists(fs::symlink_status(root_)));
  EXPECT_EQ(test::readFile(outside_ + "/photo.jpg"), "photo");
}

TEST_F(MetadataOnlyFolderTest, ALinkWithAnOrdinaryNameStopsTheRemoval) {
  // A link whose name is not disposable counts as content, whatever it points to.
  build(root_, {".DS_Store", "Photos -> " + outside_});

  EXPECT_EQ(errorOf([&] { removeMetadataOnlyFolder(env_, root_); }), noLongerEmpty());
  EXPECT_TRUE(fs::is_symlink(root_ + "/Photos"));
  EXPECT_EQ(test::readFile(outside_ + "/photo.jpg"), "photo");
}

TEST_F(MetadataOnlyFolderTest, AFolderGivenAsALinkLosesOnlyTheLink) {
  const std::string linked = dir_.file("Linked");
  build(linked, {".DS_Store"});
  // root_ is itself a link to a folder. The check looks through it, but the removal deletes only
  // the link (see below).
  fs::create_symlink(linked, root_);

  EXPECT_TRUE(isEffectivelyEmpty(env_, root_));
  removeMetadataOnlyFolder(env_, root_);

  EXPECT_FALSE(fs::exists(fs::symlink_status(root_)));
  EXPECT_TRUE(fs::exists(linked + "/.DS_Store"));
}

TEST_F(MetadataOnlyFolderTest, AMissingFolderIsNoLongerEmpty) {
  // Nothing is built, so root_ does not exist.
  EXPECT_EQ(errorOf([&] { removeMetadataOnlyFolder(env_, root_); }), noLongerEmpty());
}

TEST_F(MetadataOnlyFolderTest, AFileAddedDuringTheRemovalStopsIt) {
  build(root_, {".DS_Store", "@eaDir/", "@eaDir/._a"});
  FaultEnv env;
  // A photo arrives after the check, just before the metadata folder is taken away.
  bool added = false;
  // The hook runs before every removeEmptyDirectory, and `added` limits it to one write. The photo
  // lands in @eaDir after its files are gone but before the folder is removed, so that removal
  // fails and the photo survives.
  env.beforeEach(FaultEnv::Operation::removeEmptyDirectory, [&](const std::string&) {
    if (!added)
      test::writeFile(root_ + "/@eaDir/new.jpg", "new photo");
    added = true;
  });

  EXPECT_EQ(errorOf([&] { removeMetadataOnlyFolder(env, root_); }), noLongerEmpty());
  EXPECT_EQ(test::readFile(root_ + "/@eaDir/new.jpg"), "new photo");
}

TEST_F(MetadataOnlyFolderTest, AFileAddedAfterTheCheckIsFoundByTheRemovalWalk) {
  build(root_, {".DS_Store", "._a"});
  FaultEnv env;
  // The file is written once, before the first removeFile, after the emptiness check but early
  // enough for the removal walk to meet it.
  env.beforeEach(FaultEnv::Operation::removeFile, [&](const std::string&) {
    if (!fs::exists(root_ + "/late.jpg"))
      test::writeFile(root_ + "/late.jpg", "late");
  });

  EXPECT_EQ(errorOf([&] { removeMetadataOnlyFolder(env, root_); }), noLongerEmpty());
  EXPECT_EQ(test::readFile(root_ + "/late.jpg"), "late");
}

TEST_F(MetadataOnlyFolderTest, OtherFailuresOfTheFileSystemPassOn) {
  build(root_, {".DS_Store"});
  FaultEnv env;
  // Removing .DS_Store fails with EACCES. That error surfaces with its errno in place of the "no
  // longer empty" message, and the file stays.
  env.failOn(FaultEnv::Operation::removeFile, ".DS_Store", EACCES);

  const std::string error = errorOf([&] { removeMetadataOnlyFolder(env, root_); });
  EXPECT_NE(error.find("errno = 13"), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(root_ + "/.DS_Store"));
}

}  // namespace
}  // namespace velmarq
