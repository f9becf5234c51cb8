/*
 * Interns texts into one growing string with an open-addressed, linearly probed table of hash and
 * number. A number's text is the stretch between the previous number's end and its own.
 */
#include "inventory/interned_texts.h"

#include <algorithm>
#include <functional>

namespace {

std::uint32_t hashOf(std::string_view text) { return static_cast<std::uint32_t>(std::hash<std::string_view>()(text)); }

// The slots for `count` texts: a power of two of which they fill at most 3/4.
std::size_t slotsFor(std::size_t count) {
  // There are 64 slots at least, doubled until count fits in 3/4: 49 texts need 196 > 192, so they
  // get 128 slots.
  std::size_t size = 64;
  while (4 * count > 3 * size) size *= 2;
  return size;
}

}  // namespace

std::size_t InternedTexts::slotOf(std::string_view text, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    // An empty slot ends the probe, and the table is never full, so the loop stops. The stored
    // hash is compared before the text.
    if (slot.number == kUnknown || (slot.hash == hash && this->text(slot.number) == text)) return i;
  }
}

void InternedTexts::rehash(std::size_t size) {
  std::vector<Slot> old(size);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.number == kUnknown) continue;
    // Stored hashes are reused, and since each text is there only once, the first free slot will
    // do.
    std::size_t i = slot.hash & mask;
    while (slots_[i].number != kUnknown) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void InternedTexts::clear() {
  text_.clear();
  ends_.clear();
  std::fill(slots_.begin(), slots_.end(), Slot{});
}

void InternedTexts::reserve(std::size_t count, std::size_t bytesEach) {
  text_.reserve(bytesEach * count);
  ends_.reserve(count);
  if (slotsFor(count) > slots_.size()) rehash(slotsFor(count));
}

InternedTexts::Id InternedTexts::intern(std::string_view text) {
  // Growth is checked before the lookup, so it can happen even for a text already present.
  if (4 * (ends_.size() + 1) > 3 * slots_.size()) rehash(slots_.empty() ? 64 : 2 * slots_.size());
  const std::uint32_t hash = hashOf(text);
  Slot& slot = slots_[slotOf(text, hash)];
  if (slot.number != kUnknown) return slot.number;
  slot = {hash, static_cast<Id>(ends_.size())};
  text_.append(text);
  ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  return slot.number;
}

InternedTexts::Id InternedTexts::find(std::string_view text) const {
  // slotOf needs a non-empty table.
  if (slots_.empty()) return kUnknown;
  return slots_[slotOf(text, hashOf(text))].number;
}
