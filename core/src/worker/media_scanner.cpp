/*
 * Runs library scans and target-folder hash jobs on a worker through runWorker and returns their
 * typed results. Each job is a lambda that captures the Env by reference, its moved arguments and
 * the reader thread count at the time of the call. withWorkerHook can wrap a job so that a hook
 * sees every progress report after it is forwarded. Scans listen on their own control port for the
 * stop word. Both target jobs share a second port and the cancel word, and a cancelled target job
 * is turned into TargetCheckCancelled. Index queries run directly on the caller's thread.
 */
#include "velmarq/worker/media_scanner.h"

#include <iterator>
#include <utility>

#include "velmarq/base/errors.h"
#include "velmarq/library/target_check.h"
#include "velmarq/worker/source_scan.h"

namespace velmarq {

namespace {

// These words must match the ones given to workerEntryFor for the entries that listen on each
// port.
constexpr const char* kStopWord = "stop";
constexpr const char* kCancelWord = "cancel";

// A worker context that calls a hook after each progress report it passes on.
class HookedWorkerContext : public WorkerContext {
 public:
  HookedWorkerContext(WorkerContext& inner, const MediaScanner::WorkerProgressHook& hook)
      : inner_(inner), hook_(hook) {}

  void sendProgress(const OperationProgress& progress) override {
    inner_.sendProgress(progress);
    hook_(progress);
  }
  bool controlWordReceived() override { return inner_.controlWordReceived(); }
  void setActivity(std::string activity) override { inner_.setActivity(std::move(activity)); }

 private:
  WorkerContext& inner_;
  // Refers to the hook copy captured by the lambda in withWorkerHook. That copy lives for the
  // whole job call, which contains this context.
  const MediaScanner::WorkerProgressHook& hook_;
};

}  // namespace

MediaScanner::MediaScanner(Env& env) : env_(env) {}

WorkerJob MediaScanner::withWorkerHook(WorkerJob job) const {
  if (!workerHook_)
    return job;
  // Copies workerHook_ into the lambda, so a job that has already been built keeps the hook it was
  // built with.
  return [job = std::move(job), hook = workerHook_](WorkerContext& context) -> WorkerResult {
    HookedWorkerContext hooked(context, hook);
    return job(hooked);
  };
}

ScanResult MediaScanner::scan(std::vector<PhotoSource> sources,
                              const ProgressCallback& onProgress) {
  // The Env is captured by reference, so it must outlive the worker job.
  WorkerJob job = [&env = env_, sources = std::move(sources),
                   readerThreads = readerThreads_](WorkerContext& context) -> WorkerResult {
    return scanSynchronously(env, sources, context, readerThreads);
  };
  WorkerResult result = runWorker(workerEntryFor(withWorkerHook(std::move(job)), kStopWord),
                                  scanControlPort_, kScanWorkerLostMessage, onProgress);
  // std::get throws std::bad_variant_access if the worker returned a different alternative.
  return std::get<ScanResult>(std::move(result));
}

void MediaScanner::stopCurrentScan() {
  scanControlPort_.send(kStopWord);
}

std::vector<std::pair<std::string, std::string>> MediaScanner::hashExistingTarget(
    std::string targetPath, std::string cachePath, const ProgressCallback& onProgress,
    std::vector<std::string>* errors) {
  WorkerJob job = [&env = env_, targetPath = std::move(targetPath),
                   cachePath = std::move(cachePath),
                   readerThreads = readerThreads_](WorkerContext& context) -> WorkerResult {
    return targetHashJob(env, targetPath, cachePath, context, readerThreads);
  };
  WorkerResult reply = runWorker(workerEntryFor(withWorkerHook(std::move(job)), kCancelWord),
                                 targetControlPort_, kTargetHashWorkerLostMessage, onProgress);
  TargetHashResult result = std::get<TargetHashResult>(std::move(reply));
  // The check comes before the errors are merged, so a cancelled job reports none of its errors.
  if (result.cancelled)
    throw TargetCheckCancelled();
  // Errors are appended to the caller's list, not written over it.
  if (errors != nullptr)
    errors->insert(errors->end(), std::make_move_iterator(result.errors.begin()),
                   std::make_move_iterator(result.errors.end()));
  return std::move(result.hashes);
}

ScanResult MediaScanner::scanTargetDuplicates(std::string targetPath, std::string cachePath,
                                              const ProgressCallback& onProgress) {
  WorkerJob job = [&env = env_, targetPath = std::move(targetPath),
                   cachePath = std::move(cachePath),
                   readerThreads = readerThreads_](WorkerContext& context) -> WorkerResult {
    return targetDuplicateJob(env, targetPath, cachePath, context, readerThreads);
  };
  WorkerResult reply = runWorker(workerEntryFor(withWorkerHook(std::move(job)), kCancelWord),
                                 targetControlPort_, kTargetDuplicateWorkerLostMessage, onProgress);
  TargetDuplicateResult result = std::get<TargetDuplicateResult>(std::move(reply));
  if (result.cancelled)
    throw TargetCheckCancelled();
  return std::move(result.result);
}

std::optional<TargetIndexInfo> MediaScanner::targetIndexInfo(const std::string& cachePath) {
  return velmarq::targetIndexInfo(env_, cachePath);
}

std::optional<TargetIndexLookup> MediaScanner::lookupTargetIndex(
    const std::string& targetPath, const std::string& cachePath,
    const std::unordered_set<std::string>& sourceHashes) {
  return velmarq::lookupTargetIndex(env_, targetPath, cachePath, sourceHashes);
}

void MediaScanner::cancelTargetCheck() {
  // Both target jobs listen on this port, so the word reaches whichever one is running.
  targetControlPort_.send(kCancelWord);
}

}  // namespace velmarq
