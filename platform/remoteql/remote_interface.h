#pragma once
// Running the installer on another system: connect and log in, learn the
// remote machine's facts, copy files into a remote working directory and run
// one command there, passing its output back line by line.
//
// The process holds one instance at a time (getInstance .. RemoveInstance).
// By default it is the SSH implementation; tests install a factory of their
// own. Every call is synchronous and made on one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ReHKB {

// Results of the calls. The installer maps them to its return codes.
enum ERQLError {
  kRQLSuccess = 0,
  kRQLConnectFailed = 1,     // no connection, or the host key is unknown or changed
  kRQLSystemInfoFailed = 2,  // the remote facts could not be read
  kRQLNoUpdate = 3,          // nothing applies to the remote system
  kRQLCopyOpenFailed = 4,    // a local file or the remote directory could not be used
  kRQLCopyWriteFailed = 5,   // writing a remote file failed
  kRQLCopyVerifyFailed = 6,  // a copied file has not the size of the local one
  kRQLAuthFailed = 7,        // the user name or the password was refused
  kRQLInvalidCommand = 8,    // the command cannot be sent
  kRQLFailed = 9,            // anything else, also a command without exit status
};

// Where the library's and the remote program's lines go.
class RemoteOutput {
 public:
  virtual ~RemoteOutput() = default;
  virtual void outputLine(const std::string& line) = 0;
  virtual void errorLine(const std::string& line) = 0;
};

class RemoteInterface {
 public:
  // Makes an instance writing its own log lines to `log`.
  using Factory = std::function<std::unique_ptr<RemoteInterface>(RemoteOutput* log)>;

  virtual ~RemoteInterface() = default;

  // The process's instance, made on the first call; `log` must outlive it.
  static RemoteInterface* getInstance(RemoteOutput* log);
  static void RemoveInstance();
  // Replaces the factory of later getInstance calls; an empty one restores
  // the SSH implementation.
  static void setFactory(Factory factory);

  // Connects to `address` (as ssh_address.h reads it, port 22) as `user`.
  // `dir` is the remote working directory: absolute, relative to the
  // login's home, or empty for "qlpki_remote" in the home. It is made
  // (mode 0700) when missing and refused when it is not the login's own or
  // others may write it.
  virtual ERQLError initialize(const std::string& address, const std::string& user,
                               const std::string& password, const std::string& dir) = 0;
  // The remote working directory in use after initialize, ending with "/".
  virtual std::string remoteDirectory() const = 0;
  // Machine type (the DMI product's type-model text, e.g. "7979AC1"), OS id
  // and architecture id (1 x86, 2 x86_64; 0 unknown) of the remote system.
  virtual ERQLError getSystemInfo(std::string& machineType, std::uint16_t& os, std::uint16_t& arch) = 0;
  // Copies each local file into the remote directory under its own name
  // (mode 0755; the size is checked afterwards).
  virtual ERQLError copyFilesToRemote(std::vector<std::string>& files, bool overwrite) = 0;
  // Runs `command` through the remote login shell in the remote directory,
  // with its standard input closed; its output lines go to `output` and its
  // exit status to `exitCode`.
  virtual ERQLError execute(RemoteOutput* output, const std::string& command, int& exitCode) = 0;
};

// `args` as one command line for a POSIX shell: every argument in single
// quotes, so the shell runs nothing of their text.
std::string quoteForRemoteShell(const std::vector<std::string>& args);

}  // namespace ReHKB
