#include "base/version_value.h"

#include "platform/text/text.h"

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
unsigned char lower(char c) { return static_cast<unsigned char>(NORXZPK20::LowerAscii(c)); }

// The tokens of a text one after the other. A separator ends the current
// token, even an empty one; only a non-empty last token counts, so "1.2."
// gives two tokens and ".5" two.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}
  bool next(std::string_view& token) {
    if (done_) return false;
    size_t start = pos_;
    while (pos_ < text_.size() && (isLetter(text_[pos_]) || isDigit(text_[pos_]))) ++pos_;
    if (pos_ < text_.size()) {
      token = text_.substr(start, pos_ - start);
      ++pos_;  // past the separator
      return true;
    }
    done_ = true;
    if (pos_ == start) return false;
    token = text_.substr(start);
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  bool done_ = false;
};

// Byte order of the lower-cased texts as unsigned values; a prefix is
// smaller than the longer text.
int compareLowered(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = lower(a[i]);
    unsigned char cb = lower(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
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
  return compareLowered(a, b);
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
    int result = digitsA ? compareDigitRuns(runA, runB) : compareLowered(runA, runB);
    if (result != 0) return result;
    a.remove_prefix(runA.size());
    b.remove_prefix(runB.size());
  }
}

}  // namespace

VersionValue::VersionValue(std::string_view text) : text_(NORXZPK20::ToLowerAscii(std::string(text))) {}

std::vector<std::string> VersionValue::getTokens() const {
  std::vector<std::string> tokens;
  Tokens all(text_);
  for (std::string_view token; all.next(token);) tokens.emplace_back(token);
  return tokens;
}

int VersionValue::Compare(std::string_view version, std::string_view other, bool asString) {
  const int bytes = compareLowered(version, other);
  if (bytes == 0) return 0;
  if (asString) return bytes;

  Tokens mine(version);
  Tokens theirs(other);
  std::string_view a;
  std::string_view b;
  while (mine.next(a)) {
    if (!theirs.next(b)) return 1;
    int result = compareTokens(a, b);
    if (result != 0) return result;
  }
  return theirs.next(b) ? -1 : 0;
}
