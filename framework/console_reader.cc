#include "framework/console_reader.h"
#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"

namespace {

constexpr size_t kDiscardedRest = 100;

// The key mode is restored however the read ends.
class HiddenKeys {
 public:
  explicit HiddenKeys(IConsole& console) : console_(console) { console_.SetHiddenKeys(true); }
  ~HiddenKeys() { console_.SetHiddenKeys(false); }
  HiddenKeys(const HiddenKeys&) = delete;
  HiddenKeys& operator=(const HiddenKeys&) = delete;

 private:
  IConsole& console_;
};

}  // namespace

bool ConsoleReader::finishRead() {
  bool ended = in_.eof() || in_.bad();
  in_.clear();
  return ended;
}

ConsoleAnswer ConsoleReader::readWord() {
  ConsoleAnswer answer;
  std::ios_base::fmtflags flags = in_.flags();
  in_ >> std::noskipws >> answer.text;
  in_.flags(flags);
  // A failed read that is not at the end stopped at white space, so the
  // line still has its line end to drop.
  if (!finishRead()) {
    in_.ignore(kDiscardedRest, '\n');
    finishRead();
  } else {
    answer.endOfInput = answer.text.empty();
  }
  return answer;
}

ConsoleAnswer ConsoleReader::readLine() {
  ConsoleAnswer answer;
  bool read = NORXZPK20::GetLine(in_, answer.text);
  finishRead();
  answer.endOfInput = !read;
  return answer;
}

ConsoleAnswer ConsoleReader::readHidden(const std::string& prompt) {
  // What is typed here is a password: no core file may hold it.
  NORXZPK20::TOSSpecific::DisableCoreDumps();
  ConsoleAnswer answer;
  {
    HiddenKeys hidden(console_);
    out_ << prompt << std::flush;
    for (;;) {
      int key = in_.get();
      if (key == std::char_traits<char>::eof()) {
        answer.endOfInput = answer.text.empty();
        break;
      }
      if (key == '\n' || key == '\r') break;
      if (key == 8 || key == 127) {
        if (!answer.text.empty()) {
          answer.text.pop_back();
          out_ << "\b \b" << std::flush;
        }
      } else if (answer.text.size() < kMaxHiddenLength) {
        answer.text += static_cast<char>(key);
        out_ << '*' << std::flush;
      }
    }
  }
  finishRead();
  out_ << "\n" << std::flush;
  return answer;
}
