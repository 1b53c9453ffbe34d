#ifndef VELMARQ_WORKER_WORKER_H_
#define VELMARQ_WORKER_WORKER_H_

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velmarq/base/models.h"
#include "velmarq/worker/progress_batch.h"
#include "velmarq/worker/worker_channel.h"

namespace velmarq {

// The protocol shared by the source scan and the two target workers. A call starts one worker
// thread and hands it a reply port. The worker opens its control port and sends it first, then
// any number of progress reports, then exactly one final message: a result or a failure. The
// caller may send the worker's control word ("stop" or "cancel") to the control port; the worker
// notices it only at the checkpoints of its job. Every message is a copy: the two sides share
// nothing but the ports and the file system.

using ControlPort = std::shared_ptr<WorkerChannel<std::string>>;

// Always the worker's first message.
struct WorkerControlPort {
  ControlPort controlPort;
};

// The final message of a worker whose job failed: the error's text form, "\n", and the trace.
struct WorkerFailure {
  std::string message;
};

// Final message of the target hash worker: content hash to relative folder.
struct TargetHashResult {
  // Content hash to the folder, relative to the target root, of the first file in path order
  // with that content ("" for the root); in the order the hashes were first met.
  std::vector<std::pair<std::string, std::string>> hashes;
  // The folders that could not be listed and the files that could not be read, as in
  // TargetHashWork.
  std::vector<std::string> errors;
  bool cancelled = false;
};

// Final message of the target duplicate-scan worker.
struct TargetDuplicateResult {
  ScanResult result;
  bool cancelled = false;
};

// What a job produces; sent as the worker's final message.
using WorkerResult = std::variant<ScanResult, TargetHashResult, TargetDuplicateResult>;

// Progress travels as single reports or, when the caller has not yet taken the report before,
// in a batch with it.
using WorkerMessage =
    std::variant<WorkerControlPort, OperationProgress, ProgressBatch, WorkerResult, WorkerFailure>;
using ReplyPort = std::shared_ptr<WorkerChannel<WorkerMessage>>;

// What a job sees of its worker. Used only on the worker's own thread.
class WorkerContext {
 public:
  virtual ~WorkerContext() = default;

  // Sends a progress report to the caller.
  virtual void sendProgress(const OperationProgress& progress) = 0;

  // Whether the control word has arrived (or the caller no longer waits for the result). Once
  // true it stays true. Jobs ask only at their checkpoints.
  virtual bool controlWordReceived() = 0;

  // Describes what the job is doing right now ("hashing /a/b.jpg"). A failure reports the
  // activity of the moment it arose in place of a stack trace.
  virtual void setActivity(std::string activity) = 0;
};

// A job runs on the worker thread and answers the final result; an exception it throws becomes
// the worker's failure message.
using WorkerJob = std::function<WorkerResult(WorkerContext& context)>;

// What a worker thread runs, given the reply port. The reply port is closed when it returns.
using WorkerEntry = std::function<void(const ReplyPort& replyPort)>;

// The entry of a worker that runs `job` and listens for `controlWord`.
WorkerEntry workerEntryFor(WorkerJob job, std::string controlWord);

// Holds the control port of the running worker, none while no worker runs or while a started
// worker has not sent its port yet. Thread-safe: the caller's thread sets and clears it, any
// thread may send.
class ControlPortSlot {
 public:
  void set(ControlPort port);
  void clear();
  // Sends `word` to the held port. Does nothing when none is held. Never waits.
  void send(const std::string& word);
  bool isSet() const;

 private:
  mutable std::mutex mutex_;
  ControlPort port_;
};

// The caller's side of the protocol. Starts a thread that runs `entry` and blocks until the
// worker's final message arrives; `onProgress` is called on this thread for each report, in
// order. The control port that the worker sends is kept in `controlPort` for the call's
// duration. A failure message raises StateError with its text; a worker that ends without a final
// message raises StateError(`lostWorkerMessage`). In every way out the slot is cleared, the reply
// port closed and the thread joined; a worker still running then sees the closed reply port as its
// control word at its next checkpoint.
WorkerResult runWorker(const WorkerEntry& entry, ControlPortSlot& controlPort,
                       const std::string& lostWorkerMessage, const ProgressCallback& onProgress);

}  // namespace velmarq

#endif  // VELMARQ_WORKER_WORKER_H_
