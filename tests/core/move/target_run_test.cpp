#include "velmarq/move/target_run.h"

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "velmarq/base/errors.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/media/content_hash.h"

namespace velmarq {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

using Matches = std::vector<std::pair<std::string, std::string>>;

struct RunFixture {
  TempDir dir;
  std::string sources = dir.file("S");
  std::string target = dir.file("T");
  std::string cache = dir.file("cache/index.json");

  MoveAction move(const std::string& name, const std::string& content) const {
    return MoveAction{sources + "/" + name, target + "/2024/" + name, sha256Text(content), false,
                      static_cast<int64_t>(content.size())};
  }
  Matches indexedFolders(const std::vector<std::string>& contents) const {
    std::unordered_set<std::string> hashes;
    for (const std::string& content : contents)
      hashes.insert(sha256Text(content));
    const std::optional<TargetIndexLookup> lookup =
        lookupTargetIndex(defaultEnv(), target, cache, hashes);
    return lookup ? lookup->matches : Matches{};
  }
};

// A file of the move's size that another program put at a destination is no copy of the move's
// content: indexing it under the move's hash would make the next plan send the only copy of that
// content into "duplicates".
TEST(TargetRunTest, AForeignFileAtADestinationIsNotIndexedUnderTheMovesContent) {
  struct Case {
    const char* name;
    bool firstSourceMissing;  // the first move fails before its destination is looked at
  };
  const Case cases[] = {
      {"the move that found its destination taken", false},
      {"a move after the failed one, never attempted", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    writeTargetCache(defaultEnv(), f.cache, TargetCache{});
    writeFile(f.sources + "/a.jpg", "alpha");
    writeFile(f.sources + "/b.jpg", "bravo");
    std::vector<MoveAction> moves = {f.move("a.jpg", "alpha"), f.move("b.jpg", "bravo")};
    if (c.firstSourceMissing) {
      moves.insert(moves.begin(), f.move("gone.jpg", "gamma"));
    }
    // The user's own photo, of the same size as "bravo", takes b.jpg's destination after the plan.
    writeFile(f.target + "/2024/b.jpg", "other");

    EXPECT_THROW(
        executePlan(defaultEnv(), moves, nullptr, {PhotoSource{f.sources}}, f.target, f.cache),
        FileSystemException);

    EXPECT_EQ(readFile(f.sources + "/b.jpg"), "bravo");
    EXPECT_EQ(readFile(f.target + "/2024/b.jpg"), "other");
    EXPECT_EQ(f.indexedFolders({"bravo"}), Matches{});
    // A move that did complete is indexed.
    const Matches alpha = f.indexedFolders({"alpha"});
    if (c.firstSourceMissing) {
      EXPECT_EQ(alpha, Matches{});
    } else {
      EXPECT_EQ(alpha, (Matches{{sha256Text("alpha"), "2024"}}));
    }
  }
}

// The screen refuses a source that overlaps the target as written; a link makes another spelling
// of the same folder. Moving such "sources" would take the library's own files out of it (into
// "duplicates", since the index knows their content).
TEST(TargetRunTest, ASourceThatIsTheTargetUnderAnotherSpellingIsRefusedBeforeAnyMove) {
  struct Case {
    const char* name;
    std::string source;  // relative to the fixture's folder
    std::string target;
    std::string libraryFile;  // the file inside the target, as the source's walk names it
  };
  const Case cases[] = {
      {"the source is a link to a folder of the target", "S", "T", "S/a.jpg"},
      {"the target lies inside the source, reached through a link", "T", "L/2020", "T/2020/a.jpg"},
      {"the source is a link to the target itself", "S2", "T", "S2/2020/a.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("T/2020/a.jpg"), "alpha");
    std::filesystem::create_directory_symlink(dir.file("T/2020"), dir.file("S"));
    std::filesystem::create_directory_symlink(dir.file("T"), dir.file("L"));
    std::filesystem::create_directory_symlink(dir.file("T"), dir.file("S2"));
    const std::string source = dir.file(c.source);
    const std::string target = dir.file(c.target);
    const std::string cache = dir.file("cache/index.json");
    const std::vector<MoveAction> moves = {MoveAction{
        dir.file(c.libraryFile), target + "/duplicates/2020/a.jpg", sha256Text("alpha"), true, 5}};
    PhotoSource photoSource{source};
    photoSource.deleteEmptyDirectories = true;

    try {
      executePlan(defaultEnv(), moves, nullptr, {photoSource}, target, cache);
      ADD_FAILURE() << "no failure";
    } catch (const StateError& error) {
      EXPECT_EQ(std::string(error.what()),
                "Bad state: A source folder must not overlap the target folder: " + source);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("T/2020/a.jpg")));
    EXPECT_FALSE(std::filesystem::exists(target + "/duplicates"));
  }
}

}  // namespace
}  // namespace velmarq
