#ifndef VELMARQ_WORKER_WORKER_CHANNEL_H_
#define VELMARQ_WORKER_WORKER_CHANNEL_H_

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
// Thread-safe. Shared between the two sides through std::shared_ptr.
template <typename Message>
class WorkerChannel {
 public:
  WorkerChannel() = default;
  WorkerChannel(const WorkerChannel&) = delete;
  WorkerChannel& operator=(const WorkerChannel&) = delete;

  // Queues `message`. Dropped without notice when the channel is closed.
  void send(Message message) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_)
        return;
      queue_.push_back(std::move(message));
    }
    ready_.notify_one();
  }

  // Waits for the next message. Answers none once the channel is closed and every message sent
  // before the close has been received.
  std::optional<Message> receive() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !queue_.empty() || closed_; });
    return popLocked();
  }

  // The next message if one is queued; none otherwise. Never waits.
  std::optional<Message> tryReceive() {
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
    }
    ready_.notify_all();
  }

  bool isClosed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
  }

 private:
  std::optional<Message> popLocked() {
    if (queue_.empty())
      return std::nullopt;
    std::optional<Message> message(std::move(queue_.front()));
    queue_.pop_front();
    return message;
  }

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Message> queue_;
  bool closed_ = false;
};

}  // namespace velmarq

#endif  // VELMARQ_WORKER_WORKER_CHANNEL_H_
