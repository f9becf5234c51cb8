#pragma once
// Passwords inside URLs ("scheme://user:password@host/..."), kept out of
// what is shown and logged.

#include <string>

namespace urltext {

// `text` (a URL, or an option whose value is one) with the password of its
// first "user:password@" shown as "***".
std::string MaskURLCredentials(const std::string& text);

// A URL taken apart from its "user[:password]@" part.
struct URLWithoutCredentials {
  std::string url;       // the URL without "user[:password]@"; the text itself when it has none
  std::string user;      // "" when the URL names none
  std::string password;  // "" when the URL names none
  bool hadCredentials = false;
};

// Splits "scheme://user:password@host..." as MaskURLCredentials reads it:
// the user ends at the first ":", the password at the last "@" (so it may
// hold ":", "/" and "@" of its own). A text without "://" has none.
URLWithoutCredentials SplitURLCredentials(const std::string& url);

}  // namespace urltext
