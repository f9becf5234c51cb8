#pragma once
// Texts interned once each, numbered from 0 in the order first seen. A
// lookup probes an open-addressed table of (hash, number) pairs and
// compares one text, where a node map walks scattered nodes before the
// text; the texts lie back to back in one string in the order interned, so
// texts interned in pack order are read in few cache lines and freed at once.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

class InternedTexts {
 public:
  using Id = std::uint32_t;
  static constexpr Id kUnknown = std::numeric_limits<Id>::max();

  // The number of `text`, given at its first sight.
  Id intern(std::string_view text);
  // The number of a text interned before; kUnknown for one never seen.
  Id find(std::string_view text) const;
  // The text of a number; valid until the next intern.
  std::string_view text(Id id) const {
    const std::uint32_t begin = id == 0 ? 0 : ends_[id - 1];
    return std::string_view(text_).substr(begin, ends_[id] - begin);
  }
  // How many texts have been interned.
  std::size_t size() const { return ends_.size(); }
  // Forgets every text; the room stays for the texts interned next.
  void clear();
  // Room for `count` texts of about `bytesEach`, so that interning them does not grow the table.
  void reserve(std::size_t count, std::size_t bytesEach);

 private:
  struct Slot {
    std::uint32_t hash = 0;
    Id number = kUnknown;
  };
  std::size_t slotOf(std::string_view text, std::uint32_t hash) const;
  // Rebuilds the table at `size` slots, a power of two.
  void rehash(std::size_t size);

  std::string text_;                 // every text, back to back
  std::vector<std::uint32_t> ends_;  // per number, where its text ends in text_
  std::vector<Slot> slots_;          // a power of two, at most 3/4 full
};
