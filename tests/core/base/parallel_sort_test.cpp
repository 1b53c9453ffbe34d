/*
 * Checks that parallelSort gives the same order as std::sort for counts around
 * kElementsPerSortingThread and for several thread counts. It also checks that it sorts only the
 * given subrange, with any comparator.
 */
#include "base/parallel_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace velmarq {
namespace {

TEST(ParallelSortTest, SortsAsOneThreadDoesForAnyCountAndThreadNumber) {
  // Empty, single and pair inputs, just under one thread's share, and multiples of it split the
  // range among threads both evenly and unevenly.
  const std::vector<size_t> counts = {0,
                                      1,
                                      2,
                                      kElementsPerSortingThread - 1,
                                      2 * kElementsPerSortingThread,
                                      3 * kElementsPerSortingThread + 5,
                                      100003};
  // A fixed seed gives the same inputs on every run.
  std::mt19937 random(5);
  for (const size_t count : counts) {
    // Texts with many equal ones and shared beginnings, as paths have.
    std::vector<std::string> texts;
    for (size_t i = 0; i < count; ++i)
      texts.push_back("/album" + std::to_string(random() % 300) + "/IMG_" +
                      std::to_string(random() % (count / 2 + 1)) + ".jpg");
    std::vector<std::string> expected = texts;
    std::sort(expected.begin(), expected.end());
    for (const size_t threads : {size_t{1}, size_t{2}, size_t{3}, size_t{8}}) {
      std::vector<std::string> sorted = texts;
      parallelSort(sorted.begin(), sorted.end(), std::less<std::string>(), threads);
      ASSERT_EQ(sorted, expected) << count << " texts, " << threads << " threads";
    }
  }
}

TEST(ParallelSortTest, SortsASubrangeAndLeavesTheRestAlone) {
  std::vector<int> values(100000);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<int>((i * 7919) % values.size());
  std::vector<int> expected = values;
  std::sort(expected.begin() + 10, expected.end() - 10, std::greater<int>());
  // The ten elements at each end lie outside the range and must stay where they were.
  parallelSort(values.begin() + 10, values.end() - 10, std::greater<int>(), 8);
  EXPECT_EQ(values, expected);
}

}  // namespace
}  // namespace velmarq
