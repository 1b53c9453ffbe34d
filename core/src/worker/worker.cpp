#include "velmarq/worker/worker.h"

#include <chrono>
#include <deque>
#include <exception>
#include <thread>
#include <utility>

#include "velmarq/base/errors.h"
#include "worker_internal.h"

namespace velmarq {

namespace {

// How often, at most, progress reports wake the caller's thread.
constexpr std::chrono::milliseconds kProgressInterval{20};

// Adds `progress` to the reports queued last, if that is what `last` holds.
bool mergeProgress(WorkerMessage& last, const OperationProgress& progress) {
  if (auto* batch = std::get_if<ProgressBatch>(&last)) {
    batch->append(progress);
    return true;
  }
  if (const auto* single = std::get_if<OperationProgress>(&last)) {
    ProgressBatch batch;
    batch.append(*single);
    batch.append(progress);
    last = std::move(batch);
    return true;
  }
  return false;
}

// The context of a job running in a real worker thread.
class ChannelWorkerContext : public WorkerContext {
 public:
  ChannelWorkerContext(ReplyPort replyPort, ControlPort controlPort, std::string_view controlWord)
      : replyPort_(std::move(replyPort)),
        controlPort_(std::move(controlPort)),
        controlWord_(controlWord) {}

  // Reports are posted, and join the reports the caller has not taken yet: their texts are
  // copied into that batch, so a report that the job fills in again for each file costs no
  // allocation.
  void sendProgress(const OperationProgress& progress) override {
    replyPort_->post(progress, &mergeProgress);
  }

  bool controlWordReceived() override {
    // The control messages that arrived since the last checkpoint are handled here, on the
    // worker's own thread, so the flag needs no lock.
    while (std::optional<std::string> message = controlPort_->tryReceive()) {
      if (*message == controlWord_)
        received_ = true;
    }
    // A closed reply port means the caller has left: nobody waits for the result any more.
    if (replyPort_->isClosed())
      received_ = true;
    return received_;
  }

  void setActivity(std::string activity) override { activity_ = std::move(activity); }
  const std::string& activity() const { return activity_; }

 private:
  ReplyPort replyPort_;
  ControlPort controlPort_;
  std::string controlWord_;
  bool received_ = false;
  std::string activity_;
};

// Closes the reply port when the worker thread leaves its entry, however it leaves: the caller
// learns from the closed port that no final message can come any more.
class ReplyPortCloser {
 public:
  explicit ReplyPortCloser(ReplyPort port) : port_(std::move(port)) {}
  ~ReplyPortCloser() { port_->close(); }
  ReplyPortCloser(const ReplyPortCloser&) = delete;
  ReplyPortCloser& operator=(const ReplyPortCloser&) = delete;

 private:
  ReplyPort port_;
};

// Everything that must happen when the caller's side ends, whatever the way out.
class CallerCleanup {
 public:
  CallerCleanup(ControlPortSlot& slot, ReplyPort replyPort)
      : slot_(slot), replyPort_(std::move(replyPort)) {}
  ~CallerCleanup() {
    slot_.clear();
    replyPort_->closeAndDiscard();
    if (thread_.joinable())
      thread_.join();
  }
  CallerCleanup(const CallerCleanup&) = delete;
  CallerCleanup& operator=(const CallerCleanup&) = delete;

  void adopt(std::thread thread) { thread_ = std::move(thread); }

 private:
  ControlPortSlot& slot_;
  ReplyPort replyPort_;
  std::thread thread_;
};

// The failure text of an error: its text form, a line break, and in place of a stack trace (none
// is portably available) the activity of the moment, which names where it failed.
std::string workerFailureText(std::string_view errorText, std::string_view activity) {
  std::string text(errorText);
  text += "\n";
  text += activity.empty() ? std::string("while running the worker job")
                           : "while " + std::string(activity);
  return text;
}

}  // namespace

void runWorkerSide(const WorkerJob& job, std::string_view controlWord, const ReplyPort& replyPort) {
  auto controlPort = std::make_shared<WorkerChannel<std::string>>();
  replyPort->send(WorkerControlPort{controlPort});
  ChannelWorkerContext context(replyPort, controlPort, controlWord);
  try {
    WorkerResult result = job(context);
    replyPort->send(std::move(result));
  } catch (const std::exception& error) {
    replyPort->send(WorkerFailure{workerFailureText(error.what(), context.activity())});
  } catch (...) {
    replyPort->send(WorkerFailure{workerFailureText("Unknown error", context.activity())});
  }
  controlPort->close();
}

WorkerEntry workerEntryFor(WorkerJob job, std::string controlWord) {
  return [job = std::move(job), controlWord = std::move(controlWord)](const ReplyPort& replyPort) {
    runWorkerSide(job, controlWord, replyPort);
  };
}

void ControlPortSlot::set(ControlPort port) {
  std::lock_guard<std::mutex> lock(mutex_);
  port_ = std::move(port);
}

void ControlPortSlot::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  port_.reset();
}

void ControlPortSlot::send(const std::string& word) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (port_)
    port_->send(word);
}

bool ControlPortSlot::isSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return port_ != nullptr;
}

WorkerResult runWorker(const WorkerEntry& entry, ControlPortSlot& controlPort,
                       const std::string& lostWorkerMessage, const ProgressCallback& onProgress) {
  auto replyPort = std::make_shared<WorkerChannel<WorkerMessage>>();
  CallerCleanup cleanup(controlPort, replyPort);
  cleanup.adopt(std::thread([entry, replyPort] {
    ReplyPortCloser closer(replyPort);
    try {
      entry(replyPort);
    } catch (...) {
      // An entry that throws ends without a final message; the caller reports a lost worker.
    }
  }));

  // The caller's thread wakes at most once per interval for progress reports and then handles
  // every report made since, in order; the control port and the final message wake it at once.
  std::chrono::steady_clock::time_point notBefore = std::chrono::steady_clock::now();
  for (;;) {
    std::deque<WorkerMessage> messages = replyPort->receiveAll(notBefore);
    if (messages.empty())
      break;
    notBefore = std::chrono::steady_clock::now() + kProgressInterval;
    for (WorkerMessage& message : messages) {
      if (auto* progress = std::get_if<OperationProgress>(&message)) {
        if (onProgress)
          onProgress(*progress);
      } else if (auto* batch = std::get_if<ProgressBatch>(&message)) {
        if (onProgress)
          batch->forEach(onProgress);
      } else if (auto* port = std::get_if<WorkerControlPort>(&message)) {
        controlPort.set(port->controlPort);
      } else if (auto* result = std::get_if<WorkerResult>(&message)) {
        return std::move(*result);
      } else if (auto* failure = std::get_if<WorkerFailure>(&message)) {
        throw StateError(failure->message);
      }
    }
  }
  throw StateError(lostWorkerMessage);
}

}  // namespace velmarq
