/*
 * Tests TConsole on string streams. Each case feeds fixed input and checks both the value returned
 * and the prompts written, covering empty lines, serial mode, word splitting and the end of input.
 */
#include "hkbcli/console_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace hkbcli {
namespace {

TEST(ConsoleInput, ReadNumberSkipsEmptyLinesAndTakesLeadingDigits) {
  const struct {
    const char* input;
    int number;
  } cases[] = {{"3\n", 3}, {"\n\n12\n", 12}, {"  7 apples\n", 7}, {"abc\n", 0},
               {"97\r\n", 97}, {"-4\n", -4}, {"99999999999999\n", 2147483647}};
  for (const auto& c : cases) {
    std::istringstream in(c.input);
    std::ostringstream out;
    TConsole console(in, out);
    EXPECT_EQ(console.ReadNumber(), c.number) << c.input;
    EXPECT_EQ(out.str(), "Enter Number: ");  // printed once, also after empty lines
  }
}

TEST(ConsoleInput, SerialModeReadsOnceMoreAfterAnEmptyLine) {
  for (bool serial : {false, true}) {
    std::istringstream in("\nyes\n");
    std::ostringstream out;
    TConsole console(in, out);
    console.SetSerial(serial);
    EXPECT_EQ(console.ReadLine("Y/N ? "), "yes");
    // Without serial mode, the empty first line counts as an empty answer, so the prompt is
    // printed again. In serial mode, the next line is read at once, so the prompt appears only
    // once.
    EXPECT_EQ(out.str(), serial ? "Y/N ? " : "Y/N ? Y/N ? ");
  }
}

TEST(ConsoleInput, WordsAreTheFirstWordOfALine) {
  // Trace: ReadWord skips the first empty line and returns "index.html". ReadWordAsked then
  // prompts for two empty lines and returns "3" on the third. ReadWordOnce meets the next two
  // empty lines and returns "", and the second call returns "y".
  std::istringstream in("\n  index.html  rest\n\n\n3 x\n\n\ny\n");
  std::ostringstream out;
  TConsole console(in, out);
  EXPECT_EQ(console.ReadWord(), "index.html");
  EXPECT_EQ(console.ReadWordAsked("Loops: "), "3");
  EXPECT_EQ(out.str(), "Loops: Loops: Loops: ");
  EXPECT_EQ(console.ReadWordOnce(), "");  // two empty lines: no answer
  EXPECT_EQ(console.ReadWordOnce(), "y");
}

TEST(ConsoleInput, EveryReaderStopsAtTheEndOfInput) {
  const std::function<void(TConsole&)> readers[] = {
      [](TConsole& c) { c.ReadNumber(); },       [](TConsole& c) { c.ReadLine("? "); },
      [](TConsole& c) { c.ReadWord(); },         [](TConsole& c) { c.ReadWordAsked("? "); },
      [](TConsole& c) { c.ReadWordOnce(); },     [](TConsole& c) { c.ReadCharacter(); },
  };
  for (const auto& read : readers) {
    for (bool serial : {false, true}) {
      // The "  " line counts as non-empty for ReadLine and ReadNumber. The ten calls below still
      // run every reader past the last character, including ReadCharacter, which reads one
      // character per call.
      std::istringstream in("\n\n  \n");  // only empty answers, then the end
      std::ostringstream out;
      TConsole console(in, out);
      console.SetSerial(serial);
      bool closed = false;
      try {
        for (int i = 0; i < 10; ++i) read(console);
      } catch (const TConsoleClosed&) {
        closed = true;
      }
      EXPECT_TRUE(closed);
    }
  }
}

}  // namespace
}  // namespace hkbcli
