#include "platform/zpkcimdata/cimxml_text.h"

#include "platform/zpkcimdata/markup_text.h"

namespace NORXZPK20 {

std::string CIMXMLDocument(const TCollectedData& data) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">\n"
      "<DECLARATION>\n"
      "<DECLGROUP>\n";
  for (const auto& instance : data) {
    xml += "<VALUE.OBJECT>\n<INSTANCE CLASSNAME=\"" + EscapeMarkup(instance.className) + "\">\n";
    for (const auto& property : instance.properties) {
      xml += "<PROPERTY NAME=\"" + EscapeMarkup(property.name) + "\" TYPE=\"" +
             EscapeMarkup(property.type) + "\"><VALUE>" + EscapeMarkup(property.value) +
             "</VALUE></PROPERTY>\n";
    }
    xml += "</INSTANCE>\n</VALUE.OBJECT>\n";
  }
  xml += "</DECLGROUP>\n</DECLARATION>\n</CIM>\n";
  return xml;
}

}  // namespace NORXZPK20
