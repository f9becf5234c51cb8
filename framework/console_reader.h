#pragma once
// Reads the answers typed at the console. Every read says whether the input
// has ended, so that no menu waits on, or loops over, a closed standard input.

#include <istream>
#include <ostream>
#include <string>

#include "platform/console/console.h"

struct ConsoleAnswer {
  std::string text;
  bool endOfInput = false;  // nothing was read because the input has ended
};

class ConsoleReader {
 public:
  static constexpr size_t kMaxHiddenLength = 128;

  ConsoleReader(std::istream& in, std::ostream& out, IConsole& console)
      : in_(in), out_(out), console_(console) {}

  // One word, without skipping leading white space; the rest of the line (up
  // to 100 characters) is dropped. Enter alone gives the empty word.
  ConsoleAnswer readWord();
  // A whole line without its line end.
  ConsoleAnswer readLine();
  // Shows the prompt and reads keys without echo until Enter (echo goes off
  // before the prompt shows). Each kept key is answered with "*";
  // Backspace (8 or 127) removes the last kept key and its "*"; keys beyond
  // 128 are ignored. A newline is written at the end. End of input acts as
  // Enter: what was typed so far is the answer.
  ConsoleAnswer readHidden(const std::string& prompt = "");

 private:
  // Clears the stream state so the next read is tried afresh.
  bool finishRead();

  std::istream& in_;
  std::ostream& out_;
  IConsole& console_;
};
