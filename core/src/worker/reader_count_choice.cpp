#include "worker/reader_count_choice.h"

#include <algorithm>

namespace velmarq {

namespace {

// Whether `now` is at least `rise` times `before`. A measure that was nothing before (empty
// files deliver no bytes) leaves the decision to the other one.
bool rose(double now, double before, double rise) {
  return before <= 0 || now >= before * rise;
}

}  // namespace

ReaderCountChoice::ReaderCountChoice(size_t start, size_t most)
    : most_(std::max<size_t>(1, most)), readers_(std::clamp<size_t>(start, 1, most_)) {}

bool ReaderCountChoice::isBetter(double filesPerSecond, double bytesPerSecond) const {
  return rose(filesPerSecond, best_->filesPerSecond, kRise) &&
         rose(bytesPerSecond, best_->bytesPerSecond, kRise);
}

void ReaderCountChoice::startClimb(size_t readers) {
  climbing_ = true;
  best_.reset();
  readers_ = readers;
}

size_t ReaderCountChoice::measured(double filesPerSecond, double bytesPerSecond) {
  if (!climbing_) {
    if (++heldPeriods_ >= kHeldPeriods)
      startClimb(std::max<size_t>(1, readers_ / 2));
    return readers_;
  }
  if (!best_ || isBetter(filesPerSecond, bytesPerSecond)) {
    best_ = Delivery{readers_, filesPerSecond, bytesPerSecond};
    if (readers_ < most_) {
      readers_ = std::min(most_, readers_ * 2);
      return readers_;
    }
  }
  // More readers did not deliver more, or there are no more to add: hold the best count.
  readers_ = best_->readers;
  climbing_ = false;
  heldPeriods_ = 0;
  return readers_;
}

}  // namespace velmarq
