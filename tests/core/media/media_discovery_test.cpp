/*
 * Tests media discovery. pathExtension and isSupportedMediaPath are checked through case tables.
 * The tree walk is checked through supportedMediaFiles and forEachSupportedMediaFile. Directory
 * listing order is not fixed, so order tests take their expected walk from a raw readdir listing
 * of the same tree instead of hard-coding it. Other tests cover skipped and hidden folders,
 * symbolic links inside and at the root, roots that are missing or unlistable, folders changed
 * during the walk, and a visitor that stops the walk early or throws.
 */
#include "velmarq/media/media_discovery.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fault_env.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace velmarq {
namespace {

namespace fs = std::filesystem;
using test::FaultEnv;
using test::TempDir;
using test::writeFile;

TEST(MediaDiscoveryTest, PathExtensionTable) {
  struct Case {
    const char* path;
    const char* extension;
  };
  // The extension runs from the last dot of the final component, after trailing slashes are
  // removed. For example, "/a/clip.mov//" becomes "clip.mov" and gives ".mov". A leading dot alone
  // does not start an extension, so ".hidden" gives "", while "..." gives ".".
  const Case cases[] = {
      {"IMG_0001.JPG", ".JPG"},
      {"/a/b/a.b.JPG", ".JPG"},
      {"photo.", "."},
      {"photo", ""},
      {".jpg", ""},
      {".hidden", ""},
      {"..", ""},
      {"...", "."},
      {"/x/..", ""},
      {"._IMG_0001.JPG", ".JPG"},
      {"/a.b/photo", ""},
      {"/a/clip.mov/", ".mov"},
      {"/a/clip.mov//", ".mov"},
      {"/", ""},
      {"", ""},
      {"archive.jpg.zip", ".zip"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pathExtension(c.path), c.extension) << "path: " << c.path;
  }
}

TEST(MediaDiscoveryTest, IsSupportedMediaPathTable) {
  struct Case {
    const char* path;
    bool supported;
  };
  // Matching ignores case, as with "JPG", "MTS", "Tiff" and "CR3". A trailing space defeats it,
  // and "photo." has the extension ".", which is not in the list.
  const Case cases[] = {
      {"IMG_0001.JPG", true},     {"clip.MTS", true},
      {"scan.Tiff", true},        {"a.b.heic", true},
      {"._IMG_0001.JPG", true},   {"/Volumes/Card/DCIM/a.b.JPG", true},
      {"movie.m2ts", true},       {"raw.CR3", true},
      {"notes.txt", false},       {"photo", false},
      {"photo.", false},          {".jpg", false},
      {"archive.jpg.zip", false}, {"..", false},
      {"/folder.jpg/", true},  // the rule looks only at the text
      {"photo.jpeg ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isSupportedMediaPath(c.path), c.supported) << "path: " << c.path;
  }
  // Every listed extension is accepted after a base name. Pinning the first and last entries
  // guards the table's order.
  for (std::string_view extension : supportedMediaExtensions) {
    EXPECT_TRUE(isSupportedMediaPath("x" + std::string(extension))) << extension;
  }
  EXPECT_EQ(supportedMediaExtensions.front(), ".jpg");
  EXPECT_EQ(supportedMediaExtensions.back(), ".mkv");
}

// The direct entries of a folder in the order the system lists them.
std::vector<std::string> rawListing(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr)
    throw std::runtime_error("cannot list " + folder);
  // readdir's order is the order the walk is expected to follow.
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  closedir(dir);
  return names;
}

// The walk order stated recursively: a folder's supported files in listing order, then its
// subfolders' walks, the subfolder listed last first. The fixture trees hold no links or skipped
// folders.
void expectedWalk(const std::string& folder, std::vector<std::string>& out) {
  const std::vector<std::string> names = rawListing(folder);
  std::vector<std::string> subfolders;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    // symlink_status keeps a link to a folder from counting as a subfolder.
    if (fs::is_directory(fs::symlink_status(path))) {
      subfolders.push_back(path);
    } else if (isSupportedMediaPath(name)) {
      out.push_back(path);
    }
  }
  // Reverse iteration makes the subfolder listed last the first one walked.
  for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
    expectedWalk(*it, out);
}

