#pragma once
// Text helpers of the association template language.

#include <string>
#include <vector>

// The text without its trailing blanks; only " " counts (tabs, CR and LF stay).
std::string TrimRightBlanks(const std::string& text);

// Each character through tolower.
std::string LowerCased(std::string text);

// text[from, to): "" when either end is missing (npos) or to < from, so a
// missing separator gives an empty piece instead of an out-of-range cut.
std::string TextBetween(const std::string& text, std::string::size_type from,
                        std::string::size_type to);

// text[0, pos), the whole text when pos is npos.
std::string TextBefore(const std::string& text, std::string::size_type pos);

// text from pos to the end; "" when pos is npos or beyond the end.
std::string TextFrom(const std::string& text, std::string::size_type pos);

// "$$" lists: "$$" + item + "$$" + ... ; "$$" is the empty list.
// Splits like the configuration's tokenizer with the separator "$$".
std::vector<std::string> SplitDollarList(const std::string& list);
