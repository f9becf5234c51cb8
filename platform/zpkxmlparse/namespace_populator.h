#pragma once
// Fills a namespace from a CIM-XML file, plain or gzip-compressed alike.

#include <memory>
#include <string>

#include "platform/zpkcore/cim_fwd.h"

namespace NORXZPK20 {

class TNamespacePopulator {
 public:
  // Parameter: a boolean TRUE reads the file in QL402 mode (cim_xml_parser.h).
  static constexpr const char* kQL402ModeParam = "QL402Mode";

  // Status 26 when the file does not exist, 11 when it cannot be read
  // (also a damaged gzip stream); parse errors as TCIMXMLParser, with the
  // path in front of the line.
  static void PopulateFromXMLFile(const std::shared_ptr<ICIMNamespace>& nameSpace,
                                  const std::string& path, const TCIMParams& params = {});
};

}  // namespace NORXZPK20
