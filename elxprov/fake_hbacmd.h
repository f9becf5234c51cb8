#pragma once
// Test fixture: a temporary directory with a registry file naming it as the
// HbaCmd directory (QLPKI_REGISTRY_FILE points at it), and a fake
// HbaCmd.exe shell script written into it on request. The default script
// serves two adapter ports and records each call's arguments in "calls".

#include <string>

namespace elxprov::testing {

class TFakeHbaCmd {
 public:
  static constexpr const char* kPort1 = "10:00:00:00:c9:3c:f7:c1";
  static constexpr const char* kPort2 = "10:00:00:00:c9:3c:f7:c2";

  TFakeHbaCmd();   // registry written, no tool yet
  ~TFakeHbaCmd();  // settings restored, directory removed
  TFakeHbaCmd(const TFakeHbaCmd&) = delete;
  TFakeHbaCmd& operator=(const TFakeHbaCmd&) = delete;

  const std::string& Dir() const { return dir_; }  // ends with "/"
  // Writes <dir>/<subdir>HbaCmd.exe: "#!/bin/sh", the call record, `body`.
  void WriteTool(const std::string& body, const std::string& subdir = "");
  // The two-port tool; the command word `failing`, when given, prints a
  // line and ends with exit status 3.
  void WriteTwoPortTool(const std::string& failing = "");
  void WriteRegistry(const std::string& text);
  // The calls so far, one line of arguments each.
  std::string Calls() const;

  // What the two-port tool prints.
  static std::string ListOutput();
  static std::string AttribOutput(int port);  // port 1 or 2
  static std::string PortOutput(const std::string& command, const std::string& wwn);

 private:
  std::string dir_;
};

}  // namespace elxprov::testing
