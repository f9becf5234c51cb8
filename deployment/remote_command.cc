/*
 * Maps the numeric OS and architecture ids a remote system reports to the names used in the log
 * and by gkptool, to the installer build to copy, and to the environment prefix. It also builds
 * the remote command line. buildRemoteCommandLine assembles one argument list and renders it
 * twice: a double-quoted text form and a wire form made by ReHKB::quoteForRemoteShell.
 */
#include "deployment/remote_command.h"

#include "platform/remoteql/remote_interface.h"

std::string remoteOsName(std::uint16_t osId) {
  if (osId >= 101 && osId <= 109) return "windows";
  switch (osId) {
    case 201: return "rhel3";
    case 202: return "rhel4";
    case 203: return "rhel5";
    case 204: return "sles8";
    case 205: return "sles9";
    case 206: return "sles10";
    case 207: return "sles11";
    case 301:
    case 302:
    case 303: return "vmware";
    case 304: return "vmware4";
    default: return "unknown";
  }
}

std::string remoteArchName(std::uint16_t arch) {
  return arch == 1 ? "x86" : arch == 2 ? "x86_64" : "unknown";
}

std::string gkptoolArchName(std::uint16_t arch) { return arch == 1 ? "x86" : arch == 2 ? "x64" : ""; }

std::string getRemoteInstallerName(std::uint16_t osId, std::uint16_t arch) {
  // Windows ids are checked before the architecture, so any arch gets the .exe; the range also
  // runs to 110, one past the ids that remoteOsName and getRemoteEnvironmentPrefix treat as
  // Windows.
  if (osId >= 101 && osId <= 110) return "qlpki400.exe";
  if (arch != 1 && arch != 2) return "";
  // VMware ids 301 to 303 share the rhel3 build and 304 the rhel5 build; an arch other than 1 or 2
  // has already returned "", so (203, 0) gives no installer.
  switch (osId) {
    case 201:
    case 301:
    case 302:
    case 303: return "qlpki400.rhel3";
    case 202: return "qlpki400.rhel4";
    case 203:
    case 304: return "qlpki400.rhel5";
    case 204: return "qlpki400.sles8";
    case 205: return "qlpki400.sles9";
    case 206: return "qlpki400.sles10";
    case 207: return "qlpki400.sles11";
    default: return "";
  }
}

std::string getRemoteEnvironmentPrefix(std::uint16_t osId) {
  if (osId >= 101 && osId <= 109) return "set ZPK_LOGLEVEL=4 & set QLPKI_CLEAN_INVFILE=1 & ";
  if ((osId >= 201 && osId <= 207) || (osId >= 301 && osId <= 304)) {
    return "export ZPK_LOGLEVEL=4; export QLPKI_CLEAN_INVFILE=1; ";
  }
  return "";
}

namespace {

// The option's name: the part before the first "=", or before a blank
// that separates its value, or all of it.
std::string optionName(const std::string& option) {
  return option.substr(0, option.find_first_of("= "));
}

// Remote options and -u are matched by exact name, and local ones by substring anywhere, so both
// "-l /srv/packs" and "--local=/srv/other" go. --remote-semdestroy is dropped here too and
// reported back through semdestroy.
bool isLeftOut(const std::string& option, bool& semdestroy) {
  const std::string name = optionName(option);
  for (const char* remote : {"--remote", "--remote-user", "--remote-password", "--remote-password-secure", "--remote-dir"}) {
    if (name == remote) return true;
  }
  if (option.find("-l ") != std::string::npos || option.find("--local") != std::string::npos) return true;
  if (name == "-u" || name == "--unattended") return true;
  if (name == "--remote-semdestroy") {
    semdestroy = true;
    return true;
  }
  return false;
}

}  // namespace

RemoteCommandLine buildRemoteCommandLine(const std::string& prefix, const std::string& remoteDir,
                                         const std::string& installer,
                                         const std::vector<std::string>& commands,
                                         const std::vector<std::string>& options) {
  RemoteCommandLine line;
  line.prefix = prefix;
  line.args.push_back(remoteDir + installer);
  for (const std::string& word : commands) line.args.push_back(word);
  bool semdestroy = false;
  for (const std::string& option : options) {
    if (!isLeftOut(option, semdestroy)) line.args.push_back(option);
  }
  // These are added after every kept option, so the remote run is unattended and uses remoteDir as
  // its local directory whatever the options said.
  line.args.push_back("--unattended");
  line.args.push_back("--local=" + remoteDir);
  if (semdestroy) line.args.push_back("--semdestroybeforerun");

  line.text = prefix;
  for (size_t i = 0; i < line.args.size(); ++i) {
    const std::string& arg = line.args[i];
    // localArg marks the --local element: the last one, or the next to last when
    // --semdestroybeforerun follows. With six args and no semdestroy, i = 5 is that element and
    // gets no trailing blank. With semdestroy, the final element is written with a leading blank
    // instead.
    const bool localArg = i + 1 == line.args.size() - (semdestroy ? 1 : 0);
    if (semdestroy && i + 1 == line.args.size()) {
      line.text += " \"" + arg + "\"";
    } else if (localArg) {
      // A backslash before the closing quote is doubled, so that the quote
      // still closes the argument for a Windows command line.
      line.text += "\"" + arg + (!arg.empty() && arg.back() == '\\' ? "\\\"" : "\"");
    } else {
      line.text += "\"" + arg + "\" ";
    }
  }
  line.wire = prefix + ReHKB::quoteForRemoteShell(line.args);
  return line;
}
