#pragma once
// Escaping for the text of the result files' XML elements.

#include <string>
#include <string_view>

namespace NORXZPK20 {

// `text` with & < > " as entities; every other byte is kept as it is.
std::string EscapeXmlText(std::string_view text);
// Appends EscapeXmlText(text) to `out`.
void AppendEscapedXmlText(std::string& out, std::string_view text);

}  // namespace NORXZPK20
