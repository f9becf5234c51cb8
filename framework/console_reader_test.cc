/*
 * Tests ConsoleReader against in-memory streams and a FakeConsole: words, whole lines and hidden
 * input, and how each read reports the end of input.
 */
#include "framework/console_reader.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/console/fake_console.h"

namespace {

// Members are declared before `reader` so the streams and console it holds references to are built
// first; reordering them would hand it unbuilt objects.
struct Console {
  explicit Console(const std::string& typed) : in(typed), reader(in, out, console) {}
  std::istringstream in;
  std::ostringstream out;
  FakeConsole console;
  ConsoleReader reader;
};

TEST(ConsoleReader, WordsDropTheRestOfTheLineAndReportTheEndOfInput) {
  // "last" has no line end yet is read with endOfInput false; only the reads after it, with
  // nothing left, report the end.
  Console c("abc\n\nx y\nlast");
  EXPECT_EQ(c.reader.readWord().text, "abc");
  ConsoleAnswer enter = c.reader.readWord();
  EXPECT_EQ(enter.text, "");
  EXPECT_FALSE(enter.endOfInput);
  EXPECT_EQ(c.reader.readWord().text, "x");  // " y" is dropped with the line end
  ConsoleAnswer last = c.reader.readWord();
  EXPECT_EQ(last.text, "last");
  EXPECT_FALSE(last.endOfInput);
  for (int i = 0; i < 3; ++i) {  // the end stays the end
    ConsoleAnswer end = c.reader.readWord();
    EXPECT_EQ(end.text, "");
    EXPECT_TRUE(end.endOfInput);
  }
}

TEST(ConsoleReader, LinesKeepTheirBlanksAndLoseTheirLineEnd) {
  // The "\r" goes with the line end, but the trailing blank stays.
  Console c("first line \r\n\nsecond");
  EXPECT_EQ(c.reader.readLine().text, "first line ");
  EXPECT_EQ(c.reader.readLine().text, "");
  EXPECT_EQ(c.reader.readLine().text, "second");
  EXPECT_TRUE(c.reader.readLine().endOfInput);
}

TEST(ConsoleReader, HiddenInputEchoesStarsAndHonoursBackspace) {
  struct Case {
    std::string typed;
    std::string value;
    std::string shown;
  };
  // Trace of the second case: "ab" shows "**", Backspace removes b, c is kept, the two DEL keys
  // remove c and a, and d is kept, so the value is "d". Keys past 128 get no star, and a Backspace
  // after them still removes one of the 128 kept keys.
  const Case cases[] = {
      {"pw\nnext", "pw", "**\n"},
      {"ab\bc\x7f\x7f" "d\n", "d", "**\b \b*\b \b\b \b*\n"},
      {"\b\x7fx\r", "x", "*\n"},  // Backspace on nothing prints nothing
      {std::string(130, 'k') + "\n", std::string(128, 'k'), std::string(128, '*') + "\n"},
      {std::string(130, 'k') + "\b\n", std::string(127, 'k'), std::string(128, '*') + "\b \b\n"},
      {"typed", "typed", "*****\n"},  // end of input acts as Enter
      {"", "", "\n"},
  };
  for (const Case& test : cases) {
    Console c(test.typed);
    ConsoleAnswer answer = c.reader.readHidden();
    EXPECT_EQ(answer.text, test.value) << test.typed;
    EXPECT_EQ(c.out.str(), test.shown) << test.typed;
    // Hidden keys are switched on once and off once per read, whichever way the read ends.
    EXPECT_EQ(c.console.switches, "+-") << "key mode restored";
  }
  // The hidden read stops at its line end, so the next readWord still finds "word".
  Console c("secret\nword\n");
  EXPECT_EQ(c.reader.readHidden("Password: ").text, "secret");
  EXPECT_EQ(c.out.str(), "Password: ******\n");
  EXPECT_EQ(c.reader.readWord().text, "word");
}

}  // namespace
