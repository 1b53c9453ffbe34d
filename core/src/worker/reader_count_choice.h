#ifndef VELMARQ_SRC_WORKER_READER_COUNT_CHOICE_H_
#define VELMARQ_SRC_WORKER_READER_COUNT_CHOICE_H_

#include <cstddef>
#include <optional>

// Internal to the core and its tests.
namespace velmarq {

// Chooses how many threads read files from what they deliver, not from what the disk says it is:
// a disk that seeks reads fewer files and bytes per second when more threads pull at it, a disk
// that does not (or files in the page cache, hashed by every core) reads more.
//
// The readers are measured one period at a time. Starting from `start`, the count doubles while
// both the files and the bytes per second of a period rise by at least kRise over the best period
// before; at the first period where they do not, the count goes back to the best one and is held
// there. After kHeldPeriods the choice is tried again from half the held count, so that a change
// of the files (small to large) or of the disk's load is followed, and a count that only looked
// best because the files of its period were easier is left again.
//
// A pure rule: the caller measures and applies the count.
class ReaderCountChoice {
 public:
  // The least rise of a period's files and bytes per second over the best period before that
  // makes a count the better one: smaller rises are what two periods at one count differ by.
  static constexpr double kRise = 1.1;
  // The periods a chosen count is held before the choice is tried again.
  static constexpr size_t kHeldPeriods = 40;

  // REQUIRES: 1 <= start <= most.
  ReaderCountChoice(size_t start, size_t most);

  // The number of readers for the period now under way.
  size_t readers() const { return readers_; }

  // Told what the readers() readers delivered in the period just ended; answers the number of
  // readers for the next one.
  size_t measured(double filesPerSecond, double bytesPerSecond);

 private:
  struct Delivery {
    size_t readers;
    double filesPerSecond;
    double bytesPerSecond;
  };

  bool isBetter(double filesPerSecond, double bytesPerSecond) const;
  void startClimb(size_t readers);

  const size_t most_;
  size_t readers_;
  bool climbing_ = true;
  std::optional<Delivery> best_;  // of the climb under way
  size_t heldPeriods_ = 0;
};

}  // namespace velmarq

#endif  // VELMARQ_SRC_WORKER_READER_COUNT_CHOICE_H_
