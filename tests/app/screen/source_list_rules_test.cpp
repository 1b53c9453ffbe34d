/*
 * Checks the pure source-list helpers on plain vectors: reordering by a drop index, the exact-path
 * and overlap tests, and the defaults a newly added source gets. Paths are compared as whole
 * strings split at separators, so a shared text prefix alone is not an overlap.
 */
#include "tavrine/screen/source_list_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrine {
namespace {

using Paths = std::vector<std::string>;

// Builds sources with newSource defaults, so only the paths differ between them.
std::vector<velmarq::PhotoSource> sourcesAt(const Paths& paths) {
  std::vector<velmarq::PhotoSource> sources;
  for (const std::string& path : paths)
    sources.push_back(newSource(path));
  return sources;
}

Paths pathsOf(const std::vector<velmarq::PhotoSource>& sources) {
  Paths paths;
  for (const velmarq::PhotoSource& source : sources)
    paths.push_back(source.path);
  return paths;
}

TEST(SourceListRules, MoveSourceCountsTheDropBeforeTheSourceIsTakenOut) {
  struct Case {
    int oldIndex;
    int newIndex;
    bool moved;
    Paths expected;
  };
  // The new index is a drop slot counted before the moved source is taken out, and it runs from 0
  // to size inclusive. On A,B,C, moving 0 to 3 drops after C and gives B,C,A. Moving 0 to 1 drops
  // just after A itself and leaves the order unchanged, but still returns true, as 1 to 1 does. An
  // old index outside 0..2, or a new index outside 0..3, returns false and leaves the list as it
  // was.
  const Case cases[] = {
      {0, 3, true, {"/B", "/C", "/A"}},   {2, 0, true, {"/C", "/A", "/B"}},
      {0, 2, true, {"/B", "/A", "/C"}},   {1, 1, true, {"/A", "/B", "/C"}},
      {0, 1, true, {"/A", "/B", "/C"}},   {-1, 0, false, {"/A", "/B", "/C"}},
      {3, 0, false, {"/A", "/B", "/C"}},  {0, 4, false, {"/A", "/B", "/C"}},
      {0, -1, false, {"/A", "/B", "/C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.oldIndex << " -> " << c.newIndex);
    std::vector<velmarq::PhotoSource> sources = sourcesAt({"/A", "/B", "/C"});
    EXPECT_EQ(moveSource(sources, c.oldIndex, c.newIndex), c.moved);
    EXPECT_EQ(pathsOf(sources), c.expected);
  }
}

TEST(SourceListRules, IsSourceAndOverlapCompareWholePaths) {
  struct Case {
    const char* path;
    bool isSource;
    bool overlaps;
  };
  // Against sources "/photos/a" and "/videos": isSource needs the exact text, so "/photos/a/" is
  // not a source even though it overlaps. "/photos" overlaps as a parent and "/photos/a/2024" as a
  // child, while "/photos/ab" does not, because the shared prefix does not end at a separator.
  const Case cases[] = {
      {"/photos/a", true, true},    {"/photos", false, true},    {"/photos/a/2024", false, true},
      {"/photos/ab", false, false}, {"/photos/a/", false, true}, {"/other", false, false},
  };
  const std::vector<velmarq::PhotoSource> sources = sourcesAt({"/photos/a", "/videos"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(isSource(sources, c.path), c.isSource);
    EXPECT_EQ(overlapsASource(sources, QString::fromUtf8(c.path)), c.overlaps);
  }
  // With no sources, both checks are false for any path.
  EXPECT_FALSE(isSource({}, "/photos/a"));
  EXPECT_FALSE(overlapsASource({}, QStringLiteral("/photos/a")));
}

TEST(SourceListRules, AnAddedSourceIsSortedByCaptureDateAndDeletesEmptiedFolders) {
  // A new source sorts by capture date, keeps existing parent folder dates and deletes folders
  // that end up empty.
  const velmarq::PhotoSource source = newSource("/photos/a");
  EXPECT_EQ(source.path, "/photos/a");
  EXPECT_TRUE(source.deleteEmptyDirectories);
  EXPECT_EQ(source.organizationMode, velmarq::SourceOrganizationMode::captureDate);
  EXPECT_EQ(source.parentFolderDateMode, velmarq::ParentFolderDateMode::keepExisting);
}

}  // namespace
}  // namespace tavrine
