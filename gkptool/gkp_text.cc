/*
 * Implements the text helpers with explicit bounds checks and no locale. The cut returns empty
 * text past the end, the two number parsers stop at the first character that does not fit, and the
 * splitter cuts at commas.
 */
#include "gkptool/gkp_text.h"

#include <charconv>
#include <climits>

namespace gkptool {

std::string safeSubstr(std::string_view s, size_t pos, size_t n) {
  if (pos >= s.size()) return {};
  return std::string(s.substr(pos, n));
}

namespace {
size_t skipBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}
}  // namespace

long leadingInteger(std::string_view s) {
  size_t i = skipBlanks(s);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // Stops before value * 10 + digit could pass LONG_MAX, and returns the extreme that carries
    // the sign.
    if (value > (LONG_MAX - 9) / 10) return negative ? LONG_MIN : LONG_MAX;
    value = value * 10 + (s[i] - '0');
  }
  return negative ? -value : value;
}

double leadingDecimal(std::string_view s) {
  size_t i = skipBlanks(s);
  if (i < s.size() && s[i] == '+') ++i;
  double value = 0;
  // from_chars accepts no '+', hence the skip before it. The fixed format reads "1e5" as 1, and
  // "abc" fails and gives 0.
  auto result = std::from_chars(s.data() + i, s.data() + s.size(), value,
                                std::chars_format::fixed);
  return result.ec == std::errc() ? value : 0.0;
}

std::vector<std::string> splitAtCommas(std::string_view s) {
  std::vector<std::string> items;
  size_t start = 0;
  // The loop ends as soon as start reaches the end, so "a," yields only "a".
  while (start < s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string_view::npos) {
      items.emplace_back(s.substr(start));
      break;
    }
    items.emplace_back(s.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

}  // namespace gkptool
