#include "comparison/association_properties.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

// Interning of names and of name lists: deliberately leaked, records are
// read by code that runs during exit.
std::mutex& InternMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

}  // namespace

// A list of names in the order a record set them, and the lists that add
// one more name to it. Lists never change once made and live until exit.
class AssociationProperties::NameList {
 public:
  static const NameList* Empty() {
    static const NameList* empty = new NameList({});
    return empty;
  }
  explicit NameList(std::vector<Name> names) : names(std::move(names)) {
    indexed = this->names.size() <= kMaxIndexed;
    if (!indexed) return;
    slots.fill(kEmptySlot);
    for (std::size_t i = 0; i < this->names.size(); ++i) {
      std::size_t at = SlotOf(this->names[i]);
      while (slots[at] != kEmptySlot) at = (at + 1) % kSlots;
      slots[at] = static_cast<std::uint8_t>(i);
    }
  }

  // The place of `name` in the list; kNone when it is not there. Records are
  // read by name many times each: a small table by the name's address finds
  // it without a walk along the list.
  std::size_t indexOf(Name name) const {
    if (!indexed) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
      }
      return kNone;
    }
    for (std::size_t at = SlotOf(name);; at = (at + 1) % kSlots) {
      const std::uint8_t slot = slots[at];
      if (slot == kEmptySlot) return kNone;
      if (names[slot] == name) return slot;
    }
  }

  // This list with `name` after its last name; the same list for the same
  // name every time. Safe to call from any thread.
  const NameList* With(Name name) const {
    for (const auto& recent : recentlyAsked) {
      const NameList* longer = recent.load(std::memory_order_acquire);
      if (longer != nullptr && longer->names.back() == name) return longer;
    }
    std::lock_guard<std::mutex> lock(InternMutex());
    const NameList* found = nullptr;
    for (const NameList* longer : longerLists) {
      if (longer->names.back() == name) found = longer;
    }
    if (found == nullptr) {
      std::vector<Name> more = names;
      more.push_back(name);
      found = new NameList(std::move(more));
      longerLists.push_back(found);
    }
    recentlyAsked[nextRecent++ % kRecent].store(found, std::memory_order_release);
    return found;
  }

  const std::vector<Name> names;

 private:
  // Lists of up to half the table's size are indexed; longer ones are walked.
  static constexpr std::size_t kSlots = 64;
  static constexpr std::size_t kMaxIndexed = kSlots / 2;
  static constexpr std::uint8_t kEmptySlot = 0xFF;
  static std::size_t SlotOf(Name name) {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(name) >> 4) * 0x9E3779B97F4A7C15ull >> 58);
  }
  bool indexed = false;
  std::array<std::uint8_t, kSlots> slots{};
  // The records of a few templates, made in turn, find their lists here
  // without taking the lock.
  static constexpr std::size_t kRecent = 4;
  mutable std::vector<const NameList*> longerLists;  // under InternMutex
  mutable std::size_t nextRecent = 0;                // under InternMutex
  mutable std::atomic<const NameList*> recentlyAsked[kRecent] = {};
};

// The header of a record's one allocation; the places of the values
// (`placeRoom` of them) and the value bytes (`textRoom`) follow it.
struct AssociationProperties::Block {
  const NameList* names;  // place i holds the value of names->names[i]
  std::uint32_t placeRoom;
  std::uint32_t textSize;
  std::uint32_t textRoom;

  Place* places() { return reinterpret_cast<Place*>(this + 1); }
  const Place* places() const { return reinterpret_cast<const Place*>(this + 1); }
  char* text() { return reinterpret_cast<char*>(places() + placeRoom); }
  const char* text() const { return reinterpret_cast<const char*>(places() + placeRoom); }
  std::size_t count() const { return names->names.size(); }

  static Block* Make(const NameList* names, std::size_t placeRoom, std::size_t textRoom) {
    void* memory = ::operator new(sizeof(Block) + placeRoom * sizeof(Place) + textRoom);
    return new (memory) Block{names, static_cast<std::uint32_t>(placeRoom), 0, static_cast<std::uint32_t>(textRoom)};
  }
  static void Free(Block* block) { ::operator delete(block); }
};