TEST(MediaDiscoveryTest, WalksDepthFirstInListingOrder) {
  TempDir dir;
  writeFile(dir.file("a.jpg"), "a");
  writeFile(dir.file("sub1/c.jpg"), "c");
  writeFile(dir.file("b.jpg"), "b");
  writeFile(dir.file("sub2/d.jpg"), "d");
  writeFile(dir.file("sub2/deep/e.jpg"), "e");
  writeFile(dir.file("sub2/f.mov"), "f");
  writeFile(dir.file("sub3/g.png"), "g");

  std::vector<std::string> expected;
  expectedWalk(dir.path(), expected);
  // The seven supported files are a, b, c, d, e, f.mov and g.png.
  ASSERT_EQ(expected.size(), 7u);
  EXPECT_EQ(supportedMediaFiles(defaultEnv(), dir.path()), expected);

  // The root's own files come first, and each subfolder's subtree stays together.
  const std::vector<std::string> walked = supportedMediaFiles(defaultEnv(), dir.path());
  // The root's two files come first in listing order, so they are sorted before comparing.
  std::vector<std::string> rootFiles(walked.begin(), walked.begin() + 2);
  std::sort(rootFiles.begin(), rootFiles.end());
  EXPECT_EQ(rootFiles, (std::vector<std::string>{dir.file("a.jpg"), dir.file("b.jpg")}));
  const auto position = [&walked](const std::string& path) {
    return std::find(walked.begin(), walked.end(), path) - walked.begin();
  };
  const auto sub2First =
      std::min({position(dir.file("sub2/d.jpg")), position(dir.file("sub2/deep/e.jpg")),
                position(dir.file("sub2/f.mov"))});
  const auto sub2Last =
      std::max({position(dir.file("sub2/d.jpg")), position(dir.file("sub2/deep/e.jpg")),
                position(dir.file("sub2/f.mov"))});
  // sub2's three files hold consecutive positions, so their positions differ by exactly 2.
  EXPECT_EQ(sub2Last - sub2First, 2);
}

