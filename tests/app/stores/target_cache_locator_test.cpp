/*
 * Checks that TargetCacheLocator names a cache file for a target folder without touching the disk.
 * The file sits in "target_scan_cache" below the application data folder and is named by the
 * SHA-256 hex digest of the folder path plus ".json". Without an argument, the data folder is Qt's
 * writable AppDataLocation.
 */
#include "tavrine/stores/target_cache_locator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>
#include <string>

namespace tavrine {
namespace {

// The SHA-256 of the text "/Volumes/Photos", as computed by the sha256sum tool.
constexpr char kPhotosDigest[] = "cf5752394a6ab0f8286005a1256b0b46ddc37c2bd8b0c21603ffaa4fdaeb73a3";

TEST(TargetCacheLocatorTest, NamesAFileInTheCacheFolderOfTheApplicationData) {
  TargetCacheLocator locator;
  const std::string appData =
      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
  ASSERT_FALSE(appData.empty());
  const std::string cacheFolder = appData + "/target_scan_cache";

  EXPECT_EQ(locator.pathFor("/Volumes/Photos"),
            cacheFolder + "/" + std::string(kPhotosDigest) + ".json");
}

TEST(TargetCacheLocatorTest, FormsOfOnePathShareTheFile) {
  TargetCacheLocator locator(QStringLiteral("/data/app"));
  const std::string expected =
      "/data/app/target_scan_cache/" + std::string(kPhotosDigest) + ".json";
  // Trailing slashes, doubled slashes, "." and ".." are resolved before hashing, so all three
  // forms share one file, while letter case still counts.
  for (const char* form : {"/Volumes/Photos", "/Volumes/Photos/", "/Volumes//x/../Photos/."}) {
    EXPECT_EQ(locator.pathFor(form), expected) << form;
  }
  EXPECT_NE(locator.pathFor("/Volumes/photos"), expected);
  // A relative path is made absolute against the current folder first.
  EXPECT_EQ(locator.pathFor(std::filesystem::current_path().string() + "/relative"),
            locator.pathFor("relative"));
}

TEST(TargetCacheLocatorTest, CreatesNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString appData = dir.filePath("never-created");
  TargetCacheLocator locator(appData);
  EXPECT_FALSE(locator.pathFor("/Volumes/Photos").empty());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

}  // namespace
}  // namespace tavrine
