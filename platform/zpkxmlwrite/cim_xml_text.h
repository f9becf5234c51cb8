#pragma once
// Escaping of text for CIM-XML.

#include <string>
#include <string_view>

namespace NORXZPK20 {

class TCIMXMLText {
 public:
  // Appends `text` escaped for element content or (with `attribute`) for
  // a double-quoted attribute, where tabs and line ends are escaped too.
  static void AppendEscaped(std::string& out, std::string_view text, bool attribute);
};

}  // namespace NORXZPK20
