#pragma once
// Small text helpers of the data helper.

#include <cstdint>
#include <string>
#include <vector>

namespace NORXZPK20 {

std::string Trim(const std::string& text);  // blanks, tabs and line ends at both ends
std::string ToLower(std::string text);
// Splits at every `separator`; keeps empty fields.
std::vector<std::string> SplitFields(const std::string& text, char separator);
// Lines without their "\n" (and one trailing "\r"); no empty last line.
std::vector<std::string> SplitLines(const std::string& text);
// The decimal number at the start of `text` after optional blanks and a sign,
// as atoi reads it, but saturated at the int64 range instead of overflowing;
// 0 when there is no number.
std::int64_t LeadingNumber(const std::string& text);

}  // namespace NORXZPK20
