/*
 * Line and trim helpers. LineCursor walks a text line by line without copying, dropping one "\r"
 * before each line end, and SplitLines uses it; GetLine applies the same rule to a stream. The
 * trim functions cut characters of a given set from either end. The NoCase comparisons fold case
 * with LowerAscii.
 */
#include "platform/text/text.h"

#include <algorithm>
#include <istream>

namespace NORXZPK20 {

bool LineCursor::Next(std::string_view& line) {
  // A text ending in "\n" gives no empty last line, since pos_ then equals its size.
  if (pos_ >= text_.size()) return false;
  std::size_t end = text_.find('\n', pos_);
  if (end == std::string_view::npos) {
    // With kDrop, pos_ stays put, so this call and every later one return false.
    if (unended_ == UnendedLine::kDrop) return false;
    end = text_.size();
  }
  line = text_.substr(pos_, end - pos_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos_ = end + 1;
  ++count_;
  return true;
}

std::vector<std::string> SplitLines(std::string_view text, UnendedLine unended) {
  std::vector<std::string> lines;
  LineCursor cursor(text, unended);
  for (std::string_view line; cursor.Next(line);) lines.emplace_back(line);
  return lines;
}

bool GetLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::string Trim(std::string_view text, std::string_view chars) { return std::string(TrimView(text, chars)); }

std::string_view TrimView(std::string_view text, std::string_view chars) {
  std::size_t first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  // "  ab " with chars " " gives first 2 and last 3, so substr(2, 2) is "ab".
  return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

std::string TrimLeft(std::string_view text, std::string_view chars) {
  std::size_t first = text.find_first_not_of(chars);
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string TrimRight(std::string_view text, std::string_view chars) {
  std::size_t last = text.find_last_not_of(chars);
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string ToLowerAscii(std::string text) {
  for (char& c : text) c = LowerAscii(c);
  return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // With equal sizes, the prefix test compares the whole strings.
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  // An empty part is found in any non-empty text. In an empty text, search returns end, so the
  // result is false.
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [](char a, char b) { return LowerAscii(a) == LowerAscii(b); }) != text.end();
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

}  // namespace NORXZPK20
