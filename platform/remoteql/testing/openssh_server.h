#pragma once
// The system's OpenSSH server for tests: started on 127.0.0.1 on a free port
// with a throw-away host key and a configuration of its own (password login
// only, the internal SFTP subsystem, one allowed user), for a throw-away
// system user with a random password and a home in a temporary directory.
// The user, the server and the directory are removed again by the
// destructor. Needs root; `available()` is false (with `error()`) otherwise.

#include <string>
#include <sys/types.h>

#include "platform/testing/background_process.h"

namespace ReHKB::testing {

class OpenSshServer {
 public:
  OpenSshServer();
  ~OpenSshServer();
  OpenSshServer(const OpenSshServer&) = delete;
  OpenSshServer& operator=(const OpenSshServer&) = delete;

  bool available() const { return sshd_.running(); }
  const std::string& error() const { return error_; }

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  const std::string& home() const { return home_; }
  // A known-hosts file that holds this server's key.
  const std::string& knownHostsFile() const { return knownHosts_; }
  // A known-hosts file with another key for the same address.
  const std::string& changedKnownHostsFile() const { return changedKnownHosts_; }
  // A known-hosts file without any key of this server.
  const std::string& emptyKnownHostsFile() const { return emptyKnownHosts_; }
  uid_t uid() const { return uid_; }

  // Writes a file into the user's home, owned by the user.
  void writeHomeFile(const std::string& name, const std::string& content, mode_t mode = 0644) const;

 private:
  bool start();
  std::string dir_;
  std::string home_;
  std::string user_;
  std::string password_;
  std::string knownHosts_, changedKnownHosts_, emptyKnownHosts_;
  std::string error_;
  int port_ = 0;
  BackgroundProcess sshd_;
  uid_t uid_ = 0;
  bool userMade_ = false;
};

}  // namespace ReHKB::testing
