#pragma once
// Test helpers of gkptool: package XMLs in the CIM-XML layout of the
// maker's files (one marker per line), and package sets in a directory.

#include <string>
#include <tuple>
#include <vector>

#include "framework/testing/temp_dir.h"

namespace gkptool::testing {

// (machine type, OS code, architecture code)
using Platform = std::tuple<std::string, int, int>;

inline std::string packageXml(const std::string& id, const std::string& version,
                              const std::vector<Platform>& platforms) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">\n"
      "<DECLARATION>\n<DECLGROUP>\n<VALUE.OBJECT>\n"
      "<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">\n"
      "<PROPERTY NAME=\"SoftwareElementID\" TYPE=\"string\">\n"
      "<VALUE>" + id + "</VALUE>\n"
      "</PROPERTY>\n"
      "<PROPERTY NAME=\"category\" TYPE=\"string\">\n"
      "<VALUE>GKP</VALUE>\n"
      "</PROPERTY>\n"
      "<PROPERTY NAME=\"Version\" TYPE=\"string\">\n"
      "<VALUE>Version " + version + "</VALUE>\n"
      "</PROPERTY>\n";
  xml += "<PROPERTY.ARRAY NAME=\"orderedMachineTypeList\" TYPE=\"string\">\n<VALUE.ARRAY>\n";
  for (const auto& p : platforms) xml += "<VALUE>" + std::get<0>(p) + "</VALUE>\n";
  xml += "</VALUE.ARRAY>\n</PROPERTY.ARRAY>\n";
  xml += "<PROPERTY.ARRAY NAME=\"orderedOSList\" TYPE=\"uint16\">\n<VALUE.ARRAY>\n";
  for (const auto& p : platforms) xml += "<VALUE>" + std::to_string(std::get<1>(p)) + "</VALUE>\n";
  xml += "</VALUE.ARRAY>\n</PROPERTY.ARRAY>\n";
  xml += "<PROPERTY.ARRAY NAME=\"orderedOSArchitectureList\" TYPE=\"uint16\">\n<VALUE.ARRAY>\n";
  for (const auto& p : platforms) xml += "<VALUE>" + std::to_string(std::get<2>(p)) + "</VALUE>\n";
  xml += "</VALUE.ARRAY>\n</PROPERTY.ARRAY>\n";
  xml += "</INSTANCE>\n</VALUE.OBJECT>\n</DECLGROUP>\n</DECLARATION>\n</CIM>\n";
  return xml;
}

}  // namespace gkptool::testing

#include "platform/miniunz/testing/zip_writer.h"
#include "platform/zpkcore/os_specific.h"

namespace gkptool::testing {

// The four files of a package in `dir`: <name>.xml, .zip, .chg and .txt.
inline void writePackage(const std::string& dir, const std::string& name,
                         const std::string& version, const std::vector<Platform>& platforms,
                         const std::vector<miniunz::testing::ZipEntry>& zip = {
                             {"payload/setup.sh", "#!/bin/sh\necho setup\n", 0100755}}) {
  using NORXZPK20::TOSSpecific;
  TOSSpecific::CreateDirectories(dir);
  TOSSpecific::WriteFileAtomic(dir + "/" + name + ".xml", packageXml(name, version, platforms));
  miniunz::testing::writeZip(dir + "/" + name + ".zip", zip);
  TOSSpecific::WriteFileAtomic(dir + "/" + name + ".chg", "changes of " + name + "\n");
  TOSSpecific::WriteFileAtomic(dir + "/" + name + ".txt", "read me of " + name + "\n");
}

}  // namespace gkptool::testing
