/*
 * Wraps libssh to open one password-authenticated session and run commands on it. open() drops any
 * earlier session, sets the options, connects, checks the host key and logs in. Only after all of
 * these does Impl::ready become true, and exec() requires it. exec() uses a fresh channel per
 * command: it writes all input, sends EOF, then polls stdout and stderr until both end. Along the
 * way it enforces an overall time limit and an inactivity limit, and a command given up is sent
 * TERM and then KILL through its channel. Failures leave a message in lastError_ built from
 * libssh's error text.
 */
#include "platform/sshsession/ssh_session.h"

#include <libssh/libssh.h>

#include <chrono>
#include <cstring>

#include "platform/text/peer_lines.h"

namespace sshsession {

namespace {

// libssh's error text quotes what the peer sent (its banner, for one), and it
// goes to logs and the console: no control character of it passes.
std::string libsshError(ssh_session session) {
  return NORXZPK20::ReplaceControlCharacters(ssh_get_error(session));
}

// Sizes both the read buffers and each write piece; every buffer of this size lives on the stack.
constexpr size_t kReadChunk = 32 * 1024;
// Bounds each stdout wait, so idle loops check their time limits about every 200 ms.
constexpr int kPollStepMs = 200;

// libssh must be initialised once per process before its first use.
void initLibssh() {
  // A function-local static is initialised once even when sessions are made on several threads.
  static const int once = ssh_init();
  (void)once;
}

}  // namespace

const char* sshStatusName(SshStatus status) {
  switch (status) {
    case SshStatus::kOk: return "ok";
    case SshStatus::kConnectFailed: return "connection failed";
    case SshStatus::kHostKeyUnknown: return "host key unknown";
    case SshStatus::kHostKeyChanged: return "host key changed";
    case SshStatus::kHostKeyOther: return "host key of another type";
    case SshStatus::kKnownHostsError: return "known-hosts file unusable";
    case SshStatus::kAuthDenied: return "login refused";
    case SshStatus::kChannelFailed: return "command could not be started";
    case SshStatus::kNoExitStatus: return "no exit status";
    case SshStatus::kTimedOut: return "timed out";
    case SshStatus::kNotConnected: return "not connected";
  }
  // Reached only by values outside the enum.
  return "unknown";
}

// Time limits are copied here by open() for exec(); ready stays false until a login succeeds.
struct SshSession::Impl {
  ssh_session session = nullptr;
  bool ready = false;
  int ioTimeoutSeconds = 300;
  int commandTimeLimitSeconds = 3600;

