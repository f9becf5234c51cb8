/*
 * Tests PeerLineSplitter through Collected, which records what its line and gap sinks receive, and
 * tests ReplaceControlCharacters directly. The cases cover lines across pieces, the unended last
 * line, cuts at the limit, the "\r" before a line end, the head and tail kept from a flood, and
 * control characters in ASCII, UTF-8 and single bytes.
 */
#include "platform/text/peer_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace NORXZPK20 {
namespace {

using ::testing::ElementsAre;

struct Collected {
  std::vector<std::string> lines;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> gaps;
  // Declared last, so lines and gaps are built before the splitter whose sinks capture this, and
  // they outlive it.
  PeerLineSplitter splitter;
  explicit Collected(PeerLineLimits limits = {})
      : splitter([this](const std::string& line) { lines.push_back(line); },
                 [this](std::uint64_t n, std::uint64_t bytes) { gaps.emplace_back(n, bytes); }, limits) {}
};

TEST(PeerLineSplitter, SplitsPiecesIntoLinesAndEndsTheLastOneOnFinish) {
  Collected c;
  // The "\r" that came in an earlier piece than its "\n" is still dropped. "thr" and "ee" stay
  // pending until Finish.
  for (const char* piece : {"one\r", "\ntw", "o\n\nthr", "ee"}) c.splitter.Add(piece);
  EXPECT_THAT(c.lines, ElementsAre("one", "two", ""));
  c.splitter.Finish();
  EXPECT_THAT(c.lines, ElementsAre("one", "two", "", "three"));
  EXPECT_TRUE(c.gaps.empty());
  EXPECT_EQ(c.splitter.cutLines(), 0u);
}

TEST(PeerLineSplitter, CutsLongLinesAtTheLimitAndCountsWhatWasDropped) {
  Collected c({8, 1u << 20, 1u << 20});
  // With limit 8, the first line has 16 bytes, so 8 are cut. The 100 x's are cut by 92 when Finish
  // ends them.
  c.splitter.Add("0123456789ab");
  c.splitter.Add("cdef\nshort\n");
  c.splitter.Add(std::string(100, 'x'));  // no line end ever
  c.splitter.Finish();
  EXPECT_THAT(c.lines, ElementsAre("01234567", "short", "xxxxxxxx"));
  EXPECT_EQ(c.splitter.cutLines(), 2u);
  EXPECT_EQ(c.splitter.cutBytes(), 8u + 92u);
}

// The "\r" before a line end is no part of the line: a line of exactly the
// limit ended by CR LF is not cut, in whatever pieces it comes.
TEST(PeerLineSplitter, TheReturnBeforeTheLineEndIsNoCut) {
  struct Case {
    std::vector<std::string> pieces;
    std::string line;
    std::uint64_t cutLines, cutBytes;
  } cases[] = {
      {{"abc\r\n"}, "abc", 0, 0},
      {{"abc", "\r", "\n"}, "abc", 0, 0},
      {{"abc\r"}, "abc", 0, 0},  // unended: Finish ends it
      {{"abcd\r\n"}, "abc", 1, 1},
      {{"abc\r", "x\n"}, "abc", 1, 2},
      {{"abc\r\r\n"}, "abc", 1, 1},
      {{"ab\r\n"}, "ab", 0, 0},
  };
  // With limit 3, "abc\r" then "x\n" is 5 bytes with no return before its end, so 2 bytes are cut.
  // In "abc\r\r\n" only the last return is dropped, leaving 4 bytes and 1 cut.
  for (const Case& c : cases) {
    Collected collected({3, 1u << 20, 1u << 20});
    for (const std::string& piece : c.pieces) collected.splitter.Add(piece);
    collected.splitter.Finish();
    EXPECT_THAT(collected.lines, ElementsAre(c.line)) << ::testing::PrintToString(c.pieces);
    EXPECT_EQ(collected.splitter.cutLines(), c.cutLines) << ::testing::PrintToString(c.pieces);
    EXPECT_EQ(collected.splitter.cutBytes(), c.cutBytes) << ::testing::PrintToString(c.pieces);
  }
}

TEST(PeerLineSplitter, KeepsTheFirstAndTheLastLinesOfAFloodAndCountsTheGap) {
  Collected c({64, 20, 12});  // head: 20 bytes, tail: 12 bytes, "lineN\n" is 6
  for (int i = 0; i < 10; ++i) c.splitter.Add("line" + std::to_string(i) + "\n");
  // Lines past the head wait for the end.
  EXPECT_THAT(c.lines, ElementsAre("line0", "line1", "line2"));
  c.splitter.Finish();
  EXPECT_THAT(c.lines, ElementsAre("line0", "line1", "line2", "line8", "line9"));
  ASSERT_EQ(c.gaps.size(), 1u);
  // line3 to line7 were dropped: 5 lines of 6 bytes, 30 in all. The tail kept 2 lines, its 12
  // bytes.
  EXPECT_EQ(c.gaps[0], std::make_pair(std::uint64_t{5}, std::uint64_t{30}));
}

TEST(PeerLineSplitter, ControlCharactersNeverPassButTabsDo) {
  Collected c;
  // \x9b stands alone, outside any UTF-8 sequence, so it becomes "?". The "\r" before "over" is
  // not the one before the line end, so it becomes "?" too.
  c.splitter.Add("\x1b]0;owned\x07title\tok\n\x1b[2J\rover\x9b" "31m\n");
  c.splitter.Finish();
  EXPECT_THAT(c.lines, ElementsAre("?]0;owned?title\tok", "?[2J?over?31m"));
}

TEST(ReplaceControlCharacters, KeepsTextAndReplacesEveryControlForm) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text, tab\tand\nline end", "plain text, tab\tand\nline end"},
      {std::string("nul\0bell\x07" "del\x7f", 13), "nul?bell?del?"},
      {"\x1b[31mred", "?[31mred"},
      {"utf-8 \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 stays", "utf-8 \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 stays"},
      {"c1 encoded \xc2\x9b" "2J, nbsp \xc2\xa0", "c1 encoded ?2J, nbsp \xc2\xa0"},
      {"c1 byte \x9b" "2J, latin-1 \xe9 stays", "c1 byte ?2J, latin-1 \xe9 stays"},
      {"cut sequence \xe2\x82", "cut sequence \xe2?"},
  };
  // "\xe2\x82" lacks its third byte. E2 stays as a single byte at or above A0, while 82 becomes
  // "?".
  for (const Case& c : cases) EXPECT_EQ(ReplaceControlCharacters(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace NORXZPK20
