#include "worker/ordered_file_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmarq {
namespace {

constexpr auto kDeadline = std::chrono::seconds(30);

// Waits until `done` holds, looking again and again; false when the deadline passed first.
bool pollUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::yield();
  }
  return true;
}

// Counts the tasks that started, and holds those it is asked to hold until the test lets them
// go: one by one, or all at once by opening.
class TaskGates {
 public:
  // Records the start of the task of `index`; if `hold`, returns only once it is let go (or the
  // deadline passed, so that a failing test ends).
  void enter(size_t index, bool hold) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++started_;
    changed_.notify_all();
    if (hold)
      changed_.wait_for(lock, kDeadline, [&] { return open_ || letGo_.count(index) > 0; });
  }

  // Waits until `count` tasks started; false when the deadline passed first.
  bool waitForStarted(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [&] { return started_ >= count; });
  }

  void letGo(size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    letGo_.insert(index);
    changed_.notify_all();
  }

  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

  size_t started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t started_ = 0;
  std::set<size_t> letGo_;
  bool open_ = false;
};

// Opens the gates when it goes out of scope, also when an assertion returns early.
struct GatesOpener {
  TaskGates& gates;
  ~GatesOpener() { gates.open(); }
};

TEST(OrderedFileWorkTest, TasksAddedInPartsComeOutInOrderAndSeeTheDataAddedBeforeThem) {
  struct Case {
    size_t threads;
    size_t batch;
  };
  const Case cases[] = {{1, 1}, {3, 1}, {8, 1}, {8, 256}, {2, 64}};
  const std::vector<size_t> parts = {5, 700, 0, 1, 4096, 33};
  for (const Case& c : cases) {
    // The consumer grows the data between parts, as a walk grows its list of files; each task
    // reads the entry of its own index.
    std::vector<size_t> data;
    const auto addPart = [&data](size_t count) {
      for (size_t i = 0; i < count; ++i)
        data.push_back(data.size() * 3 + 1);
    };
    addPart(parts.front());
    OrderedFileWork<size_t> work(
        parts.front(), c.threads, [&data](size_t index, ReaderTools&) { return data[index]; },
        c.batch);
    size_t taken = 0;
    for (size_t part = 0; part < parts.size(); ++part) {
      if (part > 0) {
        addPart(parts[part]);
        work.addTasks(parts[part]);
      }
      for (; taken < data.size(); ++taken)
        ASSERT_EQ(work.takeNext(), taken * 3 + 1) << c.threads << " threads, batch " << c.batch;
    }
    EXPECT_EQ(taken, 4835u);
  }
}

TEST(OrderedFileWorkTest, AFailedTaskThrowsAtItsOwnTurnAndLaterTasksGoOn) {
  OrderedFileWork<int> work(
      10, 4,
      [](size_t index, ReaderTools&) {
        if (index == 3)
          throw std::runtime_error("unreadable");
        return static_cast<int>(index);
      },
      2);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(work.takeNext(), i);
  EXPECT_THROW(work.takeNext(), std::runtime_error);
  work.addTasks(5);
  for (int i = 4; i < 15; ++i)
    EXPECT_EQ(work.takeNext(), i);
}

TEST(OrderedFileWorkTest, StopsWithoutTakingEveryOutcome) {
  // Destroying the work with outcomes left untaken, and with threads waiting for more tasks,
  // must end at once instead of waiting for tasks that will never come.
  for (const size_t taken : {size_t{0}, size_t{5}, size_t{100}}) {
    OrderedFileWork<size_t> work(
        100, 8, [](size_t index, ReaderTools&) { return index; }, 4);
    for (size_t i = 0; i < taken; ++i)
      ASSERT_EQ(work.takeNext(), i);
  }
}

