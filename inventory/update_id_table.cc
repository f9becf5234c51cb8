/*
 * Keeps the set of loaded update ids and their marks. InternedTexts gives each distinct id a
 * number, and marks_ holds one Mark per number. held_ counts the numbers whose mark is not
 * kAbsent, so size() never has to scan the marks.
 */
#include "inventory/update_id_table.h"

namespace {

// Update ids are about 30 characters ("orx_fw_..._linux_32-64").
constexpr std::size_t kTypicalIdBytes = 32;

}  // namespace

void UpdateIdTable::clear() {
  ids_.clear();
  marks_.clear();
  // ids_ is cleared as well, so interning starts over and the numbers stay in step with the
  // emptied marks_.
  held_ = 0;
}

void UpdateIdTable::reserve(std::size_t count) {
  ids_.reserve(count, kTypicalIdBytes);
  marks_.reserve(count);
}

bool UpdateIdTable::add(std::string_view id) {
  const InternedTexts::Id number = ids_.intern(id);
  // A newly interned id gets the number equal to marks_.size(), and its mark slot is appended
  // here. An id interned before already has a slot.
  if (number == marks_.size()) marks_.push_back(Mark::kAbsent);
  // Re-adding an id that is present or included returns false and leaves its mark and held_ as
  // they were.
  if (marks_[number] != Mark::kAbsent) return false;
  marks_[number] = Mark::kPresent;
  ++held_;
  return true;
}

bool UpdateIdTable::erase(std::string_view id) {
  const InternedTexts::Id number = ids_.find(id);
  if (number == InternedTexts::kUnknown || marks_[number] == Mark::kAbsent) return false;
  marks_[number] = Mark::kAbsent;
  // The interned number stays, so adding the id again reuses the same slot.
  --held_;
  return true;
}

bool UpdateIdTable::include(std::string_view id) {
  const InternedTexts::Id number = ids_.find(id);
  if (number == InternedTexts::kUnknown || marks_[number] == Mark::kAbsent) return false;
  // Including an id changes only its mark, and held_ stays the same.
  marks_[number] = Mark::kIncluded;
  return true;
}

UpdateIdTable::Mark UpdateIdTable::mark(std::string_view id) const {
  const InternedTexts::Id number = ids_.find(id);
  // An id never interned reads as absent without touching marks_.
  return number == InternedTexts::kUnknown ? Mark::kAbsent : marks_[number];
}
