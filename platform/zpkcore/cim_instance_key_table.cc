#include "platform/zpkcore/cim_instance_key_table.h"

#include <utility>

namespace NORXZPK20 {

void TInstanceKeyTable::Insert(std::size_t hash, std::uint64_t slot) {
  if ((used_ + 1) * 4 > entries_.size() * 3) {
    // Doubles when live entries fill half of it; else the erased ones go.
    Rebuild(entries_.empty() ? 16 : (live_ + 1) * 2 > entries_.size() ? entries_.size() * 2 : entries_.size());
  }
  const std::size_t mask = entries_.size() - 1;
  std::size_t i = hash & mask;
  while (entries_[i].slot != kEmpty) i = (i + 1) & mask;
  entries_[i] = TEntry{hash, slot};
  ++used_;
  ++live_;
}

bool TInstanceKeyTable::Erase(std::size_t hash, std::uint64_t slot) {
  if (entries_.empty()) return false;
  const std::size_t mask = entries_.size() - 1;
  for (std::size_t i = hash & mask; entries_[i].slot != kEmpty; i = (i + 1) & mask) {
    if (entries_[i].hash == hash && entries_[i].slot == slot) {
      entries_[i].slot = kErased;
      --live_;
      return true;
    }
  }
  return false;
}

void TInstanceKeyTable::Renumber(const std::vector<std::uint64_t>& moved) {
  for (TEntry& entry : entries_) {
    if (entry.slot != kEmpty && entry.slot != kErased) entry.slot = moved[entry.slot];
  }
}

void TInstanceKeyTable::Rebuild(std::size_t size) {
  std::vector<TEntry> old(size);
  std::swap(old, entries_);
  const std::size_t mask = size - 1;
  for (const TEntry& entry : old) {
    if (entry.slot == kEmpty || entry.slot == kErased) continue;
    std::size_t i = entry.hash & mask;
    while (entries_[i].slot != kEmpty) i = (i + 1) & mask;
    entries_[i] = entry;
  }
  used_ = live_;
}

}  // namespace NORXZPK20
