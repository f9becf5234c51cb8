#include "inventory/driver_file_entries.h"

namespace {

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The position that starts at `at`, and where the next one starts.
std::string positionAt(const std::string& name, size_t& at) {
  if (name[at] == '[') {
    size_t close = name.find(']', at + 1);
    if (close != std::string::npos) {
      std::string inside = name.substr(at + 1, close - at - 1);
      at = close + 1;
      return inside;
    }
  }
  return std::string(1, name[at++]);
}

}  // namespace

std::vector<std::string> expandDriverFileEntry(const std::string& entry) {
  std::string text = entry;
  if (contains(text, "Tape:")) {
    text.erase(0, 5);
  } else if (contains(text, "Changer:")) {
    text.erase(0, 8);
  }
  size_t open = text.find('{');
  size_t close = open == std::string::npos ? std::string::npos : text.find('}', open + 1);
  if (close == std::string::npos) return {text};
  std::string tail = text.substr(close + 1);
  std::vector<std::string> expanded;
  size_t from = open + 1;
  while (true) {
    size_t comma = text.find(',', from);
    if (comma == std::string::npos || comma > close) comma = close;
    expanded.push_back(text.substr(from, comma - from) + tail);
    if (comma == close) break;
    from = comma + 1;
  }
  return expanded;
}

std::string getDriverName(const std::string& entry) { return entry.substr(0, entry.find("-#")); }

bool matchPatternPosition(const std::string& a, const std::string& b) {
  if (a == "?" || b == "?") return true;
  const std::string& shorter = b.size() <= a.size() ? b : a;
  const std::string& longer = b.size() <= a.size() ? a : b;
  return shorter.find_first_of(longer) != std::string::npos;
}

bool matchNamePattern(const std::string& a, const std::string& b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (!matchPatternPosition(positionAt(a, i), positionAt(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

bool driverFilesOverlap(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() || b.empty()) return true;
  for (const std::string& x : a) {
    std::string nameA = getDriverName(x);
    for (const std::string& y : b) {
      if (matchNamePattern(nameA, getDriverName(y))) return true;
    }
  }
  return false;
}

bool isPlainDriverName(const std::string& name) {
  return name.find_first_of("[?") == std::string::npos;
}
