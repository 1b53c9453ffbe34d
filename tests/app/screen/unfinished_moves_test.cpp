/*
 * Tests unfinishedMoves, which the test expects to return, in input order, every move except those
 * whose source is gone and whose destination is a regular file. Each case gets its own numbered
 * source and destination in one temporary folder, and all cases share a single call.
 */
#include "tavrine/screen/unfinished_moves.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tavrine {
namespace {

namespace fs = std::filesystem;

TEST(UnfinishedMoves, OnlyAMoveWhoseSourceIsGoneAndWhoseDestinationIsAFileIsDone) {
  struct Case {
    const char* name;
    bool sourceThere;
    bool destinationThere;
    bool destinationIsFolder;
    bool unfinished;
  };
  const Case cases[] = {
      {"not started", true, false, false, true},
      {"done", false, true, false, false},
      {"source gone, nothing at the destination", false, false, false, true},
      {"copied, source still there", true, true, false, true},
      {"a folder at the destination", false, true, true, true},
  };
  velmarq::test::TempDir dir;
  std::vector<velmarq::MoveAction> moves;
  std::vector<velmarq::MoveAction> expected;
  int i = 0;
  for (const Case& c : cases) {
    velmarq::MoveAction move;
    move.source = dir.file("in/" + std::to_string(i) + ".jpg");
    move.destination = dir.file("out/" + std::to_string(i) + ".jpg");
    // Both parent folders are made every round so the case's destination file or folder can be
    // created inside them.
    fs::create_directories(dir.file("in"));
    fs::create_directories(dir.file("out"));
    if (c.sourceThere)
      std::ofstream(move.source) << c.name;
    // A folder at the destination still counts as unfinished, even with the source gone.
    if (c.destinationThere && c.destinationIsFolder)
      fs::create_directories(move.destination);
    else if (c.destinationThere)
      std::ofstream(move.destination) << c.name;
    moves.push_back(move);
    if (c.unfinished)
      expected.push_back(move);
    ++i;
  }

  // The expected list is built in input order, so the result must keep that order.
  EXPECT_EQ(unfinishedMoves(velmarq::defaultEnv(), moves), expected);
}

}  // namespace
}  // namespace tavrine
