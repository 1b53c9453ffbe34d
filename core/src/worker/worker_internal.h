#ifndef VELMARQ_SRC_WORKER_WORKER_INTERNAL_H_
#define VELMARQ_SRC_WORKER_WORKER_INTERNAL_H_

#include <string_view>

#include "velmarq/worker/worker.h"

// Internal to the core and its tests.
namespace velmarq {

// The worker side of the protocol: opens the control port, sends it, runs `job`, sends its result
// or the failure, and closes the control port. Never throws.
void runWorkerSide(const WorkerJob& job, std::string_view controlWord, const ReplyPort& replyPort);

}  // namespace velmarq

#endif  // VELMARQ_SRC_WORKER_WORKER_INTERNAL_H_
