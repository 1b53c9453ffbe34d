/*
 * Narrows a move list down to the moves not yet carried out, judged by what is on disk now.
 */
#include "tavrine/screen/unfinished_moves.h"

namespace tavrine {

std::vector<velmarq::MoveAction> unfinishedMoves(velmarq::Env& env,
                                                 const std::vector<velmarq::MoveAction>& moves) {
  std::vector<velmarq::MoveAction> unfinished;
  for (const velmarq::MoveAction& move : moves) {
    // A move counts as done only if its source is gone and its destination is a file.
    const bool done =
        !env.linkStatus(move.source).exists() && env.linkStatus(move.destination).isFile();
    if (!done)
      unfinished.push_back(move);
  }
  return unfinished;
}

}  // namespace tavrine
