#pragma once
// Small text helpers of the data helper; the common ones (SplitLines, Trim,
// ToLowerAscii) come from platform/text.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/text.h"

namespace NORXZPK20 {

// Splits at every `separator`; keeps empty fields.
std::vector<std::string> SplitFields(const std::string& text, char separator);
// The decimal number at the start of `text` after optional blanks and a sign,
// as atoi reads it, but saturated at the int64 range instead of overflowing;
// 0 when there is no number.
std::int64_t LeadingNumber(const std::string& text);

}  // namespace NORXZPK20
