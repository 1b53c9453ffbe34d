/*
 * Table tests for two predicates on a path's last segment. One decides whether the segment is
 * disposable system metadata: an exact, case-sensitive match against a fixed set of names, or any
 * name starting with "._". The other decides whether the segment is a protected system directory,
 * either "#recycle" or "#snapshot" spelled exactly. Both ignore a trailing separator and reject
 * the empty path.
 */
#include "velmarq/move/cleanup_rules.h"

#include <gtest/gtest.h>

namespace velmarq {
namespace {

TEST(CleanupRulesTest, DisposableSystemMetadataTable) {
  struct Case {
    const char* path;
    bool disposable;
  };
  // "._" alone counts as a prefix match. "._" later in the name does not, and neither does "_." at
  // the start.
  const Case cases[] = {
      {"/A/.DS_Store", true},      {"/A/Thumbs.db", true},
      {"/A/desktop.ini", true},    {"/A/@eaDir", true},
      {"/A/._IMG_1.JPG", true},    {"._", true},
      {"/A/2019/@eaDir/", true},  // trailing separator ignored
      {".DS_Store", true},         {"/A/.ds_store", false},
      {"/A/thumbs.db", false},     {"/A/Thumbs.DB", false},
      {"/A/Desktop.ini", false},   {"/A/@EADIR", false},
      {"/A/.DS_Store.bak", false}, {"/A/x._IMG.JPG", false},
      {"/A/_.IMG.JPG", false},     {"/.DS_Store/IMG.JPG", false},  // only the last segment counts
      {"/A/IMG_1.JPG", false},     {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isDisposableSystemMetadata(c.path), c.disposable) << c.path;
  }
}

TEST(CleanupRulesTest, ProtectedSystemDirectoryTable) {
  struct Case {
    const char* path;
    bool isProtected;
  };
  // "@eaDir" is disposable but not protected; the two sets are separate.
  const Case cases[] = {
      {"/volume1/photo/#recycle", true},
      {"/volume1/photo/#snapshot", true},
      {"#recycle", true},
      {"/volume1/photo/#recycle/", true},
      {"/volume1/#Recycle", false},
      {"/volume1/#SNAPSHOT", false},
      {"/volume1/recycle", false},
      {"/#recycle/sub", false},
      {"/volume1/@eaDir", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isProtectedSystemDirectory(c.path), c.isProtected) << c.path;
  }
}

}  // namespace
}  // namespace velmarq
