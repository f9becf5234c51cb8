/*
 * Expands driver-file entries into the texts they stand for and matches driver names position by
 * position. The expansion calls back with views into the entry, which expandDriverFileEntry copies
 * into strings. Name matching steps both names with positionAt and tests each pair of positions,
 * and driverFilesOverlap runs that test over every pair of entries from the two lists.
 */
#include "inventory/driver_file_entries.h"

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The position that starts at `at`, and where the next one starts.
std::string_view positionAt(std::string_view name, size_t& at) {
  // A bracket is one position only when a ']' follows; otherwise '[' is an ordinary single
  // character.
  if (name[at] == '[') {
    size_t close = name.find(']', at + 1);
    if (close != std::string_view::npos) {
      std::string_view inside = name.substr(at + 1, close - at - 1);
      at = close + 1;
      return inside;
    }
  }
  return name.substr(at++, 1);
}

}  // namespace

void forEachDriverFileExpansion(std::string_view entry,
                                const std::function<void(std::string_view head, std::string_view tail)>& piece) {
  std::string_view text = entry;
  // The prefix is cut by length from the start wherever the word appears, so "xTape:drv" keeps
  // ":drv".
  if (contains(text, "Tape:")) {
    text.remove_prefix(5);
  } else if (contains(text, "Changer:")) {
    text.remove_prefix(8);
  }
  size_t open = text.find('{');
  size_t close = open == std::string_view::npos ? std::string_view::npos : text.find('}', open + 1);
  if (close == std::string_view::npos) {
    piece(text, {});
    return;
  }
  std::string_view tail = text.substr(close + 1);
  size_t from = open + 1;
  while (true) {
    size_t comma = text.find(',', from);
    // A comma after the '}' belongs to the tail, so the last alternative ends at the brace:
    // "{a,,b}-#1" gives "a", "" and "b", each with tail "-#1".
    if (comma == std::string_view::npos || comma > close) comma = close;
    piece(text.substr(from, comma - from), tail);
    if (comma == close) break;
    from = comma + 1;
  }
}

std::vector<std::string> expandDriverFileEntry(std::string_view entry) {
  std::vector<std::string> expanded;
  forEachDriverFileExpansion(entry, [&](std::string_view head, std::string_view tail) {
    std::string& text = expanded.emplace_back(head);
    text.append(tail);
  });
  return expanded;
}

std::string_view getDriverName(std::string_view entry) { return entry.substr(0, entry.find("-#")); }

bool matchPatternPosition(std::string_view a, std::string_view b) {
  if (a == "?" || b == "?") return true;
  std::string_view shorter = b.size() <= a.size() ? b : a;
  std::string_view longer = b.size() <= a.size() ? a : b;
  // Any character of the shorter occurring in the longer is a match; an empty shorter, as from
  // "[]", finds nothing.
  return shorter.find_first_of(longer) != std::string_view::npos;
}

bool matchNamePattern(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    // positionAt advances i and j by one whole position each, so a bracket counts once against one
    // character of the other name.
    if (!matchPatternPosition(positionAt(a, i), positionAt(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

bool driverFilesOverlap(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  if (a.empty() || b.empty()) return true;
  for (std::string_view x : a) {
    std::string_view nameA = getDriverName(x);
    for (std::string_view y : b) {
      if (matchNamePattern(nameA, getDriverName(y))) return true;
    }
  }
  return false;
}

bool isPlainDriverName(std::string_view name) { return name.find_first_of("[?") == std::string_view::npos; }
