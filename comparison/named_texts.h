#pragma once
// A handful of texts by name (the values one driver file or one node list of
// a template gives): kept in the order first set and found by looking along
// them, which for so few names costs less than a tree and its nodes.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class NamedTexts {
 public:
  // The text of `name`, added empty when it is not there yet.
  std::string& operator[](std::string_view name) {
    for (auto& [known, text] : items_) {
      if (known == name) return text;
    }
    if (items_.empty()) items_.reserve(kUsualCount);
    return items_.emplace_back(std::string(name), std::string()).second;
  }
  // The text of `name`; null when it is not there.
  const std::string* find(std::string_view name) const {
    for (const auto& [known, text] : items_) {
      if (known == name) return &text;
    }
    return nullptr;
  }
  bool contains(std::string_view name) const { return find(name) != nullptr; }

 private:
  // A driver file's values are three or four: room for them at the first.
  static constexpr std::size_t kUsualCount = 4;
  std::vector<std::pair<std::string, std::string>> items_;
};
