#ifndef VELMARQ_SRC_WORKER_ORDERED_FILE_WORK_H_
#define VELMARQ_SRC_WORKER_ORDERED_FILE_WORK_H_

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "velmarq/media/content_hash.h"
#include "velmarq/text/local_time_converter.h"
#include "worker/reader_count_choice.h"

// Internal to the core and its tests.
namespace velmarq {

// What one reader thread keeps across the files it reads: a buffer and hashing context, and the
// zone offsets met while dating files.
struct ReaderTools {
  ContentHasher hasher;
  LocalTimeConverter localTimes;
};

// How long, at least, the readers of an OrderedFileWork with AdaptiveReaders are measured before
// their number is chosen again: long enough to cover a hundred files or more of a disk that does
// not seek (a period also lasts until each reader has done a file), short enough that the climb
// from two readers costs a scan of a gigabyte a few per cent.
inline constexpr std::chrono::milliseconds kReaderMeasurePeriod{25};

// Readers whose number an OrderedFileWork chooses while it runs (ReaderCountChoice): `start` at
// first, never more than `most`. A period of measure ends once `period` has passed and at least
// one file per reader has been done.
struct AdaptiveReaders {
  size_t start = 1;
  size_t most = 1;
  std::chrono::nanoseconds period = kReaderMeasurePeriod;
};

// Runs one task per index 0..count-1 (hashing a file, reading its date) on a bounded pool of
// threads and hands the outcomes to one consumer strictly in index order, so that a job keeps the
// order of its reports and results whatever order the files finish in. Memory stays bounded: the
// pool runs at most `window` indexes ahead of the consumer. Each pool thread has its own
// ReaderTools, which the task uses for its reads.
//
// Stopping is the consumer's business: it takes outcomes one at a time and may stop taking at any
// point; destroying the object then starts no further task and waits only for the tasks in hand,
// each about one file's time. With one thread no pool is started: takeNext() runs the task on the
// consumer's thread, one file at a time (the right way to read a rotational disk).
//
// Tasks far shorter than taking a lock (the status of a file) are claimed `batch` indexes at a
// time, so that the threads do not spend their time waiting for each other; a stop then waits for
// the batches in hand.
//
// More tasks can be added once the first are under way (addTasks()), so that one pool serves work
// that comes in parts, such as the files of a walk; the threads wait for it until the object is
// destroyed.
//
// With AdaptiveReaders, `most` threads are started and only as many of them claim tasks as the
// files and bytes per second they deliver call for (ReaderCountChoice); the others wait, and a
// thread that is no longer wanted finishes the tasks it has claimed first. Which thread runs a
// task never shows: the order of outcomes, failures at their turn and the stop stay as above.
//
// takeNext(), addTasks() and the destructor are called from the consumer's thread only.
template <typename Outcome>
class OrderedFileWork {
 public:
  using Task = std::function<Outcome(size_t index, ReaderTools& tools)>;

  OrderedFileWork(size_t count, size_t threadCount, Task task, size_t batch = 1)
      : task_(std::move(task)), count_(count), batch_(std::max<size_t>(1, batch)) {
    startThreads(std::min(threadCount, count));
  }

  OrderedFileWork(size_t count, AdaptiveReaders readers, Task task, size_t batch = 1)
      : task_(std::move(task)), count_(count), batch_(std::max<size_t>(1, batch)) {
    const size_t threads = std::min(readers.most, count);
    if (threads > 1) {
      choice_.emplace(std::min(readers.start, threads), threads);
      active_ = choice_->readers();
      period_ = readers.period;
      periodStart_ = std::chrono::steady_clock::now();
    }
    startThreads(threads);
  }

  ~OrderedFileWork() {
    stop();
    for (std::thread& thread : threads_)
      thread.join();
  }

  OrderedFileWork(const OrderedFileWork&) = delete;
  OrderedFileWork& operator=(const OrderedFileWork&) = delete;

