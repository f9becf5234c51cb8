/*
 * Builds a throwaway HbaCmd setup for tests: the constructor makes a temporary directory, writes a
 * registry file naming it as HBAnywareDir and points the registry setting at that file, and the
 * destructor unsets the settings and deletes the directory. WriteTool or WriteTwoPortTool must run
 * before the code under test looks for HbaCmd.exe; the script appends its arguments to "calls",
 * which Calls reads back. The static output builders feed both the script and the tests' expected
 * values.
 */
#include "elxprov/fake_hbacmd.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/registry/registry.h"

namespace elxprov::testing {

namespace fs = std::filesystem;

TFakeHbaCmd::TFakeHbaCmd() {
  // mkdtemp replaces the XXXXXX in this buffer in place; dir_ gets a trailing "/" so later paths
  // are plain concatenations.
  std::string dir = fs::temp_directory_path() / "elxprov_XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = dir + "/";
  WriteRegistry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Emulex\\HBAnyware]\nHBAnywareDir=" + dir_ + "\n");
  setenv(registry::kRegistryFileSetting, (dir_ + "registry").c_str(), 1);
}

TFakeHbaCmd::~TFakeHbaCmd() {
  unsetenv(registry::kRegistryFileSetting);
  // Also clears the time limit that the hanging-tool test sets, so it cannot leak into later
  // tests.
  unsetenv("QLPKI_HBACMD_TIME_LIMIT");
  std::error_code ignored;
  // Errors are swallowed so the destructor never throws.
  fs::remove_all(dir_, ignored);
}

void TFakeHbaCmd::WriteRegistry(const std::string& text) {
  // The temporary stream is flushed and closed at the end of the statement.
  std::ofstream(dir_ + "registry", std::ios::binary) << text;
}

// A non-empty subdir must end with "/", since the path is dir_ + subdir + "HbaCmd.exe".
void TFakeHbaCmd::WriteTool(const std::string& body, const std::string& subdir) {
  if (!subdir.empty()) fs::create_directories(dir_ + subdir);
  const std::string path = dir_ + subdir + "HbaCmd.exe";
  // The temporary stream closes the file here, before chmod and before anything runs the script.
  std::ofstream(path, std::ios::binary)
      << "#!/bin/sh\necho \"$*\" >> '" << dir_ << "calls'\n" << body;
  chmod(path.c_str(), 0755);
}

std::string TFakeHbaCmd::ListOutput() {
  return std::string("Manageable HBA List\n\n") +
         "Port WWN   : " + kPort1 + "\n"
         "Node WWN   : 20:00:00:00:c9:3c:f7:c1\n"
         "Fabric Name: 10:00:00:05:1e:35:2a:c0\n"
         "Flags      : 8000e300\n\n"
         "Port WWN   : " + kPort2 + "\n"
         "Node WWN   : 20:00:00:00:c9:3c:f7:c2\n"
         "Fabric Name: 10:00:00:05:1e:35:2a:c0\n"
         "Flags      : 8000e300\n";
}

// Any port other than 1 gets port 2's text.
std::string TFakeHbaCmd::AttribOutput(int port) {
  if (port == 1) {
    return std::string("HBA Attributes for ") + kPort1 + "\n\n"
           "Host Name      : srv01\n"
           "Manufacturer   : Emulex Corporation\n"
           "Serial Number  : VM61080357\n"
           "Model          : LP11002-M4\n"
           "Node WWN       : 20:00:00:00:c9:3c:f7:c1\n"
           "FW Version     : 2.72A2 (B3F2.72A2)\n"
           "Boot BIOS      : Enabled 1.71a0\n"
           "HBA Type       : LP11002-M4\n";
  }
  // The second port reports its boot code instead of a boot BIOS.
  return std::string("HBA Attributes for ") + kPort2 + "\n\n"
         "Host Name      : srv01\n"
         "Manufacturer   : Emulex Corporation\n"
         "Serial Number  : BT94510422\n"
         "Model          : LPe12002-M8\n"
         "Node WWN       : 20:00:00:00:c9:3c:f7:c2\n"
         "FW Version     : 2.00A4\n"
         "Boot Code      : Universal Boot 3.10a3\n"
         "HBA Type       : LPe12002-M8\n";
}

std::string TFakeHbaCmd::PortOutput(const std::string& command, const std::string& wwn) {
  return command + " output for " + wwn + "\n";
}

namespace {

// A shell here-document that prints `text` literally.
std::string Print(const std::string& text) { return "cat <<'END_OF_OUTPUT'\n" + text + "END_OF_OUTPUT\n"; }

}  // namespace

void TFakeHbaCmd::WriteTwoPortTool(const std::string& failing) {
  std::ostringstream body;
  // The check runs before the case, so the failing command prints its line and exits 3 instead of
  // its normal output.
  if (!failing.empty()) body << "[ \"$1\" = " << failing << " ] && { echo \"$1 half output\"; exit 3; }\n";
  // "$1 $2" for ListHBAs has an empty second word, hence the pattern's trailing space; any command
  // not matched exits 1.
  body << "case \"$1 $2\" in\n"
       << "'ListHBAs ') " << Print(ListOutput()) << ";;\n"
       << "'HBAAttrib " << kPort1 << "') " << Print(AttribOutput(1)) << ";;\n"
       << "'HBAAttrib " << kPort2 << "') " << Print(AttribOutput(2)) << ";;\n"
       << "PortAttrib*|PortStat*|TargetMapping*) echo \"$1 output for $2\" ;;\n"
       << "*) echo \"unknown command $1\"; exit 1 ;;\n"
       << "esac\n";
  WriteTool(body.str());
}

std::string TFakeHbaCmd::Calls() const {
  // Before the tool has been called there is no "calls" file, and the result is "".
  std::ifstream in(dir_ + "calls", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace elxprov::testing
