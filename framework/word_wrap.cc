#include "framework/word_wrap.h"

namespace {

// The white space of the default locale.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string wordWrap(const std::string& input, int width) {
  const size_t columns = width < 2 ? 80 : static_cast<size_t>(width);
  std::string text = input;
  size_t start = 0;  // first character of the current line
  // While more than one line's worth remains, text[start + columns] exists.
  while (text.size() - start > columns) {
    size_t last = start + columns - 1;  // the line's last column
    if (!isSpace(text[last]) && !isSpace(text[last + 1])) {
      for (size_t k = columns - 2; k >= 1; --k) {
        if (isSpace(text[start + k])) {
          text[start + k] = '\n';
          last = start + k;
          break;
        }
      }
    }
    start = last + 1;
    size_t end = start;
    while (end < text.size() && isSpace(text[end])) ++end;
    text.erase(start, end - start);
  }
  return text;
}
