#pragma once
// What a remote run needs to know of the remote system's platform, and the
// command line it runs there.

#include <cstdint>
#include <string>
#include <vector>

// "windows", "rhel3" ... "vmware4", "unknown" (the words gkptool and the log use).
std::string remoteOsName(std::uint16_t osId);
// "x86", "x86_64", "unknown".
std::string remoteArchName(std::uint16_t arch);
// The architecture word gkptool's -a accepts: "x86", "x64"; "" for any other.
std::string gkptoolArchName(std::uint16_t arch);
// The installer build for the remote system ("qlpki400.rhel5" ...); "" when none.
std::string getRemoteInstallerName(std::uint16_t osId, std::uint16_t arch);
// The environment settings in front of the remote command; "" when none.
std::string getRemoteEnvironmentPrefix(std::uint16_t osId);

// The remote command line in two forms: `text`, every element in double
// quotes as the installer has always shown and logged it, and `wire`, what
// is sent to the remote shell: the environment prefix, then every element
// in single quotes, so no value can make the shell run anything.
struct RemoteCommandLine {
  std::string prefix;
  std::vector<std::string> args;
  std::string text;
  std::string wire;
};

// The command for the installer build `installer` in `remoteDir` from the
// run's command words and options: the remote options, the local directory
// options and -u/--unattended are left out, "--unattended" and
// "--local=<remoteDir>" are added, and --remote-semdestroy becomes
// "--semdestroybeforerun" at the end.
RemoteCommandLine buildRemoteCommandLine(const std::string& prefix, const std::string& remoteDir,
                                         const std::string& installer,
                                         const std::vector<std::string>& commands,
                                         const std::vector<std::string>& options);
