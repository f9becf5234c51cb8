#include "comparison/association_properties.h"

#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

AssociationProperties::Name AssociationProperties::Intern(std::string_view name) {
  // Deliberately leaked: records are read by code that runs during exit.
  static std::mutex* mutex = new std::mutex();
  static std::set<std::string, std::less<>>* names = new std::set<std::string, std::less<>>();
  std::lock_guard<std::mutex> lock(*mutex);
  auto it = names->find(name);
  if (it == names->end()) it = names->emplace(name).first;
  return &*it;
}

const AssociationProperties::Slot* AssociationProperties::slotOf(std::string_view name) const {
  for (const Slot& slot : slots) {
    if (*slot.name == name) return &slot;
  }
  return nullptr;
}

std::optional<std::string_view> AssociationProperties::find(std::string_view name) const {
  const Slot* slot = slotOf(name);
  if (slot == nullptr) return std::nullopt;
  return std::string_view(text).substr(slot->offset, slot->length);
}

std::string_view AssociationProperties::at(std::string_view name) const {
  std::optional<std::string_view> value = find(name);
  if (!value) throw std::out_of_range("no association property " + std::string(name));
  return *value;
}

void AssociationProperties::set(Name name, std::string_view value) {
  Slot* slot = nullptr;
  for (Slot& candidate : slots) {
    if (candidate.name == name) slot = &candidate;
  }
  if (slot != nullptr && value.size() <= slot->length) {
    // The value may be a view of this block: memmove copes with the overlap.
    if (!value.empty()) std::memmove(text.data() + slot->offset, value.data(), value.size());
    slot->length = static_cast<std::uint32_t>(value.size());
    return;
  }
  std::uint32_t offset = static_cast<std::uint32_t>(text.size());
  text.append(value);
  if (slot == nullptr) {
    slots.push_back(Slot{name, offset, static_cast<std::uint32_t>(value.size())});
  } else {
    slot->offset = offset;
    slot->length = static_cast<std::uint32_t>(value.size());
  }
}

void AssociationProperties::reserve(std::size_t count, std::size_t textBytes) {
  slots.reserve(count);
  text.reserve(textBytes);
}
