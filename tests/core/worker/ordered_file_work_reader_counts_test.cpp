// The reader pool's guarantees (outcomes in index order, a failure at its own turn, a stop that
// leaves outcomes untaken) for every number of readers the scan and the target check can choose,
// and for readers whose number changes while the work runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "worker/ordered_file_work.h"
#include "worker/reader_threads.h"

namespace velmarq {
namespace {

// A way to make the readers of a pool: a fixed number, or a number chosen while it runs.
struct Readers {
  std::string name;
  std::function<OrderedFileWork<size_t>*(size_t count, OrderedFileWork<size_t>::Task task,
                                         size_t batch)>
      make;
};

// Every fixed count from one to the most, and adaptive readers that measure after every batch, so
// that their number changes all the time, from every start.
std::vector<Readers> everyReaderCount() {
  std::vector<Readers> all;
  for (size_t threads = 1; threads <= kMaxReaderThreads; ++threads) {
    all.push_back({std::to_string(threads) + " readers",
                   [threads](size_t count, OrderedFileWork<size_t>::Task task, size_t batch) {
                     return new OrderedFileWork<size_t>(count, threads, std::move(task), batch);
                   }});
  }
  for (const size_t start : {size_t{1}, size_t{2}, size_t{4}, kMaxReaderThreads}) {
    all.push_back({"adaptive from " + std::to_string(start),
                   [start](size_t count, OrderedFileWork<size_t>::Task task, size_t batch) {
                     return new OrderedFileWork<size_t>(
                         count,
                         AdaptiveReaders{start, kMaxReaderThreads, std::chrono::nanoseconds(0)},
                         std::move(task), batch);
                   }});
  }
  return all;
}

TEST(OrderedFileWorkReaderCountsTest, OutcomesComeInOrderForEveryReaderCount) {
  const std::vector<size_t> parts = {5, 700, 0, 1, 4096, 33};
  for (const Readers& readers : everyReaderCount()) {
    for (const size_t batch : {size_t{1}, size_t{64}}) {
      SCOPED_TRACE(readers.name + ", batch " + std::to_string(batch));
      std::vector<size_t> data;
      const auto addPart = [&data](size_t count) {
        for (size_t i = 0; i < count; ++i)
          data.push_back(data.size() * 3 + 1);
      };
      addPart(parts.front());
      std::unique_ptr<OrderedFileWork<size_t>> work(readers.make(
          parts.front(), [&data](size_t index, ReaderTools&) { return data[index]; }, batch));
      size_t taken = 0;
      for (size_t part = 0; part < parts.size(); ++part) {
        if (part > 0) {
          addPart(parts[part]);
          work->addTasks(parts[part]);
        }
        for (; taken < data.size(); ++taken)
          ASSERT_EQ(work->takeNext(), taken * 3 + 1);
      }
    }
  }
}

TEST(OrderedFileWorkReaderCountsTest, AFailureThrowsAtItsOwnTurnForEveryReaderCount) {
  for (const Readers& readers : everyReaderCount()) {
    SCOPED_TRACE(readers.name);
    std::unique_ptr<OrderedFileWork<size_t>> work(readers.make(
        2000,
        [](size_t index, ReaderTools&) -> size_t {
          if (index % 97 == 3)
            throw std::runtime_error("unreadable " + std::to_string(index));
          return index;
        },
        1));
    for (size_t i = 0; i < 2000; ++i) {
      if (i % 97 == 3) {
        try {
          work->takeNext();
          ADD_FAILURE() << "no failure at " << i;
        } catch (const std::runtime_error& error) {
          ASSERT_EQ(std::string(error.what()), "unreadable " + std::to_string(i));
        }
      } else {
        ASSERT_EQ(work->takeNext(), i);
      }
    }
  }
}

// Stopping is destroying the work with outcomes left untaken: it starts no further task and
// waits only for the tasks in hand, rather than running the whole work or waiting for tasks that
// will never come.
TEST(OrderedFileWorkReaderCountsTest, AStopEndsTheWorkForEveryReaderCount) {
  for (const Readers& readers : everyReaderCount()) {
    for (const size_t taken : {size_t{0}, size_t{5}, size_t{3000}}) {
      SCOPED_TRACE(readers.name + ", " + std::to_string(taken) + " taken");
      std::atomic<size_t> started{0};
      {
        std::unique_ptr<OrderedFileWork<size_t>> work(readers.make(
            10000,
            [&](size_t index, ReaderTools&) {
              ++started;
              return index;
            },
            4));
        for (size_t i = 0; i < taken; ++i)
          ASSERT_EQ(work->takeNext(), i);
      }
      EXPECT_LT(started, 10000u) << "the whole work ran: nothing was left untaken";
    }
  }
}

// Readers that are not wanted claim no task: until the first period of measure ends (here never),
// no more tasks run at once than the readers the work starts with.
TEST(OrderedFileWorkReaderCountsTest, NoMoreReadersWorkAtOnceThanAreWanted) {
  for (const size_t start : {size_t{1}, size_t{2}, size_t{3}}) {
    SCOPED_TRACE(start);
    std::atomic<size_t> running{0};
    std::atomic<size_t> mostRunning{0};
    OrderedFileWork<size_t> work(
        400, AdaptiveReaders{start, kMaxReaderThreads, std::chrono::hours(1)},
        [&](size_t index, ReaderTools&) {
          const size_t now = ++running;
          size_t most = mostRunning;
          while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
          }
          std::this_thread::yield();
          --running;
          return index;
        });
    for (size_t i = 0; i < 400; ++i)
      ASSERT_EQ(work.takeNext(), i);
    EXPECT_LE(mostRunning, start);
    EXPECT_GE(mostRunning, 1u);
  }
}

}  // namespace
}  // namespace velmarq
