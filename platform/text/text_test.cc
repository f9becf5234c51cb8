#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace NORXZPK20 {
namespace {

using Lines = std::vector<std::string>;

TEST(SplitLines, OneCarriageReturnPerLineAndNoLineAfterTheLastEnd) {
  struct Case {
    std::string text;
    Lines lines;
  };
  for (const Case& c : std::vector<Case>{{"", {}},
                                         {"\n", {""}},
                                         {"a", {"a"}},
                                         {"a\r\nb\r\n", {"a", "b"}},
                                         {"a\r\r\n", {"a\r"}},
                                         {"a\n\nb", {"a", "", "b"}},
                                         {"\r", {""}},
                                         {"x\ry\n", {"x\ry"}}}) {
    EXPECT_EQ(SplitLines(c.text), c.lines) << '"' << c.text << '"';
  }
}

TEST(Trim, BothEndsOneEndAndChosenCharacters) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(Trim(" \t\r\n"), "");
  EXPECT_EQ(TrimLeft("  a  "), "a  ");
  EXPECT_EQ(TrimRight("  a  "), "  a");
  EXPECT_EQ(TrimRight("a \t", " "), "a \t");  // only the chosen characters
  EXPECT_EQ(Trim("\x0b" "a\f", " \t\f\v\n\r"), "a");
}

TEST(ToLowerAscii, OnlyAsciiLettersChange) {
  EXPECT_EQ(ToLowerAscii("NEVER Auto-09_Z"), "never auto-09_z");
  EXPECT_EQ(ToLowerAscii("\xc3\x84\xc9"), "\xc3\x84\xc9");  // UTF-8 and Latin-1 bytes stay
}

}  // namespace
}  // namespace NORXZPK20
