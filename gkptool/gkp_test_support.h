/*
 * Builds package fixtures and runs the built tool for gkptool tests. packageXml writes a CIM-XML
 * package with one marker or value per line: the id, category and version properties, followed by
 * three parallel arrays built from the platform tuples. writePackage places that XML beside a zip,
 * a chg and a txt file of the same name. runGkptool starts the gkptool binary of a program copy
 * and collects its exit code and merged output, and runLogs gathers the run log files the tool
 * wrote.
 */
#pragma once
// Test helpers of gkptool: package XMLs in the CIM-XML layout of the
// maker's files (one marker per line), and package sets in a directory.

#include <string>
#include <tuple>
#include <vector>

#include "platform/testing/program_copy.h"
#include "platform/testing/temp_dir.h"

namespace gkptool::testing {

// (machine type, OS code, architecture code)
using Platform = std::tuple<std::string, int, int>;

// The nth value of each of the three arrays comes from the nth tuple. An empty vector gives three
// empty arrays.
inline std::string packageXml(const std::string& id, const std::string& version,
                              const std::vector<Platform>& platforms) {
  // The GKP tests edit the class name, the category "GKP" and the "Version " prefix of this text
  // to make files invalid or malformed.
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
  // An OS code such as 203 becomes the line "<VALUE>203</VALUE>".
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
#include "platform/zpkos/os_specific.h"

namespace gkptool::testing {

// The four files of a package in `dir`: <name>.xml, .zip, .chg and .txt.
inline void writePackage(const std::string& dir, const std::string& name,
                         const std::string& version, const std::vector<Platform>& platforms,
                         const std::vector<miniunz::testing::ZipEntry>& zip = {
                             {"payload/setup.sh", "#!/bin/sh\necho setup\n", 0100755}}) {
  using NORXZPK20::TOSSpecific;
  // The directory is created first, so the writes also succeed in a fresh path.
  TOSSpecific::CreateDirectories(dir);
  TOSSpecific::WriteFileAtomic(dir + "/" + name + ".xml", packageXml(name, version, platforms));
  // By default the zip holds one shell script with mode 0100755, a regular executable file.
  miniunz::testing::writeZip(dir + "/" + name + ".zip", zip);
  TOSSpecific::WriteFileAtomic(dir + "/" + name + ".chg", "changes of " + name + "\n");
  TOSSpecific::WriteFileAtomic(dir + "/" + name + ".txt", "read me of " + name + "\n");
}

}  // namespace gkptool::testing

namespace gkptool::testing {

struct ToolRun {
  // runGkptool leaves -1 when the process did not exit normally.
  int exitCode = -1;
  std::string output;  // standard output and error
};

// Runs the gkptool of the program copy `copy` in `workDir` with the
// environment additions.
inline ToolRun runGkptool(const ProgramCopy& copy, const std::vector<std::string>& args,
                          const std::string& workDir,
                          const std::vector<std::pair<std::string, std::string>>& environment) {
  using NORXZPK20::TOSSpecific;
  NORXZPK20::TProcessRequest request;
  request.program = copy.programDir() + "/gkptool";
  request.args = args;
  request.workingDir = workDir;
  request.environment = environment;
  // A run that hangs is stopped after 300 seconds and comes back with an outcome other than
  // kExited.
  request.timeLimitSeconds = 300;
  NORXZPK20::TProcessResult result = TOSSpecific::RunProcess(request);
  // In that case the exit code is -1 and the process error is placed in front of the output, so a
  // failing test shows the cause.
  if (result.outcome != NORXZPK20::TProcessResult::Outcome::kExited)
    return {-1, "not run to its end: " + result.error + "\n" + result.output};
  return {result.exitCode, result.output};
}

// The text of every run log in `dir`.
inline std::string runLogs(const std::string& dir) {
  using NORXZPK20::TOSSpecific;
  std::string text;
  // A missing directory gives empty text rather than an error.
  if (!TOSSpecific::DirExists(dir)) return text;
  for (const std::string& name : TOSSpecific::ListDir(dir))
    if (name.rfind("GKPTool_log_", 0) == 0) text += ReadFile(dir + "/" + name);
  return text;
}

}  // namespace gkptool::testing
