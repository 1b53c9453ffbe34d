// The power cut of the fault-injecting environment leaves what the flushes promise and nothing
// more: the crash tests that rely on it are only as strict as it is.

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/fault_env.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace velmarq {
namespace {

namespace fs = std::filesystem;
using test::FaultEnv;
using test::PowerCutSurvival;
using test::TempDir;
using test::writeFile;

// Files below a root by relative path, with their content.
using Tree = std::map<std::string, std::string>;

// Gives the files below root keyed by relative path, so the table can compare whole trees: an
// extra file, a missing one or changed content each fails a case.
Tree treeBelow(const std::string& root) {
  return test::filesBelow(root);
}

// Writes content through env in one open, append, optional sync and close; the sync promises only
// the content, while the name in its folder needs a later syncDirectory.
void writeThrough(Env& env, const std::string& path, const std::string& content, WriteMode mode,
                  bool flush) {
  const std::unique_ptr<WritableFile> file = env.openForWriting(path, mode, 0644);
  file->append(content);
  if (flush)
    file->sync();
  file->close();
}

// Each case runs under both survival modes and compares the tree after the cut with the matching
// column; where the columns differ, it is an unflushed removal that removals-only keeps.
TEST(PowerCutTest, WhatSurvivesTable) {
  struct Case {
    const char* name;
    std::function<void(Env&, const std::string& root)> act;  // below a, holding a/x "old"
    Tree strict;                                             // nothing unflushed survives
    Tree removalsOnly;  // unflushed removals survive, additions do not
  };
  const Tree old = {{"a/x", "old"}};
  const Case cases[] = {
      {"a new file that is not flushed is gone",
       [](Env& env, const std::string& root) {
         // The content is synced but folder a is not, so the new name a/y is lost in both modes.
         writeThrough(env, root + "/a/y", "new", WriteMode::createNew, true);
       },
       old, old},
      {"a new file and its folder flushed stay",
       [](Env& env, const std::string& root) {
         writeThrough(env, root + "/a/y", "new", WriteMode::createNew, true);
         env.syncDirectory(root + "/a");
       },
       {{"a/x", "old"}, {"a/y", "new"}},
       {{"a/x", "old"}, {"a/y", "new"}}},
      {"a name flushed without its content comes back empty",
       [](Env& env, const std::string& root) {
         // The folder holds the name while the content was never synced, so y returns as an empty
         // file.
         writeThrough(env, root + "/a/y", "new", WriteMode::createNew, false);
         env.syncDirectory(root + "/a");
       },
       {{"a/x", "old"}, {"a/y", ""}},
       {{"a/x", "old"}, {"a/y", ""}}},
      {"content written since the last flush goes",
       [](Env& env, const std::string& root) {
         writeThrough(env, root + "/a/x", "new", WriteMode::truncate, false);
       },
       old, old},
      {"a rename across folders without flushes is undone, or loses the file",
       [](Env& env, const std::string& root) {
         env.createDirectories(root + "/b");
         env.syncDirectory(root);
         // Neither a nor b is synced after the rename; under removals only, the removal from a
         // survives while the entry added to b does not, so x is lost and the tree is empty.
         env.rename(root + "/a/x", root + "/b/x");
       },
       old,
       {}},
      {"a rename with both folders flushed stays",
       [](Env& env, const std::string& root) {
         env.createDirectories(root + "/b");
         env.syncDirectory(root);
         env.rename(root + "/a/x", root + "/b/x");
         env.syncDirectory(root + "/b");
         env.syncDirectory(root + "/a");
       },
       {{"b/x", "old"}},
       {{"b/x", "old"}}},
      {"a removal without a flush comes back, or stays done",
       [](Env& env, const std::string& root) { env.removeFile(root + "/a/x"); },
       old,
       {}},
      {"a flushed file in a new folder whose own entry is not flushed is gone",
       [](Env& env, const std::string& root) {
         // Root is not synced after b is made, so b's own entry is lost, and y with it, although y
         // and b were both synced.
         env.createDirectories(root + "/b");
         writeThrough(env, root + "/b/y", "new", WriteMode::createNew, true);
         env.syncDirectory(root + "/b");
       },
       old, old},
      {"a removed file comes back with its own content, not that of a file made later",
       [](Env& env, const std::string& root) {
         // Strict mode restores x with "old" and drops y, whose folder is unsynced; removals only
         // keeps both gone.
         env.removeFile(root + "/a/x");
         // The system may give the new file the number the removed one had.
         writeThrough(env, root + "/a/y", "new", WriteMode::createNew, true);
       },
       old,
       {}},
  };
  for (const Case& c : cases) {
    for (const PowerCutSurvival survival :
         {PowerCutSurvival::nothingUnflushed, PowerCutSurvival::removalsOnly}) {
      TempDir dir;
      // The seed is written through the real file system before the env exists, and every
      // expectation treats it as already on disk.
      writeFile(dir.file("a/x"), "old");
      FaultEnv env;
      // The call number is far above the handful of calls any act makes, so the cut is the
      // explicit one after the act.
      env.cutPowerAtCall(1000000, dir.path(), survival);
      c.act(env, dir.path());
      env.cutPowerNow();
      EXPECT_EQ(treeBelow(dir.path()),
                survival == PowerCutSurvival::nothingUnflushed ? c.strict : c.removalsOnly)
          << c.name << (survival == PowerCutSurvival::nothingUnflushed ? "" : ", removals only");
    }
  }
}

}  // namespace
}  // namespace velmarq