AssociationProperties::Name AssociationProperties::Intern(std::string_view name) {
  static std::set<std::string, std::less<>>* names = new std::set<std::string, std::less<>>();
  std::lock_guard<std::mutex> lock(InternMutex());
  auto it = names->find(name);
  if (it == names->end()) it = names->emplace(name).first;
  return &*it;
}

AssociationProperties::AssociationProperties(const AssociationProperties& other) {
  if (other.block == nullptr) return;
  const Block& from = *other.block;
  block = Block::Make(from.names, from.placeRoom, from.textRoom);
  block->textSize = from.textSize;
  std::memcpy(block->places(), from.places(), from.placeRoom * sizeof(Place) + from.textSize);
}

AssociationProperties& AssociationProperties::operator=(const AssociationProperties& other) {
  if (this != &other) *this = AssociationProperties(other);
  return *this;
}

AssociationProperties& AssociationProperties::operator=(AssociationProperties&& other) noexcept {
  std::swap(block, other.block);
  return *this;
}

AssociationProperties::~AssociationProperties() {
  if (block != nullptr) Block::Free(block);
}

std::size_t AssociationProperties::size() const { return block == nullptr ? 0 : block->count(); }

std::size_t AssociationProperties::indexOf(std::string_view name) const {
  if (block == nullptr) return kNone;
  const std::vector<Name>& names = block->names->names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (*names[i] == name) return i;
  }
  return kNone;
}

std::size_t AssociationProperties::indexOf(Name name) const {
  if (block == nullptr) return kNone;
  return block->names->indexOf(name);
}

std::optional<std::string_view> AssociationProperties::find(std::string_view name) const {
  std::size_t i = indexOf(name);
  if (i == kNone) return std::nullopt;
  const Place& place = block->places()[i];
  return std::string_view(block->text() + place.offset, place.length);
}

std::optional<std::string_view> AssociationProperties::find(Name name) const {
  std::size_t i = indexOf(name);
  if (i == kNone) return std::nullopt;
  const Place& place = block->places()[i];
  return std::string_view(block->text() + place.offset, place.length);
}

std::string_view AssociationProperties::at(std::string_view name) const {
  std::optional<std::string_view> value = find(name);
  if (!value) throw std::out_of_range("no association property " + std::string(name));
  return *value;
}

void AssociationProperties::grow(std::size_t places, std::size_t textBytes) {
  if (block != nullptr && places <= block->placeRoom && textBytes <= block->textRoom) return;
  const NameList* names = block != nullptr ? block->names : NameList::Empty();
  Block* bigger = Block::Make(names, places, textBytes);
  if (block != nullptr) {
    std::memcpy(bigger->places(), block->places(), block->count() * sizeof(Place));
    std::memcpy(bigger->text(), block->text(), block->textSize);
    bigger->textSize = block->textSize;
    Block::Free(block);
  }
  block = bigger;
}

void AssociationProperties::set(Name name, std::string_view value) {
  std::size_t i = indexOf(name);
  if (i != kNone && value.size() <= block->places()[i].length) {
    // The value may be a view of this block: memmove copes with the overlap.
    Place& place = block->places()[i];
    if (!value.empty()) std::memmove(block->text() + place.offset, value.data(), value.size());
    place.length = static_cast<std::uint32_t>(value.size());
    return;
  }
  // A longer value goes after the others and leaves its old bytes unused.
  const std::size_t count = size();
  const std::size_t places = count + (i == kNone ? 1 : 0);
  const std::size_t textBytes = (block != nullptr ? block->textSize : 0) + value.size();
  if (block == nullptr || places > block->placeRoom || textBytes > block->textRoom) {
    // The value may be a view of this block, which is about to move.
    std::string copy(value);
    grow(std::max(places, count * 2), std::max(textBytes, static_cast<std::size_t>(block != nullptr ? block->textRoom * 2 : 0)));
    set(name, copy);
    return;
  }
  const std::uint32_t offset = block->textSize;
  if (!value.empty()) std::memcpy(block->text() + offset, value.data(), value.size());
  block->textSize += static_cast<std::uint32_t>(value.size());
  if (i == kNone) {
    i = count;
    block->names = block->names->With(name);
  }
  block->places()[i] = Place{offset, static_cast<std::uint32_t>(value.size())};
}

void AssociationProperties::reserve(std::size_t count, std::size_t textBytes) { grow(count, textBytes); }
