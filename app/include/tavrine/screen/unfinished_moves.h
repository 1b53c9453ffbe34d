#ifndef TAVRINE_SCREEN_UNFINISHED_MOVES_H_
#define TAVRINE_SCREEN_UNFINISHED_MOVES_H_

#include <vector>

#include "velmarq/base/models.h"
#include "velmarq/env/env.h"

namespace tavrine {

// The moves of `moves`, in their order, that an execution that stopped part-way has not done
// yet. A move is done when its source no longer exists and a file lies at its destination: a
// retry of the kept plan then starts with the first move still to do instead of failing on one
// already done. A move whose source is gone but whose destination is missing is kept, so that
// the retry reports it. Touches the disk (two status reads per move): call off the UI thread.
std::vector<velmarq::MoveAction> unfinishedMoves(velmarq::Env& env,
                                                 const std::vector<velmarq::MoveAction>& moves);

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_UNFINISHED_MOVES_H_
