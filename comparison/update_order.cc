/*
 * Parses the leading decimal integer by hand, with saturation instead of overflow.
 */
#include "comparison/update_order.h"

#include <climits>

int DecimalPrefix(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulated as a negative number, so INT_MIN is reachable too.
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 - (text[i] - '0');
    // The early return keeps value near INT_MIN, far from the long long limit;
    // "-99999999999999999999" stops here at its tenth digit with INT_MIN.
    if (value < static_cast<long long>(INT_MIN)) return negative ? INT_MIN : INT_MAX;
  }
  if (negative) return static_cast<int>(value);
  // "2147483648" reaches -2147483648, which is not below INT_MIN, so it ends here and saturates to
  // INT_MAX.
  return value < -static_cast<long long>(INT_MAX) ? INT_MAX : static_cast<int>(-value);
}