// The consumer here is as slow as the pool allows: before each outcome it takes, it waits until
// the pool can start nothing more. The pool holds at most a window of outcomes, and the consumer
// at most a window of outcomes moved out of it at once, so the pool never starts an index two
// windows or more past the outcomes taken, however many tasks there are.
TEST(OrderedFileWorkTest, StaysWithinItsWindowOfASlowConsumer) {
  struct Case {
    size_t threads;
    size_t batch;
  };
  for (const Case c : {Case{2, 1}, Case{3, 1}, Case{4, 300}}) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, batch " << c.batch);
    std::atomic<size_t> started{0};
    std::atomic<size_t> furthest{0};  // one past the highest index started
    const size_t count = 10 * c.threads * std::max<size_t>(128, 2 * c.batch) + 5;
    OrderedFileWork<size_t> work(
        count, c.threads,
        [&](size_t index, ReaderTools&) {
          started.fetch_add(1);
          size_t seen = furthest.load();
          while (seen < index + 1 && !furthest.compare_exchange_weak(seen, index + 1)) {
          }
          return index * 7;
        },
        c.batch);
    const size_t window = work.window();
    ASSERT_GE(window, c.threads);
    ASSERT_LT(4 * window, count);
    size_t mostAhead = 0;
    for (size_t taken = 0; taken < count; ++taken) {
      ASSERT_TRUE(pollUntil([&] { return work.waitsForConsumer(); })) << "at " << taken;
      mostAhead = std::max(mostAhead, furthest.load() - taken);
      ASSERT_LT(furthest.load(), taken + 2 * window) << "at " << taken;
      ASSERT_EQ(work.takeNext(), taken * 7);
    }
    // The pool did run ahead, as far as its window lets it.
    EXPECT_GE(mostAhead, window);
    EXPECT_EQ(started.load(), count);
  }
}

// Once stopped, the pool lets the tasks in hand end and starts no other, although its window has
// room and tasks are left.
TEST(OrderedFileWorkTest, AStoppedPoolStartsNoMoreTasks) {
  for (const size_t threads : {size_t{2}, size_t{5}}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    TaskGates tasks;
    const size_t taken = 3;
    const size_t count = 1000;
    {
      // The tasks after the first few are held, so that at the stop every thread has one in hand.
      OrderedFileWork<size_t> work(count, threads, [&](size_t index, ReaderTools&) {
        tasks.enter(index, index >= taken);
        return index;
      });
      const GatesOpener opener{tasks};
      for (size_t i = 0; i < taken; ++i)
        ASSERT_EQ(work.takeNext(), i);
      ASSERT_TRUE(tasks.waitForStarted(taken + threads));
      ASSERT_LT(taken + threads, work.window());
      work.stop();
      tasks.open();
    }
    EXPECT_EQ(tasks.started(), taken + threads);
  }
}

// Tasks that end in another order than they started still come out in index order. Three
// threads take the tasks three at a time; of each three the last ends first, then the first,
// then the middle one, each once the one before it is in place (its thread started another).
TEST(OrderedFileWorkTest, TasksOfUnevenDurationComeOutInOrder) {
  const size_t threads = 3;
  const size_t count = 600;
  TaskGates gates;
  std::vector<std::vector<size_t>> outcomes;
  {
    std::jthread consumer([&] {
      OrderedFileWork<std::vector<size_t>> work(count, threads, [&](size_t index, ReaderTools&) {
        gates.enter(index, true);
        return std::vector<size_t>(1 + index % 4, index);
      });
      for (size_t index = 0; index < count; ++index)
        outcomes.push_back(work.takeNext());
    });
    const GatesOpener opener{gates};
    for (size_t first = 0; first < count; first += threads) {
      ASSERT_TRUE(gates.waitForStarted(first + threads)) << "at " << first;
      size_t letGo = 0;
      for (const size_t offset : {2, 0, 1}) {
        gates.letGo(first + offset);
        ++letGo;
        if (first + threads + letGo <= count) {
          ASSERT_TRUE(gates.waitForStarted(first + threads + letGo)) << "at " << first;
        }
      }
    }
  }
  ASSERT_EQ(outcomes.size(), count);
  for (size_t index = 0; index < count; ++index)
    ASSERT_EQ(outcomes[index], std::vector<size_t>(1 + index % 4, index));
}

}  // namespace
}  // namespace velmarq
