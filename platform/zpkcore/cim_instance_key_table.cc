/*
 * Inserts, erases and renumbers slots with linear probing from the folded hash. Erase leaves an
 * erased marker rather than an empty entry, so later probes still walk past it. Only Rebuild drops
 * those markers.
 */
#include "platform/zpkcore/cim_instance_key_table.h"

#include <string>
#include <utility>

#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

void TInstanceKeyTable::Insert(std::size_t hash, std::uint64_t slot) {
  if (slot > kMaxSlot) {
    throw TZPKException(TZPKStatusCode::kInvalidParameter,
                        "more than " + std::to_string(kMaxSlot + 1) + " instances of one class");
  }
  // Used counts erased entries too, so this grows or cleans at 3/4 full. With 16 entries and used_
  // 12: 13*4 = 52 > 48, so a rebuild happens. If live_ is 12 then 13*2 = 26 > 16 and the array
  // doubles to 32. If live_ is 5, it stays at 16 without the erased entries.
  if ((used_ + 1) * 4 > entries_.size() * 3) {
    // Doubles when live entries fill half of it; else the erased ones go.
    Rebuild(entries_.empty() ? 16 : (live_ + 1) * 2 > entries_.size() ? entries_.size() * 2 : entries_.size());
  }
  const std::uint32_t tag = Fold(hash);
  const std::size_t mask = entries_.size() - 1;
  std::size_t i = tag & mask;
  while (entries_[i].slot != kEmpty) i = (i + 1) & mask;
  // A slot at most kMaxSlot fits in 32 bits and never equals kEmpty or kErased.
  entries_[i] = TEntry{tag, static_cast<std::uint32_t>(slot)};
  ++used_;
  ++live_;
}

bool TInstanceKeyTable::Erase(std::size_t hash, std::uint64_t slot) {
  if (entries_.empty() || slot > kMaxSlot) return false;
  const std::uint32_t tag = Fold(hash);
  const std::size_t mask = entries_.size() - 1;
  // The probe ends only at an empty entry; erased ones are passed over, since the sought entry may
  // lie beyond them.
  for (std::size_t i = tag & mask; entries_[i].slot != kEmpty; i = (i + 1) & mask) {
    if (entries_[i].tag == tag && entries_[i].slot == slot) {
      entries_[i].slot = kErased;
      --live_;
      return true;
    }
  }
  return false;
}

void TInstanceKeyTable::Renumber(const std::vector<std::uint64_t>& moved) {
  for (TEntry& entry : entries_) {
    // `moved` needs an entry for every live slot.
    if (entry.slot != kEmpty && entry.slot != kErased) entry.slot = static_cast<std::uint32_t>(moved[entry.slot]);
  }
}

void TInstanceKeyTable::Rebuild(std::size_t size) {
  std::vector<TEntry> old(size);
  std::swap(old, entries_);
  const std::size_t mask = size - 1;
  for (const TEntry& entry : old) {
    if (entry.slot == kEmpty || entry.slot == kErased) continue;
    std::size_t i = entry.tag & mask;
    while (entries_[i].slot != kEmpty) i = (i + 1) & mask;
    entries_[i] = entry;
  }
  // No erased entries remain.
  used_ = live_;
}

}  // namespace NORXZPK20
