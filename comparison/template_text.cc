/*
 * Thin wrappers over the platform text helpers, plus cuts by index that turn a missing, reversed
 * or past-the-end position into an empty or whole piece instead of an out-of-range substr.
 */
#include "comparison/template_text.h"

#include <cctype>

#include "framework/configuration_model.h"
#include "platform/text/text.h"

std::string TrimRightBlanks(const std::string& text) { return NORXZPK20::TrimRight(text, " "); }

std::string LowerCased(std::string text) { return NORXZPK20::ToLowerAscii(std::move(text)); }

std::string TextBetween(const std::string& text, std::string::size_type from,
                        std::string::size_type to) {
  // Example: in "abc", from 1 to 9 gives "bc" because substr stops at the end, and from 4 gives
  // "".
  if (from == std::string::npos || to == std::string::npos || to < from || from > text.size()) {
    return std::string();
  }
  return text.substr(from, to - from);
}

std::string TextBefore(const std::string& text, std::string::size_type pos) {
  return pos == std::string::npos ? text : text.substr(0, pos);
}

std::string TextFrom(const std::string& text, std::string::size_type pos) {
  return pos == std::string::npos || pos > text.size() ? std::string() : text.substr(pos);
}

std::vector<std::string> SplitDollarList(const std::string& list) {
  return configurationModel::tokenize(list, "$$");
}
