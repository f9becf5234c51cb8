#pragma once
// Small text helpers of gkptool: bounds-checked cuts and locale-free numbers.

#include <string>
#include <string_view>
#include <vector>

namespace gkptool {

// s.substr(pos, n), empty when pos lies beyond the end.
std::string safeSubstr(std::string_view s, size_t pos, size_t n = std::string_view::npos);

// The value of the leading decimal digits (after blanks and an optional sign), 0 without any.
long leadingInteger(std::string_view s);

// The leading decimal fraction, "1.10" gives 1.1; 0 without a number.
double leadingDecimal(std::string_view s);

// Items from one comma to the next; a trailing comma ends the list without an
// empty item, a leading or doubled comma gives an empty item.
std::vector<std::string> splitAtCommas(std::string_view s);

}  // namespace gkptool
