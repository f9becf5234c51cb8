#pragma once
// A small SSH server for tests, over libssh: listens on 127.0.0.1 on a free
// port with a throw-away host key made at start, checks password (and, when
// enabled, keyboard-interactive) logins, and runs each exec request through
// a handler. Each connection is served on a thread of its own until the client
// closes it; stop() (or the destructor) waits for them.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

namespace sshsession {

// What an exec handler writes back and how the command ends.
class SshCommandOutput {
 public:
  virtual ~SshCommandOutput() = default;
  virtual void out(const std::string& text) = 0;
  virtual void err(const std::string& text) = 0;
  // False once the client has closed the channel (or a write failed):
  // handlers that write without end stop then.
  virtual bool open() { return true; }
};

struct SshExecRequest {
  std::string user;     // the login
  std::string command;  // the exec request's text
  std::string input;    // all of the standard input, read up to its end
};

// Returns the exit status; a negative result closes the channel without one.
using SshExecHandler = std::function<int(const SshExecRequest&, SshCommandOutput&)>;
// True when (user, password) may log in.
using SshPasswordCheck = std::function<bool(const std::string& user, const std::string& password)>;

struct SshTestServerOptions {
  int port = 0;                        // 0: a free port
  bool keyboardInteractive = false;    // offer keyboard-interactive instead of password
  size_t maxInputBytes = 64u << 20;    // a longer input closes the channel
};

class SshTestServer {
 public:
  SshTestServer(SshPasswordCheck check, SshExecHandler handler, SshTestServerOptions options = {});
  ~SshTestServer();
  SshTestServer(const SshTestServer&) = delete;
  SshTestServer& operator=(const SshTestServer&) = delete;

  // Binds and starts serving; false (and error()) when it cannot listen.
  bool start();
  void stop();

  int port() const { return port_; }
  // The known-hosts line of this server's key: "[127.0.0.1]:<port> <type> <base64>".
  std::string knownHostsLine() const;
  // The same line for a fresh key of the same type: a "changed" host key.
  std::string otherKnownHostsLine() const;
  const std::string& error() const { return error_; }

 private:
  void serve();
  void handleConnection(void* session);

  SshPasswordCheck check_;
  SshExecHandler handler_;
  SshTestServerOptions options_;
  void* bind_ = nullptr;
  std::string hostKeyLine_;
  int port_ = 0;
  std::string error_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex connectionsMutex_;
  std::vector<std::thread> connections_;  // one per connection, joined by stop()
};

}  // namespace sshsession
