/*
 * Checks CachedTargetFiles, a path-keyed table of cached file records, against ReferenceFiles, a
 * plain vector that keeps insertion order, replaces a value in place and closes the gap when an
 * entry is removed. The random test drives both with the same seeded sequence of set, remove and
 * find calls. It compares sizes after every step, then the whole ordered entry list and a lookup
 * of every path at the end. The other tests cover a reserved table growing past its reservation,
 * copies staying apart, and an empty table.
 */
#include "velmarq/library/cached_target_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace velmarq {
namespace {

using Entries = std::vector<CachedTargetFiles::Entry>;

// The behaviour the table must show, kept in the plainest way.
class ReferenceFiles {
 public:
  // A path already present keeps its position and takes the new value, while a new path goes to
  // the end; this is the order entries() of the table must match.
  void set(const std::string& path, const CachedTargetFile& file) {
    const auto entry = locate(path);
    if (entry != entries_.end())
      entry->second = file;
    else
      entries_.emplace_back(path, file);
  }
  bool remove(const std::string& path) {
    const auto entry = locate(path);
    if (entry == entries_.end())
      return false;
    // erase shifts the later entries down, so the ones left keep their relative order.
    entries_.erase(entry);
    return true;
  }
  const CachedTargetFile* find(const std::string& path) const {
    const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const auto& e) { return e.first == path; });
    return entry == entries_.end() ? nullptr : &entry->second;
  }
  const Entries& entries() const { return entries_; }

 private:
  Entries::iterator locate(const std::string& path) {
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const auto& e) { return e.first == path; });
  }
  Entries entries_;
};

// Long runs of insertions, replacements and removals over a small set of paths, so that probe
// runs wrap around the table, removals close gaps inside runs and the entries are compacted many
// times; after every step the table must agree with the reference.
TEST(CachedTargetFilesTest, AgreesWithAPlainListThroughRandomChanges) {
  for (const int pathCount : {3, 40, 700}) {
    SCOPED_TRACE(pathCount);
    // Seeding with the path count makes every run of a case repeat the same sequence.
    std::mt19937 random(static_cast<unsigned>(pathCount));
    CachedTargetFiles files;
    ReferenceFiles reference;
    for (int step = 0; step < 20000; ++step) {
      const std::string path = "/T/" + std::to_string(random() % pathCount) + ".jpg";
      // Actions 0 to 4 set (half the steps), 5 to 8 remove and 9 only looks up, so the table keeps
      // filling and emptying.
      const int action = static_cast<int>(random() % 10);
      if (action < 5) {
        // The values differ at each step, so a lookup that returned an older value for a path
        // would fail the comparison.
        const CachedTargetFile file{step, -step, std::to_string(step)};
        files.set(path, file);
        reference.set(path, file);
      } else if (action < 9) {
        ASSERT_EQ(files.remove(path), reference.remove(path)) << "step " << step;
      } else {
        const CachedTargetFile* found = files.find(path);
        const CachedTargetFile* expected = reference.find(path);
        ASSERT_EQ(found == nullptr, expected == nullptr) << "step " << step;
        if (found != nullptr) {
          ASSERT_EQ(*found, *expected) << "step " << step;
        }
      }
      ASSERT_EQ(files.size(), reference.entries().size()) << "step " << step;
    }
    EXPECT_EQ(files.entries(), reference.entries());
    for (int i = 0; i < pathCount; ++i) {
      const std::string path = "/T/" + std::to_string(i) + ".jpg";
      EXPECT_EQ(files.find(path) == nullptr, reference.find(path) == nullptr) << path;
    }
  }
}

TEST(CachedTargetFilesTest, ReservedTableTakesEntriesAndCopiesStayIndependent) {
  CachedTargetFiles files;
  // The 1500 insertions go past the 1000 reserved, so the table must grow after reserving.
  files.reserve(1000);
  for (int i = 0; i < 1500; ++i)
    files.set("/p" + std::to_string(i), CachedTargetFile{i, i, "h"});
  // Removing /p7 and adding /q change only the copy, so each table ends with 1500 entries and only
  // the copy ends with /q.
  CachedTargetFiles copy = files;
  EXPECT_TRUE(copy.remove("/p7"));
  copy.set("/q", CachedTargetFile{1, 2, "q"});
  ASSERT_NE(files.find("/p7"), nullptr);
  EXPECT_EQ(files.find("/q"), nullptr);
  EXPECT_EQ(files.size(), 1500u);
  EXPECT_EQ(copy.size(), 1500u);
  EXPECT_EQ(copy.find("/p7"), nullptr);
  ASSERT_NE(copy.find("/p1499"), nullptr);
  EXPECT_EQ(copy.find("/p1499")->sizeBytes, 1499);
  EXPECT_EQ(files.entries().back().first, "/p1499");
  EXPECT_EQ(copy.entries().back().first, "/q");
}

TEST(CachedTargetFilesTest, EmptyTableFindsAndRemovesNothing) {
  CachedTargetFiles files;
  EXPECT_EQ(files.find("/a"), nullptr);
  EXPECT_FALSE(files.remove("/a"));
  // An empty path with a default file is stored, found and removed like any other key, which
  // leaves the table empty again.
  files.set("", CachedTargetFile{});
  ASSERT_NE(files.find(""), nullptr);
  EXPECT_TRUE(files.remove(""));
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(files.find(""), nullptr);
}

}  // namespace
}  // namespace velmarq