TEST(MediaDiscoveryTest, SubfoldersListedLastAreWalkedFirst) {
  // The a.jpg, sub1, b.jpg, sub2 example: with sub1 listed before sub2 the walk gives
  // a.jpg, b.jpg, d.jpg, c.jpg.
  TempDir dir;
  writeFile(dir.file("a.jpg"), "a");
  writeFile(dir.file("sub1/c.jpg"), "c");
  writeFile(dir.file("b.jpg"), "b");
  writeFile(dir.file("sub2/d.jpg"), "d");
  const std::vector<std::string> names = rawListing(dir.path());
  const auto at = [&names](const char* name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  const bool aFirst = at("a.jpg") < at("b.jpg");
  const bool sub1First = at("sub1") < at("sub2");
  // Listing a.jpg, sub1, b.jpg, sub2 gives a.jpg, b.jpg, sub2/d.jpg, sub1/c.jpg. The other three
  // listing orders are derived the same way.
  std::vector<std::string> expected = {aFirst ? dir.file("a.jpg") : dir.file("b.jpg"),
                                       aFirst ? dir.file("b.jpg") : dir.file("a.jpg"),
                                       sub1First ? dir.file("sub2/d.jpg") : dir.file("sub1/c.jpg"),
                                       sub1First ? dir.file("sub1/c.jpg") : dir.file("sub2/d.jpg")};
  EXPECT_EQ(supportedMediaFiles(defaultEnv(), dir.path()), expected);
}

TEST(MediaDiscoveryTest, SkipsHiddenAndSkippedFoldersAndUnsupportedFiles) {
  TempDir dir;
  // These folder names are skipped only on an exact, case-sensitive match, which is why
  // Node_Modules and #Recycle below are walked.
  for (const char* skipped : {".git", "@eaDir", "#recycle", "#snapshot", "node_modules"}) {
    writeFile(dir.file(std::string(skipped) + "/x.jpg"), "x");
  }
  writeFile(dir.file("Node_Modules/kept.jpg"), "k");
  writeFile(dir.file("#Recycle/kept.png"), "k");
  // A folder whose name has a media extension is still walked as a folder.
  writeFile(dir.file("Trip.mov/inside.mov"), "t");
  writeFile(dir.file("notes.txt"), "n");
  writeFile(dir.file("photo"), "p");
  writeFile(dir.file(".jpg"), "j");
  writeFile(dir.file("._IMG_0001.JPG"), "apple double");
  writeFile(dir.file("deep/.hidden/y.jpg"), "y");
  writeFile(dir.file("deep/z.HEIC"), "z");
  // The FIFO has a supported name yet is absent from the expected result.
  ASSERT_EQ(mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);

  std::vector<std::string> walked = supportedMediaFiles(defaultEnv(), dir.path());
  // Sorted because this test checks membership only, not order.
  std::sort(walked.begin(), walked.end());
  const std::vector<std::string> expected = {
      dir.file("#Recycle/kept.png"), dir.file("._IMG_0001.JPG"), dir.file("Node_Modules/kept.jpg"),
      dir.file("Trip.mov/inside.mov"), dir.file("deep/z.HEIC")};
  EXPECT_EQ(walked, expected);
}

TEST(MediaDiscoveryTest, NeverFollowsLinksInsideTheRoot) {
  TempDir outside;
  writeFile(outside.file("real.jpg"), "r");
  writeFile(outside.file("folder/inner.jpg"), "i");
  TempDir dir;
  writeFile(dir.file("own.jpg"), "o");
  ASSERT_EQ(symlink(outside.file("real.jpg").c_str(), dir.file("link.jpg").c_str()), 0);
  ASSERT_EQ(symlink(outside.file("folder").c_str(), dir.file("linked").c_str()), 0);
  // A dangling link is also left out, along with the links to a file and to a folder.
  ASSERT_EQ(symlink("missing.jpg", dir.file("dangling.jpg").c_str()), 0);

  EXPECT_EQ(supportedMediaFiles(defaultEnv(), dir.path()),
            std::vector<std::string>{dir.file("own.jpg")});
}

TEST(MediaDiscoveryTest, RootThatIsALinkIsWalkedThroughItsPath) {
  TempDir real;
  writeFile(real.file("sub/a.jpg"), "a");
  TempDir links;
  const std::string root = links.file("root");
  ASSERT_EQ(symlink(real.path().c_str(), root.c_str()), 0);

  // Results keep the link path given as the root rather than the resolved target.
  EXPECT_EQ(supportedMediaFiles(defaultEnv(), root), std::vector<std::string>{root + "/sub/a.jpg"});
}

TEST(MediaDiscoveryTest, RootWithTrailingSlashGetsNoDoubleSlash) {
  TempDir dir;
  writeFile(dir.file("sub/a.jpg"), "a");
  // A trailing slash on the root does not lead to "//" in the results.
  EXPECT_EQ(supportedMediaFiles(defaultEnv(), dir.path() + "/"),
            std::vector<std::string>{dir.path() + "/sub/a.jpg"});
}

TEST(MediaDiscoveryTest, MissingOrFileRootYieldsNothing) {
  TempDir dir;
  writeFile(dir.file("a.jpg"), "a");
  std::vector<std::string> walked;
  // A missing root and a root that is a file each give an empty result without throwing.
  EXPECT_NO_THROW(walked = supportedMediaFiles(defaultEnv(), dir.file("missing")));
  EXPECT_TRUE(walked.empty());
  EXPECT_NO_THROW(walked = supportedMediaFiles(defaultEnv(), dir.file("a.jpg")));
  EXPECT_TRUE(walked.empty());
}

TEST(MediaDiscoveryTest, FoldersThatCannotBeListedAreSkippedSilently) {
  // Each folder is changed while the root's files are visited, that is after the root was listed
  // and before the folder itself is: one vanishes, one becomes a file, one becomes a link to a
  // folder (not followed).
  TempDir outside;
  writeFile(outside.file("elsewhere.jpg"), "e");
  TempDir dir;
  writeFile(dir.file("first.jpg"), "1");
  writeFile(dir.file("vanishing/v.jpg"), "v");
  writeFile(dir.file("becomes_file/f.jpg"), "f");
  writeFile(dir.file("becomes_link/l.jpg"), "l");
  writeFile(dir.file("kept/k.jpg"), "k");

  std::vector<std::string> walked;
  bool changed = false;
  // first.jpg is the root's only file and root files come first, so the tree changes on that first
  // visit, before any subfolder is listed.
  EXPECT_NO_THROW(forEachSupportedMediaFile(defaultEnv(), dir.path(), [&](const std::string& path) {
    walked.push_back(path);
    if (!changed) {
      changed = true;
      fs::remove_all(dir.file("vanishing"));
      fs::remove_all(dir.file("becomes_file"));
      writeFile(dir.file("becomes_file"), "now a file");
      fs::remove_all(dir.file("becomes_link"));
      fs::create_directory_symlink(outside.path(), dir.file("becomes_link"));
    }
    return true;
  }));
  // elsewhere.jpg is absent because the new link is not followed.
  EXPECT_EQ(walked, (std::vector<std::string>{dir.file("first.jpg"), dir.file("kept/k.jpg")}));
}

TEST(MediaDiscoveryTest, UnreadableSubfolderIsSkippedWhileSiblingsAreWalked) {
  TempDir dir;
  writeFile(dir.file("locked/a.jpg"), "a");
  writeFile(dir.file("open/b.jpg"), "b");
  FaultEnv env;
  // FaultEnv makes listing the locked folder fail with EACCES, while every other operation reaches
  // the real file system.
  env.failOn(FaultEnv::Operation::listDirectory, dir.file("locked"), EACCES);
  EXPECT_EQ(supportedMediaFiles(env, dir.path()), std::vector<std::string>{dir.file("open/b.jpg")});
  // Three listings, for the root, locked and open, show that the failed listing was attempted and
  // the walk went on to its sibling.
  EXPECT_EQ(env.calls(FaultEnv::Operation::listDirectory).size(), 3u);
}

TEST(MediaDiscoveryTest, RootThatCannotBeListedYieldsNothing) {
  TempDir dir;
  writeFile(dir.file("a.jpg"), "a");
  FaultEnv env;
  env.failOn(FaultEnv::Operation::listDirectory, dir.path(), EACCES);
  std::vector<std::string> walked;
  EXPECT_NO_THROW(walked = supportedMediaFiles(env, dir.path()));
  // A root that cannot be listed gives an empty result instead of an error.
  EXPECT_TRUE(walked.empty());
}

TEST(MediaDiscoveryTest, StoppingEndsTheWalk) {
  TempDir dir;
  writeFile(dir.file("a.jpg"), "a");
  writeFile(dir.file("b.jpg"), "b");
  writeFile(dir.file("sub/c.jpg"), "c");
  writeFile(dir.file("sub/d.jpg"), "d");
  writeFile(dir.file("other/e.jpg"), "e");

  int visits = 0;
  forEachSupportedMediaFile(defaultEnv(), dir.path(), [&visits](const std::string&) {
    ++visits;
    return false;
  });
  // Returning false from the first visit ends the walk at once.
  EXPECT_EQ(visits, 1);

  // Stopping at the first file of a subfolder: nothing of a later folder follows.
  std::vector<std::string> walked;
  forEachSupportedMediaFile(defaultEnv(), dir.path(), [&walked](const std::string& path) {
    walked.push_back(path);
    // The visitor keeps going only for root files, so it stops at the first file of whichever
    // subfolder comes first.
    return path.find("/sub/") == std::string::npos && path.find("/other/") == std::string::npos;
  });
  // Expected visits are a.jpg, b.jpg, then one file that sits below the root, shown by a slash
  // after the root prefix.
  ASSERT_EQ(walked.size(), 3u);
  EXPECT_NE(walked[2].find('/', dir.path().size() + 1), std::string::npos);
}

TEST(MediaDiscoveryTest, ExceptionsOfTheVisitorPropagate) {
  TempDir dir;
  writeFile(dir.file("a.jpg"), "a");
  // The exception leaves forEachSupportedMediaFile unchanged rather than being caught or
  // converted.
  EXPECT_THROW(
      forEachSupportedMediaFile(defaultEnv(), dir.path(),
                                [](const std::string&) -> bool { throw std::logic_error("stop"); }),
      std::logic_error);
}

}  // namespace
}  // namespace velmarq