  ~Impl() { reset(); }
  // Safe to call repeatedly: a null session is skipped, and the session is disconnected before it
  // is freed.
  void reset() {
    if (session != nullptr) {
      ssh_disconnect(session);
      ssh_free(session);
      session = nullptr;
    }
    ready = false;
  }
};

SshSession::SshSession() : impl_(std::make_unique<Impl>()) { initLibssh(); }

SshSession::~SshSession() = default;

void SshSession::close() { impl_->reset(); }

// Null after close() and after any failed open(), because every failure path resets.
void* SshSession::nativeHandle() const { return impl_->session; }

namespace {

SshStatus checkHostKey(ssh_session session, std::string& error) {
  switch (ssh_session_is_known_server(session)) {
    // SSH_KNOWN_HOSTS_NOT_FOUND means the known-hosts file is missing; that counts as an unknown
    // key, not as an unusable file.
    case SSH_KNOWN_HOSTS_OK:
      return SshStatus::kOk;
    case SSH_KNOWN_HOSTS_CHANGED:
      error = "the server's host key differs from the known one";
      return SshStatus::kHostKeyChanged;
    case SSH_KNOWN_HOSTS_OTHER:
      error = "only a host key of another type is known for the server";
      return SshStatus::kHostKeyOther;
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
      error = "the server's host key is not in the known-hosts file";
      return SshStatus::kHostKeyUnknown;
    case SSH_KNOWN_HOSTS_ERROR:
    default:
      error = std::string("the known-hosts file cannot be used: ") + libsshError(session);
      return SshStatus::kKnownHostsError;
  }
}

// Answers every prompt of every round with the password.
bool keyboardInteractive(ssh_session session, const std::string& password) {
  // The first call with no answers starts the exchange; SSH_AUTH_INFO means the server sent a
  // round of prompts.
  int rc = ssh_userauth_kbdint(session, nullptr, nullptr);
  // At most 8 rounds are answered; a server still asking after that leaves rc at SSH_AUTH_INFO,
  // and the login fails.
  for (int rounds = 0; rc == SSH_AUTH_INFO && rounds < 8; ++rounds) {
    int prompts = ssh_userauth_kbdint_getnprompts(session);
    for (int i = 0; i < prompts; ++i) {
      if (ssh_userauth_kbdint_setanswer(session, static_cast<unsigned>(i), password.c_str()) < 0) {
        return false;
      }
    }
    rc = ssh_userauth_kbdint(session, nullptr, nullptr);
  }
  return rc == SSH_AUTH_SUCCESS;
}

}  // namespace

SshStatus SshSession::open(const SshEndpoint& endpoint, const std::string& password) {
  // Drops any earlier session, so open() can be called again on the same object, as the tests do.
  impl_->reset();
  lastError_.clear();
  impl_->session = ssh_new();
  if (impl_->session == nullptr) {
    lastError_ = "cannot create an SSH session";
    return SshStatus::kConnectFailed;
  }
  ssh_session session = impl_->session;
  impl_->ioTimeoutSeconds = endpoint.ioTimeoutSeconds;
  impl_->commandTimeLimitSeconds = endpoint.commandTimeLimitSeconds;

  // A PROCESS_CONFIG of 0 stops ~/.ssh/config from changing the host, port or user.
  int noConfig = 0;
  int nodelay = 1;
  // libssh reads these through pointers as long and unsigned int, so the local types must match.
  long timeout = endpoint.connectTimeoutSeconds;
  unsigned int port = static_cast<unsigned int>(endpoint.port);
  ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
  ssh_options_set(session, SSH_OPTIONS_HOST, endpoint.host.c_str());
  ssh_options_set(session, SSH_OPTIONS_PORT, &port);
  ssh_options_set(session, SSH_OPTIONS_USER, endpoint.user.c_str());
  ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
  ssh_options_set(session, SSH_OPTIONS_NODELAY, &nodelay);
  if (!endpoint.knownHostsFile.empty()) {
    // The given file alone: the system's file must not vouch for a key either.
    ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, endpoint.knownHostsFile.c_str());
    ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, endpoint.knownHostsFile.c_str());
  }

  // On every failure the session is reset, so nativeHandle() returns null and ready stays false.
  if (ssh_connect(session) != SSH_OK) {
    lastError_ = std::string("cannot connect to ") + endpoint.host + ":" + std::to_string(endpoint.port) +
                 ": " + libsshError(session);
    impl_->reset();
    return SshStatus::kConnectFailed;
  }
  // The host key is checked before any authentication, so the password is never sent to a server
  // whose key is not known.
  SshStatus hostKey = checkHostKey(session, lastError_);
  if (hostKey != SshStatus::kOk) {
    impl_->reset();
    return hostKey;
  }

  // "none" first: it fetches the methods the server offers.
  int rc = ssh_userauth_none(session, nullptr);
  if (rc != SSH_AUTH_SUCCESS) {
    // rc starts as denied, so a server that offers neither password nor keyboard-interactive
    // yields kAuthDenied. Keyboard-interactive is tried only when password was not offered or
    // failed.
    int methods = ssh_userauth_list(session, nullptr);
    rc = SSH_AUTH_DENIED;
    if (methods & SSH_AUTH_METHOD_PASSWORD) rc = ssh_userauth_password(session, nullptr, password.c_str());
    if (rc != SSH_AUTH_SUCCESS && (methods & SSH_AUTH_METHOD_INTERACTIVE)) {
      rc = keyboardInteractive(session, password) ? SSH_AUTH_SUCCESS : SSH_AUTH_DENIED;
    }
  }
  if (rc != SSH_AUTH_SUCCESS) {
    // Names the user but never the password.
    lastError_ = "the server refused the login of user " + endpoint.user;
    impl_->reset();
    return SshStatus::kAuthDenied;
  }
  impl_->ready = true;
  return SshStatus::kOk;
}

namespace {

// Frees the channel on every return from exec(), including timeouts, closing it first if it is
// still open; it may hold null when ssh_channel_new fails.
struct ChannelGuard {
  ssh_channel channel;
  ~ChannelGuard() {
    if (channel == nullptr) return;
    if (ssh_channel_is_open(channel)) ssh_channel_close(channel);
    ssh_channel_free(channel);
  }
};

using Clock = std::chrono::steady_clock;

// Whether the channel's command has ended: its output closed or an exit
// status came. Output read meanwhile is discarded.
bool waitForEnd(ssh_channel channel, Clock::duration patience) {
  // Reading is what lets libssh take in the peer's EOF or close; the data is discarded. A read
  // error counts as ended, since nothing more can happen on the channel.
  const auto until = Clock::now() + patience;
  char discard[kReadChunk];
  while (Clock::now() < until) {
    if (!ssh_channel_is_open(channel) || ssh_channel_is_eof(channel)) return true;
    int n = ssh_channel_read_timeout(channel, discard, sizeof discard, 0, kPollStepMs);
    if (n == SSH_ERROR) return true;
    if (ssh_channel_read_timeout(channel, discard, sizeof discard, 1, 0) == SSH_ERROR) return true;
  }
  return !ssh_channel_is_open(channel) || ssh_channel_is_eof(channel);
}

// Ends a command that is given up, so it does not run on unseen on the host.
void endRemoteCommand(ssh_channel channel) {
  // A closed channel has nothing left to signal. Otherwise TERM gets 2 seconds and KILL 1 second;
  // the function returns either way and ChannelGuard then closes the channel.
  if (!ssh_channel_is_open(channel)) return;
  ssh_channel_request_send_signal(channel, "TERM");
  if (waitForEnd(channel, std::chrono::seconds(2))) return;
  ssh_channel_request_send_signal(channel, "KILL");
  waitForEnd(channel, std::chrono::seconds(1));
}

}  // namespace

