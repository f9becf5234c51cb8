#pragma once
// Passwords inside URLs ("scheme://user:password@host/..."), kept out of
// what is shown and logged.

#include <string>

namespace urltext {

// `text` (a URL, or an option whose value is one) with the password of its
// first "user:password@" shown as "***".
std::string MaskURLCredentials(const std::string& text);

}  // namespace urltext
