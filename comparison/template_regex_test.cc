#include "comparison/template_regex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

TEST(TemplateRegex, PerlSemanticsOfTheSearch) {
  struct Case {
    const char* text;
    const char* regex;
    const char* match;
  } cases[] = {
      // "$" matches before a line end, not only at the end of the text.
      {"1.20\nbuild 7", "[0-9]+$", "20"},
      // "." matches a line end.
      {"a\nb", "a.b", "a\nb"},
      {"v12b", "[0-9]+", "12"},
      {"v12b", "x", ""},
      // The match is trimmed at both ends.
      {"id:  42  ;", ":\\s*[0-9]+\\s*", ":  42"},
      // Perl extensions: lazy quantifiers, \d, look-ahead.
      {"<a><b>", "<.+?>", "<a>"},
      {"fw 3.2-US", "\\d+(?=-)", "2"},
      // An empty expression matches the empty text at the start.
      {"1.20", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractRegexMatch(c.text, c.regex), c.match) << c.regex;
  }
}

TEST(TemplateRegex, WholeTextMatch) {
  EXPECT_TRUE(MatchesRegex("Slot1Port2", "\\D+\\d+\\D+\\d+$"));
  EXPECT_FALSE(MatchesRegex("Port2", "\\D+\\d+\\D+\\d+$"));
  EXPECT_TRUE(MatchesRegex("X100", "X100"));
  EXPECT_FALSE(MatchesRegex("X100", "X10"));
  EXPECT_TRUE(MatchesRegex("Y200", "Y(.)+"));
  EXPECT_FALSE(MatchesRegex("Y", "Y(.)+"));
}

TEST(TemplateRegex, ConvertToRegexReplacesTheFirstQuestionMarkAndDropsTheRest) {
  EXPECT_EQ(ConvertToRegex("GGE?"), "GGE(.)+");
  EXPECT_EQ(ConvertToRegex("a?b?c?"), "a(.)+bc");
  EXPECT_EQ(ConvertToRegex("X100"), "X100");
}

TEST(TemplateRegex, BadOrRunawayPatternsAreNoMatch) {
  for (const char* bad : {"[0-9", "(", "a{2,1}", "\\", "*x", "(?<name"}) {
    EXPECT_EQ(ExtractRegexMatch("abc", bad), "") << bad;
    EXPECT_FALSE(MatchesRegex("abc", bad)) << bad;
  }
  // Catastrophic backtracking hits the engine's complexity limit and ends
  // promptly as no match.
  std::string text(40, 'a');
  text += '!';
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(MatchesRegex(text, "(a*)*b"));
  EXPECT_EQ(ExtractRegexMatch(text, "(a|aa)+$x"), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
