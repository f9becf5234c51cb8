#pragma once
// The input rules of the menus, on a stream the program is given. Every read
// throws TConsoleClosed when the input has ended, so that the program ends
// instead of asking again forever.

#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace hkbcli {

class TConsoleClosed : public std::runtime_error {
 public:
  TConsoleClosed() : std::runtime_error("end of console input") {}
};

class TConsole {
 public:
  TConsole(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

  std::ostream& Out() { return out_; }
  // Serial-console mode: after an empty line one more line is read at once.
  void SetSerial(bool serial) { serial_ = serial; }
  bool IsSerial() const { return serial_; }

  // "Enter Number: " once, then lines until one is not empty; its leading
  // decimal number, 0 when it holds none.
  int ReadNumber();
  // `prompt`, then a whole line, repeated while the line is empty.
  std::string ReadLine(const std::string& prompt);
  // The first blank-delimited word of the next line that holds one (blank
  // lines are skipped); the rest of that line is dropped.
  std::string ReadWord();
  // `prompt` and one word, repeated while the answer is empty.
  std::string ReadWordAsked(const std::string& prompt);
  // One word of one line, or of the next line when that one is empty; ""
  // when both are empty.
  std::string ReadWordOnce();
  // One character (the Enter of "Press Enter To Continue...").
  void ReadCharacter();

 private:
  std::string NextLine();  // strips one trailing "\r"
  std::string NextLineSerial();  // NextLine, once more after an empty one in serial mode

  std::istream& in_;
  std::ostream& out_;
  bool serial_ = false;
};

// The first blank-delimited word of `line`, "" when it has none.
std::string FirstWord(const std::string& line);

}  // namespace hkbcli
