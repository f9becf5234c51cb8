#pragma once
// The slots of a class's stored instances by the hash of their key text, in
// one open-addressed array of (hash, slot) pairs: a lookup probes a few
// neighbouring entries where a node map follows scattered nodes, and adding
// an instance allocates nothing until the array doubles. An entry takes 8
// bytes: the hash folded to 32 bits and a slot below kMaxSlot (status 2
// beyond). Several slots may share a hash; the caller tells them apart by
// their key texts.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace NORXZPK20 {

class TInstanceKeyTable {
 public:
  void Insert(std::size_t hash, std::uint64_t slot);
  // Removes `slot` from under `hash`; false when it is not there.
  bool Erase(std::size_t hash, std::uint64_t slot);
  // Calls `match(slot)` for the slots under `hash` until one returns true;
  // that slot, or kNone.
  template <typename F>
  std::uint64_t Find(std::size_t hash, F&& match) const {
    if (entries_.empty()) return kNone;
    const std::uint32_t tag = Fold(hash);
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
      const TEntry& entry = entries_[i];
      if (entry.slot == kEmpty) return kNone;
      if (entry.tag == tag && entry.slot != kErased && match(std::uint64_t{entry.slot})) return entry.slot;
    }
  }
  // Gives each slot its new number, `moved[slot]`.
  void Renumber(const std::vector<std::uint64_t>& moved);

  static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  static constexpr std::uint64_t kMaxSlot = std::numeric_limits<std::uint32_t>::max() - 2;

 private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::uint32_t kErased = kEmpty - 1;
  struct TEntry {
    std::uint32_t tag = 0;  // the hash, folded
    std::uint32_t slot = kEmpty;
  };
  static std::uint32_t Fold(std::size_t hash) {
    return static_cast<std::uint32_t>(hash ^ (static_cast<std::uint64_t>(hash) >> 32));
  }
  // Rebuilds the array at `size` entries (a power of two), without the erased ones.
  void Rebuild(std::size_t size);

  std::vector<TEntry> entries_;  // empty, or a power of two at most 3/4 used
  std::size_t used_ = 0;         // entries live or erased
  std::size_t live_ = 0;
};

}  // namespace NORXZPK20