  // Adds the tasks of the indexes count..count+more-1, where count is the number of tasks so far.
  // The task may read data that the consumer changed before this call.
  void addTasks(size_t more) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      count_ += more;
    }
    workReady_.notify_all();
  }

  // Starts no further task and returns at once; the tasks in hand run to their end, and the
  // destructor waits for them. Destroying the object stops it first.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    workReady_.notify_all();
    notWanted_.notify_all();
  }

  // How many indexes past the outcomes moved to the consumer the pool may start; 0 without a
  // pool.
  size_t window() const { return slots_.size(); }

  // Whether every pool thread waits for the consumer: none runs a task, and none may start one
  // before the consumer takes outcomes or adds tasks. Lets a test be a consumer as slow as the
  // pool allows; false without a pool.
  bool waitsForConsumer() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !threads_.empty() && waitingReaders_ + waitingApart_ == threads_.size() &&
           !mayStartTask();
  }

  // The outcome of the next index, waiting for it; throws what its task threw.
  // REQUIRES: fewer outcomes taken so far than tasks added, and the work not stopped.
  Outcome takeNext() {
    const size_t index = taken_++;
    if (threads_.empty())
      return task_(index, *inlineTools_);
    if (readyNext_ == ready_.size())
      collectFinished();
    Slot finished = std::move(ready_[readyNext_++]);
    if (finished.error)
      std::rethrow_exception(finished.error);
    return std::move(*finished.outcome);
  }

 private:
  // Outcomes kept ready per thread; enough to ride over a slow file, and over the consumer's own
  // pauses with small files (it reports each file, and with every core reading it waits for a
  // core of its own now and then), without holding much memory: a thousand records or so, never
  // file contents.
  static constexpr size_t kWindowPerThread = 128;
  // How long the consumer waits for the outcomes due with the next one; a report or a stop comes
  // at most this much later.
  static constexpr std::chrono::milliseconds kGatherTime{1};

  struct Slot {
    std::optional<Outcome> outcome;
    std::exception_ptr error;
    bool done = false;
  };

  // With one thread or none, no pool: takeNext() runs each task itself.
  void startThreads(size_t threads) {
    if (threads <= 1) {
      inlineTools_ = std::make_unique<ReaderTools>();
      return;
    }
    if (!choice_)
      active_ = threads;
    slots_.resize(threads * std::max(kWindowPerThread, 2 * batch_));
    wakeRoom_ = std::max<size_t>(1, slots_.size() / 4);
    for (size_t i = 0; i < threads; ++i)
      threads_.emplace_back([this, i] { runTasks(i); });
  }

  // Counts what a reader has just done towards the period under way and, once the period is
  // over, lets the choice set the number of readers for the next one.
  // REQUIRES: mutex_ held, choice_.
  void measure(size_t files, uint64_t bytes) {
    periodFiles_ += files;
    periodBytes_ += bytes;
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (now - periodStart_ < period_ || periodFiles_ < active_)
      return;
    const double seconds =
        std::max(1e-9, std::chrono::duration<double>(now - periodStart_).count());
    const size_t before = active_;
    active_ = choice_->measured(static_cast<double>(periodFiles_) / seconds,
                                static_cast<double>(periodBytes_) / seconds);
    periodFiles_ = 0;
    periodBytes_ = 0;
    periodStart_ = now;
    if (active_ > before)
      notWanted_.notify_all();
  }

  // Whether the outcomes of as many indexes as there are readers, from the next one to take on,
  // are all finished (or all that are left).
  bool nextRoundFinished() const {
    const size_t end = std::min(count_, nextToTake_ + active_);
    for (size_t index = nextToTake_; index < end; ++index) {
      if (!slots_[index % slots_.size()].done)
        return false;
    }
    return true;
  }

  // Waits for the next index to finish, then moves it and every finished index after it out of
  // the window under one lock: with small files, taking the lock once per file would make the
  // consumer wait for the readers' turns as much as for their work.
  void collectFinished() {
    ready_.clear();
    readyNext_ = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    resultReady_.wait(lock, [this] { return slots_[nextToTake_ % slots_.size()].done; });
    // The outcomes the other threads are working on come soon after: the consumer waits a moment
    // for them rather than being woken again for each one, as a wake costs it a core that a
    // reader was using.
    if (!nextRoundFinished())
      resultReady_.wait_for(lock, kGatherTime, [this] { return nextRoundFinished(); });
    do {
      Slot& slot = slots_[nextToTake_ % slots_.size()];
      ready_.push_back(std::move(slot));
      slot = Slot{};
      ++nextToTake_;
    } while (nextToTake_ < count_ && slots_[nextToTake_ % slots_.size()].done);
    // Readers that found the window full sleep until a quarter of it is free again, rather than
    // being woken for every slot: with small files a wake per file costs more than the file.
    const bool wakeReaders =
        waitingReaders_ > 0 && nextToTake_ + slots_.size() - nextToStart_ >= wakeRoom_;
    lock.unlock();
    if (wakeReaders)
      workReady_.notify_all();
  }

  // Whether a task is left to start within the window. REQUIRES: the mutex held.
  bool mayStartTask() const {
    return nextToStart_ < count_ && nextToStart_ < nextToTake_ + slots_.size();
  }

  // The loop of the pool's thread number `me`; it claims tasks only while it is among the
  // readers wanted.
  void runTasks(size_t me) {
    ReaderTools tools;
    std::vector<Slot> finished;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // A thread that is not wanted waits apart, so that the consumer's wakes for room in the
      // window reach only the readers.
      ++waitingApart_;
      notWanted_.wait(lock, [this, me] { return stopping_ || me < active_; });
      --waitingApart_;
      ++waitingReaders_;
      workReady_.wait(lock, [this, me] { return stopping_ || me >= active_ || mayStartTask(); });
      --waitingReaders_;
      if (stopping_)
        return;
      if (me >= active_)
        continue;
      const size_t first = nextToStart_;
      const size_t end = std::min({count_, nextToTake_ + slots_.size(), first + batch_});
      nextToStart_ = end;
      lock.unlock();
      finished.clear();
      const uint64_t bytesBefore = tools.hasher.bytesHashed();
      for (size_t index = first; index < end; ++index) {
        Slot& slot = finished.emplace_back();
        try {
          slot.outcome.emplace(task_(index, tools));
        } catch (...) {
          slot.error = std::current_exception();
        }
        slot.done = true;
      }
      lock.lock();
      for (size_t index = first; index < end; ++index)
        slots_[index % slots_.size()] = std::move(finished[index - first]);
      if (choice_)
        measure(end - first, tools.hasher.bytesHashed() - bytesBefore);
      // The consumer only ever waits for the next index to take.
      if (nextToTake_ >= first && nextToTake_ < end)
        resultReady_.notify_one();
    }
  }

  const Task task_;
  size_t count_;  // changed by the consumer under the mutex
  const size_t batch_;
  size_t taken_ = 0;  // consumer's thread only
  // Finished outcomes moved out of the window and not yet taken; consumer's thread only.
  std::vector<Slot> ready_;
  size_t readyNext_ = 0;
  std::unique_ptr<ReaderTools> inlineTools_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable resultReady_;
  std::condition_variable notWanted_;  // threads numbered active_ or above wait here
  std::vector<Slot> slots_;            // the outcome of index i waits in slot i % size
  size_t nextToStart_ = 0;
  size_t nextToTake_ = 0;
  size_t waitingReaders_ = 0;
  size_t waitingApart_ = 0;  // threads waiting on notWanted_
  size_t wakeRoom_ = 1;      // free slots at which waiting readers are woken
  bool stopping_ = false;
  // The threads numbered below this one claim tasks.
  size_t active_ = 0;
  // With AdaptiveReaders: the choice of active_ and the period under way.
  std::optional<ReaderCountChoice> choice_;
  std::chrono::nanoseconds period_{0};
  std::chrono::steady_clock::time_point periodStart_;
  size_t periodFiles_ = 0;
  uint64_t periodBytes_ = 0;
};

}  // namespace velmarq

#endif  // VELMARQ_SRC_WORKER_ORDERED_FILE_WORK_H_
