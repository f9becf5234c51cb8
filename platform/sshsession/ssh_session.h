#pragma once
// One SSH client session over libssh: connect, check the server's host key
// strictly, log in with a password, run commands and get their exit status.
//
// Contract:
// - The host key must already be in the known-hosts file (an unknown, changed
//   or other-type key is refused; no key is ever added on first use).
//   With `knownHostsFile` set only that file is consulted; empty means the
//   user's ~/.ssh/known_hosts and the system's /etc/ssh/ssh_known_hosts.
// - Login tries "password", then "keyboard-interactive" (every prompt is
//   answered with the password). The password stays in this object: it is
//   never put in a command, the environment, a file or an error text.
// - exec runs one command on its own channel: `input` is written to the
//   command's standard input, which is then closed (an empty input closes it
//   at once); the output arrives through the callback as it comes. The
//   command must take its input while it writes, or write only after it has
//   read it all. Its exit status is the result; a command that ends without
//   an exit status (killed by a signal, or the connection dropped) is a
//   failure, never 0.
// - A command that runs longer than its time limit, or sends nothing for the
//   I/O time limit, is given up (kTimedOut) and ended on the host too: it is
//   sent SIGTERM and, when it has not ended two seconds later, SIGKILL, as
//   "signal" requests of its channel (a server that ignores them ends it at
//   the latest when the channel closes and its output has nowhere to go).
// - TCP_NODELAY is on; ~/.ssh/config is not read.
// - One session is used by one thread at a time.

#include <functional>
#include <memory>
#include <string>

namespace sshsession {

enum class SshStatus {
  kOk = 0,
  kConnectFailed,     // no TCP connection or no SSH handshake
  kHostKeyUnknown,    // no key of the server in the known-hosts files
  kHostKeyChanged,    // a different key of the same type is known
  kHostKeyOther,      // only a key of another type is known
  kKnownHostsError,   // the known-hosts file could not be read
  kAuthDenied,        // the user name or the password was refused
  kChannelFailed,     // the command could not be started
  kNoExitStatus,      // the command ended without an exit status
  kTimedOut,          // no progress within the I/O time limit, or past the command's limit
  kNotConnected,      // exec before a successful login
};

// A short name of the status, for logs ("host key unknown", ...).
const char* sshStatusName(SshStatus status);

struct SshEndpoint {
  std::string host;
  int port = 22;
  std::string user;
  std::string knownHostsFile;      // empty: the user's and the system's files
  int connectTimeoutSeconds = 10;  // TCP connect and handshake
  int ioTimeoutSeconds = 300;      // longest wait for the peer during exec
  int commandTimeLimitSeconds = 3600;  // longest run of one exec; <= 0: none
};

// Called with each piece of output as it arrives; `isError` for stderr.
using SshOutputCallback = std::function<void(const std::string& data, bool isError)>;

class SshSession {
 public:
  SshSession();
  ~SshSession();
  SshSession(const SshSession&) = delete;
  SshSession& operator=(const SshSession&) = delete;

  // Connects, checks the host key and logs in. kOk when the session is ready.
  SshStatus open(const SshEndpoint& endpoint, const std::string& password);

  // Runs `command` with `input` on its standard input. On kOk `exitStatus`
  // holds the command's exit status (0..255).
  SshStatus exec(const std::string& command, const std::string& input,
                 const SshOutputCallback& output, int& exitStatus);

  // Disconnects; also done by the destructor.
  void close();

  // What went wrong last, for the log: holds no password and no input.
  const std::string& lastError() const { return lastError_; }

  // The libssh session, for layers that add their own channels (SFTP).
  // Null before open; owned by this object.
  void* nativeHandle() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string lastError_;
};

}  // namespace sshsession
