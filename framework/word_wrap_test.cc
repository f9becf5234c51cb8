#include "framework/word_wrap.h"

#include <gtest/gtest.h>

namespace {

TEST(WordWrap, BreaksAtTheLastBlankOfEachConsoleLine) {
  const std::string a79(79, 'a');
  const std::string halfLine = std::string(50, 'a') + " " + std::string(49, 'b');
  struct Case {
    std::string text;
    int width;
    std::string wrapped;
  };
  const Case cases[] = {
      {"short text", 80, "short text"},
      {"aaaa bbbbbb cc", 10, "aaaa\nbbbbbb cc"},
      // A line whose last column is followed by a blank is left to the
      // console; the blank that would start the next line is dropped.
      {"one two three four five six", 10, "one two\nthree fourfive six"},
      {std::string(200, 'x'), 80, std::string(200, 'x')},  // no blank: broken by the console
      {a79 + "    " + std::string(10, 'b'), 80, a79 + " " + std::string(10, 'b')},
      // A line feed ends a line like a blank; the next line counts on from it.
      {"ab\ncdefghijkl mno", 10, "ab\ncdefghijklmno"},
      {halfLine, 80, std::string(50, 'a') + "\n" + std::string(49, 'b')},
      {halfLine, 0, std::string(50, 'a') + "\n" + std::string(49, 'b')},  // unknown: 80
      {halfLine, 1, std::string(50, 'a') + "\n" + std::string(49, 'b')},
      {halfLine, 120, halfLine},
      {"a b c d e", 2, "a b c d e"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wordWrap(c.text, c.width), c.wrapped) << "width " << c.width << ": " << c.text;
  }
}

}  // namespace
