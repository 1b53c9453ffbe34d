/*
 * Maps texts to size_t values in an open-addressing hash table with linear probing over a
 * power-of-two number of slots, so a probe position is the hash masked by the size minus one. Each
 * slot keeps its text's full hash, which speeds up comparisons and lets growFor place entries
 * again without rehashing. Every insertion calls growFor first, so the table always has an empty
 * slot and each probe ends. Entries are never removed.
 */
#include "velmarq/text/text_index.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace velmarq {

namespace {

// The table is kept at most 70 % full.
size_t slotCountFor(size_t count) {
  // Adds 3/7 of the count so the count is at most 70 % of the slots. For example, a count of 10
  // gives 10 + 4 + 1 = 15, which the floor raises to 16 slots; a count of 100 gives 143, rounded
  // up to 256.
  return std::bit_ceil(std::max<size_t>(16, count + count * 3 / 7 + 1));
}

uint64_t hashOf(std::string_view text) {
  return std::hash<std::string_view>()(text);
}

}  // namespace

TextIndex::TextIndex(size_t expectedCount) {
  growFor(expectedCount);
}

std::optional<size_t> TextIndex::find(std::string_view text) const {
  const Slot& slot = slots_[slotOf(text, hashOf(text))];
  return slot.used ? std::optional<size_t>(slot.value) : std::nullopt;
}

std::pair<size_t, bool> TextIndex::tryEmplace(std::string_view text, size_t value) {
  // Growing comes before probing because growFor moves every slot, which would make an earlier
  // slot reference dangle. The table can grow even when the text is already present.
  growFor(size_ + 1);
  const uint64_t hash = hashOf(text);
  Slot& slot = slots_[slotOf(text, hash)];
  if (slot.used)
    return {slot.value, false};
  slot = Slot{hash, text, true, value};
  ++size_;
  return {value, true};
}

void TextIndex::set(std::string_view text, size_t value) {
  growFor(size_ + 1);
  const uint64_t hash = hashOf(text);
  Slot& slot = slots_[slotOf(text, hash)];
  if (!slot.used)
    ++size_;
  slot = Slot{hash, text, true, value};
}

size_t TextIndex::slotOf(std::string_view text, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  // The loop stops at the first empty slot or matching entry. It always ends because growFor never
  // lets the table fill.
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (!slot.used || (slot.hash == hash && slot.text == text))
      return at;
  }
}

void TextIndex::growFor(size_t count) {
  const size_t needed = slotCountFor(count);
  if (slots_.size() >= needed)
    return;
  std::vector<Slot> old(needed);
  // After the swap, slots_ is the new empty table and `old` holds the previous entries.
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (!slot.used)
      continue;
    // No text comparison is needed here because the entries being placed are already distinct.
    size_t at = slot.hash & mask;
    while (slots_[at].used)
      at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

}  // namespace velmarq
