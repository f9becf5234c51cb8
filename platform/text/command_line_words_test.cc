/*
 * Checks SplitCommandLineWords against a table of lines and their expected words. The table covers
 * runs of blanks and tabs, quoted paths with spaces, quotes joined to text, empty quotes, escaped
 * quotes, backslashes before a closing quote, a trailing backslash, an unclosed quote and the
 * empty line.
 */
#include "platform/text/command_line_words.h"

#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::string>;

TEST(CommandLineWords, BlanksSeparateQuotesKeepThemBackslashesEscapeOnlyQuotes) {
  const std::pair<const char*, Words> cases[] = {
      {"k.exe -a -b", {"k.exe", "-a", "-b"}},
      {"  k.exe \t-a  ", {"k.exe", "-a"}},
      {"k.exe -f \"C:\\my dir\\x.log\" -q", {"k.exe", "-f", "C:\\my dir\\x.log", "-q"}},
      {"\"C:\\Program Files\\k.exe\" -a", {"C:\\Program Files\\k.exe", "-a"}},
      {"k.exe a\"b c\"d", {"k.exe", "ab cd"}},
      {"k.exe \"\" x", {"k.exe", "", "x"}},
      {"k.exe \\\"x\\\"", {"k.exe", "\"x\""}},
      {"k.exe \"a\\\\\" b", {"k.exe", "a\\", "b"}},
      {"k.exe C:\\dir\\", {"k.exe", "C:\\dir\\"}},
      {"k.exe \"open", {"k.exe", "open"}},
      {"", {}},
  };
  for (const auto& [line, words] : cases) EXPECT_EQ(NORXZPK20::SplitCommandLineWords(line), words) << line;
}

}  // namespace
