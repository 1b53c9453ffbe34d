#ifndef VELMARQ_TESTS_SUPPORT_WORKER_TEST_SUPPORT_H_
#define VELMARQ_TESTS_SUPPORT_WORKER_TEST_SUPPORT_H_

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "velmarq/worker/media_scanner.h"
#include "velmarq/worker/worker.h"

namespace velmarq::test {

// Runs a worker job in the test's own thread: reports arrive synchronously, and the control word
// arrives at the checkpoint the test chooses (counted from 1).
class ScriptedContext : public WorkerContext {
 public:
  void sendProgress(const OperationProgress& progress) override {
    reports.push_back(progress);
    if (onReport)
      onReport(progress);
  }
  bool controlWordReceived() override { return ++checkpoints >= controlWordAtCheckpoint; }
  void setActivity(std::string activity) override { lastActivity = std::move(activity); }

  std::vector<OperationProgress> reports;
  std::function<void(const OperationProgress&)> onReport;
  int checkpoints = 0;
  int controlWordAtCheckpoint = 1 << 30;
  std::string lastActivity;
};

// Holds a worker right after it sent the chosen report until the caller's thread releases it.
class WorkerLatch {
 public:
  WorkerLatch(std::string phase, int64_t processed)
      : phase_(std::move(phase)), processed_(processed) {}

  MediaScanner::WorkerProgressHook hook() {
    return [this](const OperationProgress& report) {
      if (report.phase != phase_ || report.processed != processed_)
        return;
      std::unique_lock<std::mutex> lock(mutex_);
      released_.wait(lock, [this] { return open_; });
    };
  }

  bool isHeldAt(const OperationProgress& report) const {
    return report.phase == phase_ && report.processed == processed_;
  }

  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    released_.notify_all();
  }

 private:
  std::string phase_;
  int64_t processed_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
};

inline std::vector<OperationProgress> reportsOfPhase(const std::vector<OperationProgress>& reports,
                                                     std::string_view phase) {
  std::vector<OperationProgress> matching;
  for (const OperationProgress& report : reports) {
    if (report.phase == phase)
      matching.push_back(report);
  }
  return matching;
}

// Collects the reports of a progress callback on the thread that calls it.
struct ProgressRecorder {
  std::vector<OperationProgress> reports;
  ProgressCallback callback() {
    return [this](const OperationProgress& report) { reports.push_back(report); };
  }
};

inline std::vector<std::string> pathsOf(const std::vector<MediaFile>& files) {
  std::vector<std::string> paths;
  for (const MediaFile& file : files)
    paths.push_back(file.path);
  return paths;
}

// The name a value-parameterised test gets for the reader count it runs with; 0 leaves the count
// to be chosen while the work runs.
inline std::string readerCountName(size_t readers) {
  switch (readers) {
    case 0:
      return "ChosenWhileRunning";
    case 1:
      return "OneReader";
    case 2:
      return "TwoReaders";
    case 8:
      return "EightReaders";
    default:
      return std::to_string(readers) + "Readers";
  }
}

// Names the instances of a test parameterised over the reader count alone.
struct ReaderCountName {
  template <typename ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return readerCountName(info.param);
  }
};

}  // namespace velmarq::test

#endif  // VELMARQ_TESTS_SUPPORT_WORKER_TEST_SUPPORT_H_
