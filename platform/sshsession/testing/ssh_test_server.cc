#include "platform/sshsession/testing/ssh_test_server.h"

#include <arpa/inet.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <string>

// The server side uses libssh's message interface, which 0.10 marks as
// deprecated in favour of callbacks; it keeps this test server sequential
// and short.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace sshsession {

namespace {

std::string publicKeyLine(ssh_key key, int port) {
  char* base64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK) return {};
  std::string line = "[127.0.0.1]:" + std::to_string(port) + " " + ssh_key_type_to_char(ssh_key_type(key)) +
                     " " + base64;
  ssh_string_free_char(base64);
  return line;
}

// Sends a handler's output over the exec channel. Once any write fails, failed_ stays set, so
// later writes send nothing and open() returns false.
class ChannelOutput : public SshCommandOutput {
 public:
  explicit ChannelOutput(ssh_channel channel) : channel_(channel) {}
  void out(const std::string& text) override { write(text, false); }
  void err(const std::string& text) override { write(text, true); }
  bool open() override {
    if (failed_) return false;
    ssh_channel_poll_timeout(channel_, 0, 0);  // takes in a close of the client
    return !ssh_channel_is_closed(channel_);
  }

 private:
  // Sends text in parts of at most 32768 bytes and moves on by the count each call reports. For
  // example, 70000 bytes go out as 32768, 32768 and 4464 when each call takes its whole part. A
  // result of zero or less sets failed_ and drops the rest of the text.
  void write(const std::string& text, bool error) {
    size_t done = 0;
    while (done < text.size() && !failed_) {
      uint32_t part = static_cast<uint32_t>(std::min<size_t>(text.size() - done, 32768));
      int n = error ? ssh_channel_write_stderr(channel_, text.data() + done, part)
                    : ssh_channel_write(channel_, text.data() + done, part);
      if (n <= 0) failed_ = true;
      else done += static_cast<size_t>(n);
    }
  }
  ssh_channel channel_;
  bool failed_ = false;
};

}  // namespace

SshTestServer::SshTestServer(SshPasswordCheck check, SshExecHandler handler, SshTestServerOptions options)
    : check_(std::move(check)), handler_(std::move(handler)), options_(options) {
  // libssh is set up here, before start() uses any key or bind call.
  ssh_init();
}

SshTestServer::~SshTestServer() {
  // The threads are joined before the bind is freed, so none of them can still be using it.
  stop();
  if (bind_ != nullptr) ssh_bind_free(static_cast<ssh_bind>(bind_));
}

bool SshTestServer::start() {
  // A client that goes away must not end the test process.
  signal(SIGPIPE, SIG_IGN);
  ssh_key key = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) {
    error_ = "cannot make a host key";
    return false;
  }
  ssh_bind bind = ssh_bind_new();
  // Stored at once so the destructor frees the bind even when a later step fails.
  bind_ = bind;
  unsigned int port = static_cast<unsigned int>(options_.port);
  int noConfig = 0;
  // Zero turns off reading the system's server config, so only the options set here apply.
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_PROCESS_CONFIG, &noConfig);
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BINDADDR, "127.0.0.1");
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BINDPORT, &port);
  // Taken before the import: the bind owns and frees the key afterwards.
  hostKeyLine_ = publicKeyLine(key, 0);
  // If the import fails the key is still ours, so it is freed here.
  if (ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, key) != SSH_OK) {
    ssh_key_free(key);
    error_ = "cannot use the host key";
    return false;
  }
  if (ssh_bind_listen(bind) != SSH_OK) {
    error_ = std::string("cannot listen: ") + ssh_get_error(bind);
    return false;
  }
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // With options_.port 0 the system picks the port, and this is the only way to learn it.
  if (getsockname(ssh_bind_get_fd(bind), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    error_ = "cannot read the bound port";
    return false;
  }
  port_ = ntohs(address.sin_port);
  // The thread starts only after port_ is set, so port() is right as soon as start() returns true.
  thread_ = std::thread([this] { serve(); });
  return true;
}

std::string SshTestServer::knownHostsLine() const {
  // hostKeyLine_ was made for port 0: put the real port in.
  return "[127.0.0.1]:" + std::to_string(port_) + hostKeyLine_.substr(hostKeyLine_.find(' '));
}

std::string SshTestServer::otherKnownHostsLine() const {
  ssh_key key = nullptr;
  // The new key is never given to the server, so a client that trusts this line sees a host key
  // mismatch. An empty string is returned when the key cannot be made.
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) return {};
  std::string line = publicKeyLine(key, port_);
  ssh_key_free(key);
  return line;
}

void SshTestServer::stop() {
  // Set first so the accept loop and every connection's message loop stop. The accept thread is
  // joined before the connection list is walked, so no thread is added while they are being
  // joined.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(connectionsMutex_);
  for (std::thread& connection : connections_) connection.join();
  connections_.clear();
}

void SshTestServer::serve() {
  ssh_bind bind = static_cast<ssh_bind>(bind_);
  while (!stopping_) {
    pollfd fd{ssh_bind_get_fd(bind), POLLIN, 0};
    // The 100 ms timeout makes the loop check stopping_ again at least that often; timeouts and
    // poll errors just go round again.
    if (poll(&fd, 1, 100) <= 0) continue;
    ssh_session session = ssh_new();
    if (ssh_bind_accept(bind, session) != SSH_OK) {
      ssh_free(session);
      continue;
    }
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    // The thread owns the session and frees it after handleConnection() returns, on every path.
    connections_.emplace_back([this, session] {
      handleConnection(session);
      ssh_disconnect(session);
      ssh_free(session);
    });
  }
}

