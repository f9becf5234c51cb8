/*
 * Tests the text helpers and the XML escaping with table-driven cases: SplitLines, GetLine, the
 * Trim family, the ASCII case functions and both escaping functions, each checked against literal
 * expected output.
 */
#include "platform/text/text.h"
#include "platform/text/xml_escape.h"

#include <gtest/gtest.h>

#include <sstream>

namespace NORXZPK20 {
namespace {

using Lines = std::vector<std::string>;

TEST(SplitLines, OneCarriageReturnPerLineAndNoLineAfterTheLastEnd) {
  struct Case {
    std::string text;
    Lines lines;
  };
  // Only one "\r" before each line end is dropped: "a\r\r\n" keeps one, "x\ry\n" keeps its inner
  // one, and a lone "\r" is an unended line whose "\r" is dropped, leaving one empty line.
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

TEST(SplitLines, DroppingTheUnendedLastLine) {
  EXPECT_EQ(SplitLines("a\r\nb", UnendedLine::kDrop), (Lines{"a"}));
  EXPECT_EQ(SplitLines("a\nb\n", UnendedLine::kDrop), (Lines{"a", "b"}));
  // With kDrop, a text holding no "\n" gives no lines at all.
  EXPECT_EQ(SplitLines("no end", UnendedLine::kDrop), Lines{});
}

TEST(GetLine, DropsOneCarriageReturnAndKeepsTheUnendedLastLine) {
  std::istringstream in("a\r\nb\r\r\n\nc");
  Lines lines;
  for (std::string line; GetLine(in, line);) lines.push_back(line);
  // "b\r\r\n" loses only its last "\r", and the unended "c" is still read, since std::getline
  // returns it before the stream reports its end.
  EXPECT_EQ(lines, (Lines{"a", "b\r", "", "c"}));
}

TEST(Trim, BothEndsOneEndAndChosenCharacters) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(Trim(" \t\r\n"), "");
  EXPECT_EQ(TrimLeft("  a  "), "a  ");
  EXPECT_EQ(TrimRight("  a  "), "  a");
  EXPECT_EQ(TrimRight("a \t", " "), "a \t");  // only the chosen characters
  // The literal is split after "\x0b" because a hex escape takes every following hex digit, and
  // 'a' is one.
  EXPECT_EQ(Trim("\x0b" "a\f", " \t\f\v\n\r"), "a");
}

TEST(ToLowerAscii, OnlyAsciiLettersChange) {
  EXPECT_EQ(ToLowerAscii("NEVER Auto-09_Z"), "never auto-09_z");
  EXPECT_EQ(ToLowerAscii("\xc3\x84\xc9"), "\xc3\x84\xc9");  // UTF-8 and Latin-1 bytes stay
}

TEST(NoCase, AsciiLettersOnlyAndWholeLengths) {
  EXPECT_TRUE(EqualsNoCase("TrUe", "true"));
  EXPECT_FALSE(EqualsNoCase("true ", "true"));
  EXPECT_FALSE(EqualsNoCase("\xc4", "\xe4"));  // Latin-1 letters differ
  EXPECT_TRUE(StartsWithNoCase("TFTP://host/x", "tftp://"));
  EXPECT_TRUE(StartsWithNoCase("abc", ""));
  EXPECT_FALSE(StartsWithNoCase("ftp:/", "ftp://"));
  // '[' and '{' differ only in the 0x20 bit, the same bit that separates upper- and lower-case
  // ASCII letters.
  EXPECT_FALSE(StartsWithNoCase("[ftp://", "{ftp://"));  // no bit tricks: '[' is not '{'
  EXPECT_TRUE(ContainsNoCase("Broadcom NetXtreme II", "netxtreme"));
  EXPECT_TRUE(ContainsNoCase("abc", ""));
  EXPECT_FALSE(ContainsNoCase("ab", "abc"));
}

// The NUL case is built with explicit lengths because a view made from the bare literal would end
// at the NUL.
TEST(EscapeXmlText, EntitiesForTheFourSpecialsAndEveryOtherByteKept) {
  const struct {
    std::string_view text;
    std::string_view escaped;
  } cases[] = {
      {"", ""},
      {"plain 1.0", "plain 1.0"},
      {"&", "&amp;"},
      {"a<b>c", "a&lt;b&gt;c"},
      {"\"q\" & 'x'", "&quot;q&quot; &amp; 'x'"},
      {"<<", "&lt;&lt;"},
      {std::string_view("nul\0\xff>", 6), std::string_view("nul\0\xff&gt;", 9)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeXmlText(c.text), c.escaped) << c.text;
    // The "kept:" prefix shows that AppendEscapedXmlText appends after what `out` already holds.
    std::string out = "kept:";
    AppendEscapedXmlText(out, c.text);
    EXPECT_EQ(out, "kept:" + std::string(c.escaped));
  }
}

}  // namespace
}  // namespace NORXZPK20
