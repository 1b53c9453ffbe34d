#include "worker/ordered_file_work.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace velmarq {
namespace {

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

}  // namespace
}  // namespace velmarq
