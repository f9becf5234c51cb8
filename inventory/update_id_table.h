#pragma once
// The ids of the loaded updates, each marked included or not. Ids are
// interned once each into one open-addressed table over texts kept back to
// back (InternedTexts): building it for a pack of many thousand updates
// allocates a few blocks instead of a node and a string per id, and
// clearing it frees nothing, so the next build reuses the room. An id
// erased keeps its number and reads as absent until it is added again.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "inventory/interned_texts.h"

class UpdateIdTable {
 public:
  enum class Mark : std::uint8_t { kAbsent, kPresent, kIncluded };

  // Empties the table; its room stays.
  void clear();
  // Room for `count` ids, so that adding them does not grow the table.
  void reserve(std::size_t count);
  // Adds `id`, not included, unless the table holds it; whether it was added.
  bool add(std::string_view id);
  // Takes `id` out; false when the table does not hold it.
  bool erase(std::string_view id);
  // Marks a held id included; false when the table does not hold it.
  bool include(std::string_view id);
  Mark mark(std::string_view id) const;
  bool contains(std::string_view id) const { return mark(id) != Mark::kAbsent; }
  bool isIncluded(std::string_view id) const { return mark(id) == Mark::kIncluded; }
  // How many ids the table holds.
  std::size_t size() const { return held_; }

 private:
  InternedTexts ids_;
  std::vector<Mark> marks_;  // per interned number
  std::size_t held_ = 0;
};