namespace {

// Waits for the login; the user name on success, "" when the client gives up.
bool authenticate(ssh_session session, const SshPasswordCheck& check, bool keyboardInteractive,
                  std::string& user) {
  // The only method offered when a login is refused: password, or keyboard-interactive when that
  // option is on.
  const int methods = keyboardInteractive ? SSH_AUTH_METHOD_INTERACTIVE : SSH_AUTH_METHOD_PASSWORD;
  // At most 20 messages are handled before the login counts as failed. Each interactive prompt and
  // its answer use up two of them.
  for (int attempts = 0; attempts < 20; ++attempts) {
    ssh_message message = ssh_message_get(session);
    if (message == nullptr) return false;
    bool done = false;
    if (ssh_message_type(message) == SSH_REQUEST_AUTH) {
      const int subtype = ssh_message_subtype(message);
      // A password request is accepted only in password mode; in interactive mode it falls through
      // to a refusal that offers only keyboard-interactive.
      if (subtype == SSH_AUTH_METHOD_PASSWORD && !keyboardInteractive) {
        const char* name = ssh_message_auth_user(message);
        const char* password = ssh_message_auth_password(message);
        if (name != nullptr && password != nullptr && check(name, password)) {
          user = name;
          ssh_message_auth_reply_success(message, 0);
          done = true;
        }
      } else if (subtype == SSH_AUTH_METHOD_INTERACTIVE && keyboardInteractive) {
        // The first interactive request records the user and sends one prompt that is not echoed.
        // The answer arrives as a later message of this loop.
        if (!ssh_message_auth_kbdint_is_response(message)) {
          const char* name = ssh_message_auth_user(message);
          user = name != nullptr ? name : "";
          const char* prompts[] = {"Password: "};
          char echo[] = {0};
          ssh_message_auth_interactive_request(message, "", "", 1, prompts, echo);
          ssh_message_free(message);
          continue;
        }
        const char* answer = ssh_userauth_kbdint_getanswer(session, 0);
        // The user comes from the earlier request, and exactly one answer is required.
        if (ssh_userauth_kbdint_getnanswers(session) == 1 && answer != nullptr && check(user, answer)) {
          ssh_message_auth_reply_success(message, 0);
          done = true;
        }
      }
      if (!done) {
        // Refused requests get a failure reply listing the method, so the client can try again.
        ssh_message_auth_set_methods(message, methods);
        ssh_message_reply_default(message);
      }
    } else {
      // Any request other than a login before the login succeeds gets libssh's default reply.
      ssh_message_reply_default(message);
    }
    ssh_message_free(message);
    if (done) return true;
  }
  return false;
}

}  // namespace

void SshTestServer::handleConnection(void* handle) {
  ssh_session session = static_cast<ssh_session>(handle);
  // If the key exchange fails, the thread still disconnects and frees the session.
  if (ssh_handle_key_exchange(session) != SSH_OK) return;
  std::string user;
  if (!authenticate(session, check_, options_.keyboardInteractive, user)) return;

  // Each session channel takes one exec request; the connection ends when
  // the client closes it.
  ssh_channel channel = nullptr;
  while (!stopping_) {
    ssh_message message = ssh_message_get(session);
    if (message == nullptr) break;
    const int type = ssh_message_type(message);
    const int subtype = ssh_message_subtype(message);
    // Only one session channel at a time; a second open request while one exists gets the default
    // reply.
    if (type == SSH_REQUEST_CHANNEL_OPEN && subtype == SSH_CHANNEL_SESSION && channel == nullptr) {
      channel = ssh_message_channel_request_open_reply_accept(message);
      ssh_message_free(message);
      continue;
    }
    if (type == SSH_REQUEST_CHANNEL && subtype == SSH_CHANNEL_REQUEST_EXEC && channel != nullptr) {
      SshExecRequest request;
      request.user = user;
      const char* command = ssh_message_channel_request_command(message);
      request.command = command != nullptr ? command : "";
      // Success is sent before the input is read, so the client starts sending its standard input.
      ssh_message_channel_request_reply_success(message);
      ssh_message_free(message);

      bool tooLong = false;
      char buffer[32768];
      for (;;) {
        // A blocking read until end of file or an error, so the handler sees the whole input at
        // once.
        int n = ssh_channel_read(channel, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.input.append(buffer, static_cast<size_t>(n));
        // Reading stops as soon as the total passes the limit (64 MiB by default); the rest is
        // left unread and the handler is not called.
        if (request.input.size() > options_.maxInputBytes) {
          tooLong = true;
          break;
        }
      }
      ChannelOutput output(channel);
      int status = tooLong ? -1 : handler_(request, output);
      // A negative status, including -1 for input that is too long, closes the channel with no
      // exit status.
      if (status >= 0) ssh_channel_request_send_exit_status(channel, status);
      ssh_channel_send_eof(channel);
      ssh_channel_close(channel);
      ssh_channel_free(channel);
      // Cleared so the client can open a new session channel on the same connection.
      channel = nullptr;
      continue;
    }
    // Other requests, such as a pty, a shell or an exec without a channel, get libssh's default
    // reply.
    ssh_message_reply_default(message);
    ssh_message_free(message);
  }
  // A channel that was opened but never got an exec is freed here.
  if (channel != nullptr) ssh_channel_free(channel);
}

}  // namespace sshsession
