#include "worker/reader_count_choice.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace velmarq {
namespace {

struct Period {
  double filesPerSecond;
  double bytesPerSecond;
  size_t next;  // the readers chosen for the period after it
};

std::vector<Period> held(size_t periods, size_t readers) {
  return std::vector<Period>(periods, Period{100, 1e6, readers});
}

TEST(ReaderCountChoiceTest, ChoicesTable) {
  struct Case {
    const char* name;
    size_t start;
    size_t most;
    std::vector<Period> periods;
  };
  const Case cases[] = {
      {"files in the page cache: doubles up to the most",
       2,
       8,
       {{100, 1e6, 4}, {200, 2e6, 8}, {390, 3.9e6, 8}, {100, 1e6, 8}}},
      {"a disk that seeks: back to the best count",
       2,
       8,
       {{100, 1e6, 4}, {90, 0.9e6, 2}, {100, 1e6, 2}}},
      {"more files but not more bytes: no better", 2, 8, {{100, 1e6, 4}, {150, 1e6, 2}}},
      {"more bytes but not more files: no better", 2, 8, {{100, 1e6, 4}, {100, 3e6, 2}}},
      {"a rise smaller than a tenth: no better", 2, 8, {{100, 1e6, 4}, {109, 1.09e6, 2}}},
      {"a rise of a tenth: better", 2, 8, {{100, 1e6, 4}, {111, 1.11e6, 8}, {111, 1.11e6, 4}}},
      {"the climb measures against the best so far, not the last",
       1,
       8,
       {{100, 1e6, 2}, {200, 2e6, 4}, {210, 2.1e6, 2}}},
      {"empty files: the files alone decide", 2, 8, {{100, 0, 4}, {200, 0, 8}, {210, 0, 4}}},
      {"fewer cores than eight: never more than the most",
       4,
       6,
       {{100, 1e6, 6}, {200, 2e6, 6}, {50, 0.5e6, 6}}},
      {"one reader at most: always one", 1, 1, {{100, 1e6, 1}, {200, 2e6, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderCountChoice choice(c.start, c.most);
    EXPECT_EQ(choice.readers(), c.start);
    for (size_t i = 0; i < c.periods.size(); ++i) {
      const Period& period = c.periods[i];
      EXPECT_EQ(choice.measured(period.filesPerSecond, period.bytesPerSecond), period.next)
          << "period " << i;
      EXPECT_EQ(choice.readers(), period.next) << "period " << i;
    }
  }
}

TEST(ReaderCountChoiceTest, AStartBeyondTheMostOrZeroIsKeptInRange) {
  EXPECT_EQ(ReaderCountChoice(8, 3).readers(), 3u);
  EXPECT_EQ(ReaderCountChoice(0, 3).readers(), 1u);
  EXPECT_EQ(ReaderCountChoice(2, 0).readers(), 1u);
}

// A held count is tried again after a while, from half of it, and the climb then finds the count
// that now delivers most: here the files got larger and the disk now reads them best with fewer
// readers.
TEST(ReaderCountChoiceTest, AHeldCountIsTriedAgainFromHalfOfIt) {
  ReaderCountChoice choice(4, 8);
  EXPECT_EQ(choice.measured(100, 1e6), 8u);
  EXPECT_EQ(choice.measured(100, 1e6), 4u);  // no better: 4 is held
  for (const Period& period : held(ReaderCountChoice::kHeldPeriods - 1, 4))
    ASSERT_EQ(choice.measured(period.filesPerSecond, period.bytesPerSecond), period.next);
  EXPECT_EQ(choice.measured(100, 1e6), 2u);  // the last held period: the climb starts again
  EXPECT_EQ(choice.measured(30, 3e6), 4u);
  EXPECT_EQ(choice.measured(20, 2e6), 2u);  // four now deliver less than two
  for (const Period& period : held(ReaderCountChoice::kHeldPeriods - 1, 2))
    ASSERT_EQ(choice.measured(period.filesPerSecond, period.bytesPerSecond), period.next);
  EXPECT_EQ(choice.measured(100, 1e6), 1u);
  EXPECT_EQ(choice.measured(100, 1e6), 2u);
  EXPECT_EQ(choice.measured(100, 1e6), 1u);  // one reads as much as two: one is held
}

}  // namespace
}  // namespace velmarq
