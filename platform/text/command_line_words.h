#pragma once
// The words of a command line as a started program receives them, without
// any shell: blanks and tabs separate words; double quotes keep blanks inside
// a word and are removed; 2n backslashes before a quote give n backslashes
// and the quote counts, 2n+1 give n backslashes and a literal quote; any
// other backslash is an ordinary character (so paths keep theirs).

#include <string>
#include <string_view>
#include <vector>

namespace NORXZPK20 {

std::vector<std::string> SplitCommandLineWords(std::string_view line);

}  // namespace NORXZPK20
