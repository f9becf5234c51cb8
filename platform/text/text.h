#pragma once
// Small text helpers shared by every subsystem: line splitting, trimming and
// ASCII lower-casing. Locale-independent: bytes outside ASCII stay as they are.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace NORXZPK20 {

// The characters Trim removes unless told otherwise.
inline constexpr std::string_view kBlanksAndLineEnds = " \t\r\n";

// What SplitLines does with text after the last "\n": keep it as a line, or
// drop it (formats whose last line counts only when it is ended).
enum class UnendedLine { kKeep, kDrop };

// The lines of `text` without their "\n" and one trailing "\r" each; a final
// line end does not start another line, so "" and "\n" give no / one line.
std::vector<std::string> SplitLines(std::string_view text, UnendedLine unended = UnendedLine::kKeep);

// The lines of SplitLines one at a time, as views into `text` (which must
// outlive the cursor), for texts too large to copy line by line.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text, UnendedLine unended = UnendedLine::kKeep)
      : text_(text), unended_(unended) {}
  // The next line; false after the last one.
  bool Next(std::string_view& line);
  // How many lines Next has given so far.
  std::size_t count() const { return count_; }

 private:
  std::string_view text_;
  UnendedLine unended_;
  std::size_t pos_ = 0;
  std::size_t count_ = 0;
};

// std::getline that also drops one trailing "\r" from the line it read.
bool GetLine(std::istream& in, std::string& line);

// `text` without the characters of `chars` at both ends (Trim), at the start
// (TrimLeft) or at the end (TrimRight).
std::string Trim(std::string_view text, std::string_view chars = kBlanksAndLineEnds);
// Trim without a copy: a view into `text`.
std::string_view TrimView(std::string_view text, std::string_view chars = kBlanksAndLineEnds);
std::string TrimLeft(std::string_view text, std::string_view chars = kBlanksAndLineEnds);
std::string TrimRight(std::string_view text, std::string_view chars = kBlanksAndLineEnds);

// A-Z become a-z; every other byte is kept.
inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ToLowerAscii(std::string text);

// Comparisons that treat A-Z and a-z alike (ASCII only).
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool ContainsNoCase(std::string_view text, std::string_view part);  // an empty part is in every text

}  // namespace NORXZPK20
