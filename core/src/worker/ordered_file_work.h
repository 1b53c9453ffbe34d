#ifndef VELMARQ_SRC_WORKER_ORDERED_FILE_WORK_H_
#define VELMARQ_SRC_WORKER_ORDERED_FILE_WORK_H_

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "velmarq/media/content_hash.h"

// Internal to the core and its tests.
namespace velmarq {

// Runs one task per index 0..count-1 (hashing a file, reading its date) on a bounded pool of
// threads and hands the outcomes to one consumer strictly in index order, so that a job keeps the
// order of its reports and results whatever order the files finish in. Memory stays bounded: the
// pool runs at most `window` indexes ahead of the consumer. Each pool thread has its own
// ContentHasher, which the task uses for its reads.
//
// Stopping is the consumer's business: it takes outcomes one at a time and may stop taking at any
// point; destroying the object then starts no further task and waits only for the tasks in hand,
// each about one file's time. With one thread no pool is started: takeNext() runs the task on the
// consumer's thread, one file at a time (the right way to read a rotational disk).
//
// takeNext() and the destructor are called from the consumer's thread only.
template <typename Outcome>
class OrderedFileWork {
 public:
  using Task = std::function<Outcome(size_t index, ContentHasher& hasher)>;

  OrderedFileWork(size_t count, size_t threadCount, Task task)
      : task_(std::move(task)), count_(count) {
    const size_t threads = std::min(threadCount, count);
    if (threads <= 1) {
      inlineHasher_ = std::make_unique<ContentHasher>();
      return;
    }
    slots_.resize(threads * kWindowPerThread);
    for (size_t i = 0; i < threads; ++i)
      threads_.emplace_back([this] { runTasks(); });
  }

  ~OrderedFileWork() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    workReady_.notify_all();
    for (std::thread& thread : threads_)
      thread.join();
  }

  OrderedFileWork(const OrderedFileWork&) = delete;
  OrderedFileWork& operator=(const OrderedFileWork&) = delete;

  // The outcome of the next index, waiting for it; throws what its task threw.
  // REQUIRES: fewer than `count` outcomes taken so far.
  Outcome takeNext() {
    const size_t index = taken_++;
    if (threads_.empty())
      return task_(index, *inlineHasher_);
    Slot& slot = slots_[index % slots_.size()];
    std::unique_lock<std::mutex> lock(mutex_);
    resultReady_.wait(lock, [&slot] { return slot.done; });
    Slot finished = std::move(slot);
    slot = Slot{};
    nextToTake_ = index + 1;
    lock.unlock();
    // One slot came free: one more index may start.
    workReady_.notify_one();
    if (finished.error)
      std::rethrow_exception(finished.error);
    return std::move(*finished.outcome);
  }

 private:
  // Outcomes kept ready per thread; enough to ride over a slow file, and over the consumer's own
  // pauses (it reports each file) with small files, without holding much memory: a few hundred
  // records, never file contents.
  static constexpr size_t kWindowPerThread = 32;

  struct Slot {
    std::optional<Outcome> outcome;
    std::exception_ptr error;
    bool done = false;
  };

  void runTasks() {
    ContentHasher hasher;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      workReady_.wait(lock, [this] {
        return stopping_ || nextToStart_ >= count_ || nextToStart_ < nextToTake_ + slots_.size();
      });
      if (stopping_ || nextToStart_ >= count_)
        return;
      const size_t index = nextToStart_++;
      lock.unlock();
      Slot slot;
      try {
        slot.outcome.emplace(task_(index, hasher));
      } catch (...) {
        slot.error = std::current_exception();
      }
      slot.done = true;
      lock.lock();
      slots_[index % slots_.size()] = std::move(slot);
      // The consumer only ever waits for the next index to take.
      if (index == nextToTake_)
        resultReady_.notify_one();
    }
  }

  const Task task_;
  const size_t count_;
  size_t taken_ = 0;  // consumer's thread only
  std::unique_ptr<ContentHasher> inlineHasher_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable resultReady_;
  std::vector<Slot> slots_;  // the outcome of index i waits in slot i % size
  size_t nextToStart_ = 0;
  size_t nextToTake_ = 0;
  bool stopping_ = false;
};

}  // namespace velmarq

#endif  // VELMARQ_SRC_WORKER_ORDERED_FILE_WORK_H_
