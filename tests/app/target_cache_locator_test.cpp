/*
 * Checks where TargetCacheLocator puts a target folder's cache: a JSON file under
 * "target_scan_cache" in the application data folder. It also checks that different spellings of
 * one path share that file, and that asking for a path creates nothing on disk.
 */
#include "tavrine/target_cache_locator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

#include <filesystem>
#include <string>

#include "velmarq/target_cache.h"

namespace tavrine {
namespace {

TEST(TargetCacheLocatorTest, NamesAFileInTheCacheFolderOfTheApplicationData) {
  TargetCacheLocator locator;
  const std::string appData =
      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
  ASSERT_FALSE(appData.empty());
  const std::string cacheFolder = appData + "/target_scan_cache";

  const std::string path = locator.pathFor("/Volumes/Photos");
  EXPECT_EQ(path, velmarq::targetCacheFilePath(cacheFolder, "/Volumes/Photos"));
  EXPECT_EQ(std::filesystem::path(path).parent_path().string(), cacheFolder);
  EXPECT_EQ(std::filesystem::path(path).extension().string(), ".json");
  EXPECT_EQ(std::filesystem::path(path).stem().string().size(), 64u);
}

TEST(TargetCacheLocatorTest, FormsOfOnePathShareTheFile) {
  TargetCacheLocator locator(QStringLiteral("/data/app"));
  const std::string expected = locator.pathFor("/Volumes/Photos");
  EXPECT_EQ(locator.pathFor("/Volumes/Photos"), expected);
  // A trailing slash, doubled slashes, ".." and "." are folded away, but letter case is kept, so
  // "/Volumes/photos" names another file.
  EXPECT_EQ(locator.pathFor("/Volumes/Photos/"), expected);
  EXPECT_EQ(locator.pathFor("/Volumes//x/../Photos/."), expected);
  EXPECT_NE(locator.pathFor("/Volumes/photos"), expected);
  // A relative path is resolved against the current directory before the file name is formed.
  EXPECT_EQ(locator.pathFor(std::filesystem::current_path().string() + "/relative"),
            locator.pathFor("relative"));
  // With start position 0, rfind matches only at the beginning, so this checks the file lies under
  // the given folder's cache folder.
  EXPECT_EQ(expected.rfind("/data/app/target_scan_cache/", 0), 0u);
}

TEST(TargetCacheLocatorTest, CreatesNothing) {
  const QString appData = QDir::temp().filePath("tavrine-locator-never-created");
  TargetCacheLocator locator(appData);
  locator.pathFor("/Volumes/Photos");
  EXPECT_FALSE(QDir(appData).exists());
}

}  // namespace
}  // namespace tavrine
