/*
 * Checks the posix_path text functions against tables: join, normalize, dirname and basename,
 * split, and relative with isWithin, including empty, root, "." and ".." paths.
 */
#include "velmarq/text/posix_path.h"

#include <gtest/gtest.h>

namespace velmarq {
namespace {

using StringList = std::vector<std::string>;

TEST(PosixPathTest, JoinLeavesOutEmptyPartsAndRestartsAtAbsoluteParts) {
  struct Case {
    std::vector<std::string_view> parts;
    const char* expected;
  };
  // From the cases: empty parts are skipped, a part that starts with "/" drops everything before
  // it, a trailing "/" on a part is not doubled, but "//" inside a part ("a//") is kept as
  // written.
  const Case cases[] = {
      {{"/T", "2023", "a.jpg"}, "/T/2023/a.jpg"},
      {{"/T/", "a.jpg"}, "/T/a.jpg"},
      {{"/T", "", "a.jpg"}, "/T/a.jpg"},
      {{"", "a"}, "a"},
      {{"a", "/b", "c"}, "/b/c"},
      {{"a//", "b"}, "a//b"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(posix_path::join(c.parts), c.expected) << c.expected;
  }
  // The two-argument form with an empty second part gives the first part unchanged.
  EXPECT_EQ(posix_path::join("_unknown", ""), "_unknown");
}

TEST(PosixPathTest, NormalizeDirnameBasename) {
  struct Case {
    const char* path;
    const char* normalized;
    const char* dirname;
    const char* basename;
  };
  // normalize collapses "//" and ".", resolves ".." against a preceding name, keeps a leading ".."
  // in a relative path and drops ".." at the root; dirname and basename only strip trailing "/"
  // and do not normalize, so "/a//b/./c/" has dirname "/a//b/.".
  const Case cases[] = {
      {"/a/b/c.jpg", "/a/b/c.jpg", "/a/b", "c.jpg"},
      {"/a//b/./c/", "/a/b/c", "/a//b/.", "c"},
      {"/a", "/a", "/", "a"},
      {"a", "a", ".", "a"},
      {"/", "/", "/", "/"},
      {"", ".", ".", ""},
      {"a/..", ".", "a", ".."},
      {"../x/../y", "../y", "../x/..", "y"},
      {"/../a", "/a", "/..", "a"},
      {"a/b//", "a/b", "a", "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(posix_path::normalize(c.path), c.normalized) << c.path;
    EXPECT_EQ(posix_path::dirname(c.path), c.dirname) << c.path;
    EXPECT_EQ(posix_path::basename(c.path), c.basename) << c.path;
  }
}

TEST(PosixPathTest, SplitDropsEmptySegments) {
  EXPECT_EQ(posix_path::split("Trips/Italy"), (StringList{"Trips", "Italy"}));
  // An absolute path gets "/" as its first segment.
  EXPECT_EQ(posix_path::split("/a//b/"), (StringList{"/", "a", "b"}));
  EXPECT_EQ(posix_path::split(""), StringList{});
}

TEST(PosixPathTest, RelativeAndIsWithin) {
  struct Case {
    const char* path;
    const char* from;
    std::optional<std::string> relative;
    bool within;
  };
  // relative normalizes both paths first and gives nullopt when one is absolute and the other
  // relative, or when `from` starts with "..". isWithin is strict, so a path equal to `from` is
  // not within it, and "/Photos2" shows it compares whole segments, not text prefixes.
  const Case cases[] = {
      {"/P/Trips/Italy", "/P", "Trips/Italy", true},
      {"/P/Trips/Italy", "/P/", "Trips/Italy", true},
      {"/P", "/P", ".", false},
      {"/P/", "/P", ".", false},
      {"/Q/x", "/P", "../Q/x", false},
      {"/Photos2/x", "/Photos", "../Photos2/x", false},
      {"/P/a/../b", "/P", "b", true},
      {"/P/../Q", "/P", "../Q", false},
      {"photos/a", "photos", "a", true},
      {"a/b", "../c", std::nullopt, false},
      {"/P/a", "P", std::nullopt, false},
      {"P/a", "/P", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(posix_path::relative(c.path, c.from), c.relative) << c.path << " from " << c.from;
    // isWithin takes the folder first and the path second, the reverse of relative.
    EXPECT_EQ(posix_path::isWithin(c.from, c.path), c.within) << c.path << " in " << c.from;
  }
}

}  // namespace
}  // namespace velmarq
