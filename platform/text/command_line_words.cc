/*
 * Splits a command line into words in a single pass. It tracks whether a word has begun, so ""
 * still yields an empty word, and whether the scan is inside quotes. A run of backslashes is
 * handled at once by counting it and looking at the character after it.
 */
#include "platform/text/command_line_words.h"

namespace NORXZPK20 {

std::vector<std::string> SplitCommandLineWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;  // a word has begun (also an empty quoted one)
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\') {
      size_t run = 0;
      while (i + run < line.size() && line[i + run] == '\\') ++run;
      const bool beforeQuote = i + run < line.size() && line[i + run] == '"';
      // Three backslashes then a quote give one backslash plus a literal quote. Two backslashes
      // give one backslash, and the quote then toggles quoting.
      word.append(beforeQuote ? run / 2 : run, '\\');
      inWord = true;
      i += run - 1;
      if (beforeQuote && run % 2 == 1) {
        word += '"';
        ++i;  // the escaped quote
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
      continue;
    }
    if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    word += c;
    inWord = true;
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace NORXZPK20
