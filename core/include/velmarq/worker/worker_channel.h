#ifndef VELMARQ_WORKER_WORKER_CHANNEL_H_
#define VELMARQ_WORKER_WORKER_CHANNEL_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace velmarq {

// A port between a worker thread and its caller: a queue of messages, each copied in whole, that
// arrive once and in the order sent. Any thread may send; the owner receives. Closing the port
// ends it: later messages are dropped, and a receiver learns that no further message can come.
//
// Messages come in two kinds. Those given to send() wake a waiting receiver at once; those given
// to post() (progress reports, many per second) wake it only when it has nothing else to do, so a
// receiver that takes its messages with receiveAll() wakes a few times a second rather than once
// per message.
//
// Thread-safe. Shared between the two sides through std::shared_ptr.
template <typename Message>
class WorkerChannel {
 public:
  WorkerChannel() = default;
  WorkerChannel(const WorkerChannel&) = delete;
  WorkerChannel& operator=(const WorkerChannel&) = delete;

  // Queues `message` and wakes the receiver. Dropped without notice when the channel is closed.
  void send(Message message) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_)
        return;
      queue_.push_back(std::move(message));
      queued_.store(queue_.size(), std::memory_order_release);
      ++urgent_;
    }
    ready_.notify_one();
  }

  // Queues `item`, waking the receiver only when it waits with nothing queued. The item is first
  // offered to the message queued last: when `merge(last, item)` answers true, it has taken the
  // item into that one and nothing new is queued; otherwise a message made from `item` is.
  // `merge` runs under the channel's lock, so no receiver sees the last message while it changes,
  // and what was posted keeps its order. Dropped without notice when the channel is closed.
  template <typename Item>
  void post(const Item& item, bool (*merge)(Message& last, const Item& item)) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_)
        return;
      if (queue_.empty() || !merge(queue_.back(), item)) {
        queue_.emplace_back(item);
        queued_.store(queue_.size(), std::memory_order_release);
      }
      wake = receiverIdle_;
    }
    if (wake)
      ready_.notify_one();
  }

  // Waits for messages and takes every one queued, in order. Posted messages are held back until
  // `notBefore`, unless a sent message or the close arrives first; so a receiver that passes the
  // time of its last wake plus a short interval wakes at most once per interval for posted
  // messages. Answers an empty queue once the channel is closed and every message sent before
  // the close has been received.
  std::deque<Message> receiveAll(std::chrono::steady_clock::time_point notBefore) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_until(lock, notBefore, [this] { return urgent_ > 0 || closed_; });
    receiverIdle_ = true;
    ready_.wait(lock, [this] { return !queue_.empty() || closed_; });
    receiverIdle_ = false;
    urgent_ = 0;
    std::deque<Message> messages;
    messages.swap(queue_);
    queued_.store(0, std::memory_order_release);
    return messages;
  }

  // Waits for the next message. Answers none once the channel is closed and every message sent
  // before the close has been received.
  std::optional<Message> receive() {
    std::unique_lock<std::mutex> lock(mutex_);
    receiverIdle_ = true;
    ready_.wait(lock, [this] { return !queue_.empty() || closed_; });
    receiverIdle_ = false;
    return popLocked();
  }

  // The next message if one is queued; none otherwise. Never waits, and takes no lock while
  // nothing is queued (a worker asks at every checkpoint).
  std::optional<Message> tryReceive() {
    if (queued_.load(std::memory_order_acquire) == 0)
      return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    return popLocked();
  }

  // Messages already queued can still be received. Closing twice is harmless.
  void close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  // Closes the channel and drops the messages still queued.
  void closeAndDiscard() {
    std::deque<Message> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      dropped.swap(queue_);
      queued_.store(0, std::memory_order_release);
    }
    ready_.notify_all();
  }

  // Takes no lock.
  bool isClosed() const { return closed_.load(std::memory_order_acquire); }

 private:
  std::optional<Message> popLocked() {
    if (queue_.empty())
      return std::nullopt;
    std::optional<Message> message(std::move(queue_.front()));
    queue_.pop_front();
    queued_.store(queue_.size(), std::memory_order_release);
    return message;
  }

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Message> queue_;
  size_t urgent_ = 0;  // messages given to send() since the last receiveAll()
  bool receiverIdle_ = false;
  // Written under the mutex; also read without it.
  std::atomic<bool> closed_ = false;
  std::atomic<size_t> queued_ = 0;  // queue_.size()
};

}  // namespace velmarq

#endif  // VELMARQ_WORKER_WORKER_CHANNEL_H_
