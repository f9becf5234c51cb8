#include "base/version_value.h"

#include <string_view>

#include "platform/text/text.h"

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A separator ends the current token, even an empty one; only a non-empty
// last token is kept, so "1.2." gives two tokens and ".5" two.
std::vector<std::string> tokenize(const std::string& text) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : text) {
    if (isLetter(c) || isDigit(c)) {
      current += c;
    } else {
      tokens.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

int sign(int value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

// Byte order as unsigned values; a prefix is smaller than the longer text.
int compareBytes(std::string_view a, std::string_view b) {
  return sign(a.compare(b));
}

// Leading zeros are dropped unless the token is empty or all zeros.
std::string_view stripLeadingZeros(std::string_view token) {
  size_t first = token.find_first_not_of('0');
  if (first == std::string_view::npos) return token;
  return token.substr(first);
}

// The leading run of letters or of digits; empty for an empty token.
std::string_view leadingRun(std::string_view token) {
  if (token.empty()) return token;
  bool letters = isLetter(token[0]);
  size_t end = 1;
  while (end < token.size() && (letters ? isLetter(token[end]) : isDigit(token[end]))) ++end;
  return token.substr(0, end);
}

// Numeric order of two digit runs of any length, without converting them.
int compareDigitRuns(std::string_view a, std::string_view b) {
  size_t za = a.find_first_not_of('0');
  size_t zb = b.find_first_not_of('0');
  a = za == std::string_view::npos ? std::string_view() : a.substr(za);
  b = zb == std::string_view::npos ? std::string_view() : b.substr(zb);
  if (a.size() != b.size()) return a.size() > b.size() ? 1 : -1;
  return compareBytes(a, b);
}

// Runs of one token pair, left to right: the first difference decides.
int compareTokens(std::string_view a, std::string_view b) {
  a = stripLeadingZeros(a);
  b = stripLeadingZeros(b);
  for (;;) {
    std::string_view runA = leadingRun(a);
    std::string_view runB = leadingRun(b);
    if (runA.empty() && runB.empty()) return 0;
    if (runA.empty()) return -1;
    if (runB.empty()) return 1;
    bool digitsA = isDigit(runA[0]);
    bool digitsB = isDigit(runB[0]);
    if (digitsA != digitsB) return digitsA ? 1 : -1;  // digits beat letters
    int result = digitsA ? compareDigitRuns(runA, runB) : compareBytes(runA, runB);
    if (result != 0) return result;
    a.remove_prefix(runA.size());
    b.remove_prefix(runB.size());
  }
}

}  // namespace

VersionValue::VersionValue(const std::string& text)
    : text_(NORXZPK20::ToLowerAscii(text)), tokens_(tokenize(text_)) {}

int VersionValue::compare(const std::string& other, bool asString) const {
  std::string lowerOther = NORXZPK20::ToLowerAscii(other);
  if (lowerOther == text_) return 0;
  if (asString) return compareBytes(text_, lowerOther);

  std::vector<std::string> otherTokens = tokenize(lowerOther);
  for (size_t i = 0; i < tokens_.size(); ++i) {
    if (i >= otherTokens.size()) return 1;
    int result = compareTokens(tokens_[i], otherTokens[i]);
    if (result != 0) return result;
  }
  return otherTokens.size() > tokens_.size() ? -1 : 0;
}
