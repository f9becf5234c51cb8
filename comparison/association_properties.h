#pragma once
// The text properties of one association record, compact: a run holds one
// record per update and each has a dozen or more properties. The values sit
// one after the other in one block of text, and each property is the name
// (interned: one copy of each name for the whole process) with the place of
// its value in the block. Names are compared as texts, case-sensitively.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class AssociationProperties {
 public:
  // An interned name: equal texts give the same pointer, valid until exit.
  // Safe to call from any thread.
  using Name = const std::string*;
  static Name Intern(std::string_view name);

  std::size_t size() const { return slots.size(); }
  bool contains(std::string_view name) const { return slotOf(name) != nullptr; }
  // The value as stored; nothing when there is no such property.
  std::optional<std::string_view> find(std::string_view name) const;
  // The value as stored; throws std::out_of_range when there is no such property.
  std::string_view at(std::string_view name) const;

  // Inserts the property or replaces its value.
  void set(std::string_view name, std::string_view value) { set(Intern(name), value); }
  void set(Name name, std::string_view value);
  // Room for this many properties and value bytes in all, so a record being
  // filled allocates once.
  void reserve(std::size_t count, std::size_t textBytes);

 private:
  struct Slot {
    Name name;
    std::uint32_t offset;
    std::uint32_t length;
  };
  const Slot* slotOf(std::string_view name) const;

  std::vector<Slot> slots;  // in the order the names were first set
  std::string text;         // the values; a replaced longer value leaves its old bytes unused
};
