/*
 * Drives a TextIndex and a std::unordered_map through the same random mix of tryEmplace and set
 * over repeated path texts, including the empty text, and requires the same answers at every step,
 * then checks find for every text and the empty index.
 */
#include "velmarq/text/text_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmarq {
namespace {

// Many texts, a table that grows from nothing, texts met again: every answer must be the one of
// a plain map.
TEST(TextIndexTest, AgreesWithAPlainMapWhileItGrows) {
  std::vector<std::string> texts;
  // i % 97 spreads the texts over 97 albums that share long prefixes.
  for (int i = 0; i < 5000; ++i)
    texts.push_back("/S/album" + std::to_string(i % 97) + "/IMG_" + std::to_string(i) + ".jpg");
  texts.push_back("");
  // A fixed seed makes each run take the same steps.
  std::mt19937 random(3);
  TextIndex index;
  std::unordered_map<std::string, size_t> expected;
  for (int step = 0; step < 30000; ++step) {
    // 30000 picks from 5001 texts meet most texts several times, so both the adding and the
    // already-present paths are taken.
    const std::string& text = texts[random() % texts.size()];
    const size_t value = static_cast<size_t>(step);
    if (random() % 2 == 0) {
      // Like try_emplace, an existing value is kept and returned with added false; set below
      // overwrites it.
      const auto [number, added] = index.tryEmplace(text, value);
      const auto [entry, expectedAdded] = expected.try_emplace(text, value);
      ASSERT_EQ(added, expectedAdded) << step;
      ASSERT_EQ(number, entry->second) << step;
    } else {
      index.set(text, value);
      expected[text] = value;
    }
    ASSERT_EQ(index.size(), expected.size()) << step;
  }
  for (const std::string& text : texts) {
    const auto entry = expected.find(text);
    ASSERT_EQ(index.find(text),
              entry == expected.end() ? std::nullopt : std::optional<size_t>(entry->second))
        << text;
  }
  EXPECT_FALSE(index.contains("/S/other.jpg"));
}

TEST(TextIndexTest, EmptyIndexFindsNothing) {
  const TextIndex index;
  EXPECT_EQ(index.size(), 0u);
  EXPECT_FALSE(index.contains(""));
  EXPECT_EQ(index.find("a"), std::nullopt);
}

}  // namespace
}  // namespace velmarq
