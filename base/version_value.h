#pragma once
// Which of two version texts is newer. The texts mix digits, letters and
// separators ("1.02", "A12b-3", "v1.2 (abc)"), so they are compared token by
// token (alphanumeric runs between separators) and, inside a token, by
// alternating runs of letters and digits. Case never matters. Comparing
// allocates nothing.

#include <string>
#include <string_view>
#include <vector>

class VersionValue {
 public:
  explicit VersionValue(std::string_view text);

  // Compares this version (the first operand) with `other`: positive when this
  // one is newer, 0 when both are equal, negative when it is older. In token
  // mode the result is -1, 0 or +1; with asString only the sign of the plain
  // byte order of the two lower-cased texts counts. Digit runs compare by their
  // numeric value whatever their length.
  int compare(std::string_view other, bool asString = false) const { return Compare(text_, other, asString); }
  // The same without making a VersionValue of `version` first.
  static int Compare(std::string_view version, std::string_view other, bool asString = false);

  const std::string& getText() const { return text_; }
  // The alphanumeric tokens, empty ones included, but no empty last one.
  std::vector<std::string> getTokens() const;

 private:
  std::string text_;  // lower-cased
};
