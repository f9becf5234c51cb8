#pragma once
// Text made safe for XML and HTML documents.

#include <string>

namespace NORXZPK20 {

// Escapes & < > " and replaces what XML 1.0 does not allow in a document
// (control characters other than tab and line ends, bytes that are not
// UTF-8) with '?', so that text read from the machine never breaks the file.
std::string EscapeMarkup(const std::string& text);

}  // namespace NORXZPK20