SshStatus SshSession::exec(const std::string& command, const std::string& input,
                           const SshOutputCallback& output, int& exitStatus) {
  lastError_.clear();
  // Stays -1 on every result other than kOk.
  exitStatus = -1;
  if (!impl_->ready) {
    lastError_ = "the session is not open";
    return SshStatus::kNotConnected;
  }
  ssh_session session = impl_->session;
  // The guard takes the channel before any check, so a channel whose open failed is still freed.
  ChannelGuard guard{ssh_channel_new(session)};
  ssh_channel channel = guard.channel;
  if (channel == nullptr || ssh_channel_open_session(channel) != SSH_OK ||
      ssh_channel_request_exec(channel, command.c_str()) != SSH_OK) {
    lastError_ = std::string("cannot start the command: ") + libsshError(session);
    return SshStatus::kChannelFailed;
  }

  // A limit of 0 or less turns the overall limit off; the deadline is then computed but never
  // consulted.
  const bool timeLimited = impl_->commandTimeLimitSeconds > 0;
  const auto deadline = Clock::now() + std::chrono::seconds(impl_->commandTimeLimitSeconds);
  auto ranTooLong = [&] {
    lastError_ = "the command ran longer than " + std::to_string(impl_->commandTimeLimitSeconds) +
                 " seconds and was ended";
    endRemoteCommand(channel);
    return SshStatus::kTimedOut;
  };

  size_t written = 0;
  // Input is written in pieces of at most kReadChunk; a write may block while the remote window is
  // full. A 3 MiB input, for example, takes 96 pieces of 32 KiB.
  while (written < input.size()) {
    // A peer that takes no input holds each write up to the session's time-out.
    if (timeLimited && Clock::now() >= deadline) return ranTooLong();
    int n = ssh_channel_write(channel, input.data() + written,
                              static_cast<uint32_t>(std::min(input.size() - written, kReadChunk)));
    if (n == SSH_ERROR) {
      lastError_ = std::string("cannot write the command's input: ") + libsshError(session);
      // The command may already be running, so this counts as a missing exit status.
      return SshStatus::kNoExitStatus;
    }
    written += static_cast<size_t>(n);
  }
  // EOF is sent even for empty input, so a command reading stdin sees its end.
  ssh_channel_send_eof(channel);

  const auto limit = std::chrono::seconds(impl_->ioTimeoutSeconds);
  auto lastProgress = Clock::now();
  char buffer[kReadChunk];
  bool outEnded = false, errEnded = false;
  // In each pass stdout waits up to kPollStepMs and stderr is polled without waiting. A stream
  // ends when a read brings nothing and the channel is at EOF or closed. With an empty `output`,
  // the data is dropped.
  while (!(outEnded && errEnded)) {
    bool progressed = false;
    for (int isError = 0; isError < 2; ++isError) {
      bool& ended = isError ? errEnded : outEnded;
      if (ended) continue;
      int n = ssh_channel_read_timeout(channel, buffer, sizeof buffer, isError, isError ? 0 : kPollStepMs);
      if (n == SSH_ERROR) {
        lastError_ = std::string("the connection failed: ") + libsshError(session);
        return SshStatus::kNoExitStatus;
      }
      if (n > 0) {
        progressed = true;
        if (output) output(std::string(buffer, static_cast<size_t>(n)), isError != 0);
      } else if (ssh_channel_is_eof(channel) || !ssh_channel_is_open(channel)) {
        ended = true;
      }
    }
    const auto now = Clock::now();
    // The overall limit is checked on every pass, even while output flows. The inactivity limit
    // applies only after passes that read nothing: with ioTimeoutSeconds 1 and a silent command,
    // about five idle 200 ms passes exceed it.
    if (timeLimited && now >= deadline) return ranTooLong();
    if (progressed) {
      lastProgress = now;
    } else if (impl_->ioTimeoutSeconds > 0 && now - lastProgress > limit) {
      lastError_ = "the command sent nothing for " + std::to_string(impl_->ioTimeoutSeconds) +
                   " seconds and was ended";
      endRemoteCommand(channel);
      return SshStatus::kTimedOut;
    }
  }

  int status = ssh_channel_get_exit_status(channel);
  // A negative value means no exit status came, as with the test server's "vanish".
  if (status < 0) {
    // Its output closed, but it may still run: it must not go on unseen.
    endRemoteCommand(channel);
    lastError_ = "the command ended without an exit status";
    return SshStatus::kNoExitStatus;
  }
  exitStatus = status;
  return SshStatus::kOk;
}

}  // namespace sshsession
