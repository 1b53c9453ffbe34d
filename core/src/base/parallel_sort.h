#ifndef VELMARQ_SRC_BASE_PARALLEL_SORT_H_
#define VELMARQ_SRC_BASE_PARALLEL_SORT_H_

#include <algorithm>
#include <cstddef>
#include <future>
#include <iterator>
#include <vector>

// Internal to the core and its tests.
namespace velmarq {

// Elements one thread sorts at the least: fewer are not worth a thread.
inline constexpr size_t kElementsPerSortingThread = 16384;

// Sorts [first, last) by `less`, as std::sort does, on up to `threads` threads: runs of the range
// are sorted side by side and then merged pairwise, the merges of one round side by side too.
// Equal elements may change places. A million paths sort in a fraction of the time of one thread,
// whose time goes mostly into waiting for the texts compared.
template <typename Iterator, typename Less>
void parallelSort(Iterator first, Iterator last, Less less, size_t threads) {
  const size_t count = static_cast<size_t>(std::distance(first, last));
  size_t runs = 1;
  while (runs * 2 <= threads && count / (runs * 2) >= kElementsPerSortingThread)
    runs *= 2;
  if (runs == 1) {
    std::sort(first, last, less);
    return;
  }
  std::vector<Iterator> bounds;
  for (size_t run = 0; run <= runs; ++run)
    bounds.push_back(first + static_cast<std::ptrdiff_t>(count * run / runs));
  std::vector<std::future<void>> steps;
  for (size_t run = 0; run < runs; ++run) {
    steps.push_back(std::async(std::launch::async, [&bounds, &less, run] {
      std::sort(bounds[run], bounds[run + 1], less);
    }));
  }
  for (std::future<void>& step : steps)
    step.get();
  for (size_t width = 1; width < runs; width *= 2) {
    steps.clear();
    for (size_t run = 0; run + width < runs; run += 2 * width) {
      steps.push_back(std::async(std::launch::async, [&bounds, &less, run, width, runs] {
        std::inplace_merge(bounds[run], bounds[run + width],
                           bounds[std::min(run + 2 * width, runs)], less);
      }));
    }
    for (std::future<void>& step : steps)
      step.get();
  }
}

}  // namespace velmarq

#endif  // VELMARQ_SRC_BASE_PARALLEL_SORT_H_
