/*
 * Implements the console reads of the menus. NextLine flushes the output before every read so that
 * prompts show, and it throws TConsoleClosed at the end of input. NextLineSerial adds one more
 * read after an empty line in serial mode. ReadNumber, ReadLine, ReadWord and ReadWordAsked keep
 * reading until they get a non-empty answer, while ReadWordOnce gives up after two lines.
 */
#include "hkbcli/console_input.h"

#include <limits>

#include "platform/text/text.h"
#include "platform/zpkcimdata/text_util.h"

namespace hkbcli {

// The set of blanks includes "\r" and "\n". For example, "  index.html  rest" gives "index.html",
// and a line of blanks gives "".
std::string FirstWord(const std::string& line) {
  const char* blanks = " \t\r\n\v\f";
  size_t begin = line.find_first_not_of(blanks);
  if (begin == std::string::npos) return "";
  size_t end = line.find_first_of(blanks, begin);
  return line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string TConsole::NextLine() {
  out_.flush();
  std::string line;
  if (!NORXZPK20::GetLine(in_, line)) throw TConsoleClosed();
  return line;
}

std::string TConsole::NextLineSerial() {
  std::string line = NextLine();
  if (line.empty() && serial_) line = NextLine();
  return line;
}

int TConsole::ReadNumber() {
  out_ << "Enter Number: ";
  std::string line;
  do {
    line = NextLineSerial();
  } while (line.empty());
  // The value is read as 64 bits and then clamped below. For example, "99999999999999" gives
  // 2147483647 instead of wrapping.
  std::int64_t number = NORXZPK20::LeadingNumber(line);
  if (number > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (number < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(number);
}

std::string TConsole::ReadLine(const std::string& prompt) {
  std::string line;
  do {
    out_ << prompt;
    line = NextLineSerial();
  } while (line.empty());
  return line;
}

std::string TConsole::ReadWord() {
  std::string word;
  while (word.empty()) word = FirstWord(NextLine());
  return word;
}

std::string TConsole::ReadWordAsked(const std::string& prompt) {
  std::string word;
  while (word.empty()) {
    out_ << prompt;
    word = FirstWord(NextLineSerial());
  }
  return word;
}

std::string TConsole::ReadWordOnce() {
  std::string word = FirstWord(NextLine());
  if (word.empty()) word = FirstWord(NextLine());
  return word;
}

void TConsole::ReadCharacter() {
  out_.flush();
  if (in_.get() == std::istream::traits_type::eof()) throw TConsoleClosed();
}

}  // namespace hkbcli
