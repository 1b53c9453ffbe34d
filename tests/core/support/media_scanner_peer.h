#ifndef VELMARQ_TESTS_SUPPORT_MEDIA_SCANNER_PEER_H_
#define VELMARQ_TESTS_SUPPORT_MEDIA_SCANNER_PEER_H_

#include <utility>

#include "velmarq/worker/media_scanner.h"

namespace velmarq {

// The tests' access to a scanner's worker hook.
class MediaScannerTestPeer {
 public:
  // `hook` runs on the worker thread right after each progress report the worker sends, in
  // every later call that starts a worker, so a test can hold the worker at a known point.
  static void setWorkerProgressHook(MediaScanner& scanner, MediaScanner::WorkerProgressHook hook) {
    scanner.workerHook_ = std::move(hook);
  }
};

}  // namespace velmarq

#endif  // VELMARQ_TESTS_SUPPORT_MEDIA_SCANNER_PEER_H_
