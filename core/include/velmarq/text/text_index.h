#ifndef VELMARQ_TEXT_TEXT_INDEX_H_
#define VELMARQ_TEXT_TEXT_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace velmarq {

// A map from texts to numbers (positions in a list, as a rule) for one large piece of work, such
// as a plan of a million files. It holds only views of the texts: each text must stay where it is
// while the index is in use. An open table with linear probing and no removal, so a lookup
// seldom touches more than one place in memory besides the text itself.
class TextIndex {
 public:
  // Room for `expectedCount` texts without growing.
  explicit TextIndex(size_t expectedCount = 0);

  size_t size() const { return size_; }

  // The number of `text`, or none.
  std::optional<size_t> find(std::string_view text) const;
  bool contains(std::string_view text) const { return find(text).has_value(); }

  // Gives `text` the number `value` unless it has one. Answers the text's number afterwards and
  // whether the text was added.
  std::pair<size_t, bool> tryEmplace(std::string_view text, size_t value);

  // Gives `text` the number `value`, replacing any number it had.
  void set(std::string_view text, size_t value);

 private:
  struct Slot {
    uint64_t hash = 0;
    std::string_view text;
    bool used = false;
    size_t value = 0;
  };

  // The slot that holds `text`, or the free slot where it would go.
  size_t slotOf(std::string_view text, uint64_t hash) const;
  void growFor(size_t count);

  std::vector<Slot> slots_;  // size 0 or a power of two
  size_t size_ = 0;
};

}  // namespace velmarq

#endif  // VELMARQ_TEXT_TEXT_INDEX_H_
