#pragma once
// The text properties of one association record, compact: a run holds one
// record per update and each has a dozen or more properties. A record is
// one block: the place of each value, then the values one after the other.
// The names are not in the block: the list of a record's names, in the
// order they were first set, is shared by every record whose names came in
// that order (the records of one template), and each name is interned (one
// copy of each name for the whole process). Names are compared as texts,
// case-sensitively.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class AssociationProperties {
 public:
  // An interned name: equal texts give the same pointer, valid until exit.
  // Safe to call from any thread.
  using Name = const std::string*;
  static Name Intern(std::string_view name);

  AssociationProperties() = default;
  AssociationProperties(const AssociationProperties& other);
  AssociationProperties& operator=(const AssociationProperties& other);
  AssociationProperties(AssociationProperties&& other) noexcept : block(other.block) { other.block = nullptr; }
  AssociationProperties& operator=(AssociationProperties&& other) noexcept;
  ~AssociationProperties();

  std::size_t size() const;
  bool contains(std::string_view name) const { return indexOf(name) != kNone; }
  // The value as stored; nothing when there is no such property.
  std::optional<std::string_view> find(std::string_view name) const;
  // The same for an interned name, found without comparing texts.
  std::optional<std::string_view> find(Name name) const;
  // The value as stored; throws std::out_of_range when there is no such property.
  std::string_view at(std::string_view name) const;

  // Inserts the property or replaces its value.
  void set(std::string_view name, std::string_view value) { set(Intern(name), value); }
  void set(Name name, std::string_view value);
  // Room for this many properties and value bytes in all, so a record being
  // filled allocates once.
  void reserve(std::size_t count, std::size_t textBytes);

 private:
  class NameList;
  struct Place {
    std::uint32_t offset;
    std::uint32_t length;
  };
  struct Block;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::size_t indexOf(std::string_view name) const;
  std::size_t indexOf(Name name) const;
  // A block with room for at least this many places and text bytes, holding
  // what this one holds.
  void grow(std::size_t places, std::size_t textBytes);

  Block* block = nullptr;  // nullptr: no properties
};
