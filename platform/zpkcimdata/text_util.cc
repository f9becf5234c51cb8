/*
 * Two small parsers: a field splitter that keeps empty fields, and a leading-decimal reader that
 * saturates instead of overflowing.
 */
#include "platform/zpkcimdata/text_util.h"

#include <cctype>
#include <limits>

namespace NORXZPK20 {

// "a||b|" gives {"a", "", "b", ""}, and an empty text gives one empty field.
std::vector<std::string> SplitFields(const std::string& text, char separator) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::int64_t LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    int digit = text[i] - '0';
    // The check runs before the multiply: value > (max - digit) / 10 means value * 10 + digit
    // would pass the int64 maximum. "-9223372036854775808" therefore overflows on its last digit
    // and returns the minimum, which is its exact value.
    if (value > (kMax - digit) / 10) return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

}  // namespace NORXZPK20
