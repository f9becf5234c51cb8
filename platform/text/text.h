#pragma once
// Small text helpers shared by every subsystem: line splitting, trimming and
// ASCII lower-casing. Locale-independent: bytes outside ASCII stay as they are.

#include <string>
#include <string_view>
#include <vector>

namespace NORXZPK20 {

// The characters Trim removes unless told otherwise.
inline constexpr std::string_view kBlanksAndLineEnds = " \t\r\n";

// The lines of `text` without their "\n" and one trailing "\r" each; a final
// line end does not start another line, so "" and "\n" give no / one line.
std::vector<std::string> SplitLines(std::string_view text);

// `text` without the characters of `chars` at both ends (Trim), at the start
// (TrimLeft) or at the end (TrimRight).
std::string Trim(std::string_view text, std::string_view chars = kBlanksAndLineEnds);
std::string TrimLeft(std::string_view text, std::string_view chars = kBlanksAndLineEnds);
std::string TrimRight(std::string_view text, std::string_view chars = kBlanksAndLineEnds);

// A-Z become a-z; every other byte is kept.
std::string ToLowerAscii(std::string text);

}  // namespace NORXZPK20
