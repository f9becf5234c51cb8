/*
 * Tests SshSession against an in-process SshTestServer that accepts only user admin with one fixed
 * password and handles a few commands. Each fixture test starts the server and writes the server's
 * known-hosts line to a file in a temporary directory. Its endpoint consults only that file. The
 * tests cover input, output and exit status, the inactivity limit, keyboard-interactive login, and
 * refusals for a wrong password and untrusted keys. A separate test uses a raw socket that sends a
 * non-SSH banner with control characters, and checks that none of them reach lastError().
 */
#include "platform/sshsession/ssh_session.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/sshsession/testing/ssh_test_server.h"
#include "platform/testing/temp_dir.h"

namespace sshsession {
namespace {

namespace fs = std::filesystem;

// A server whose command "echo" returns its input on stdout, "stderr" writes
// to stderr, "exit N" ends with N and "vanish" ends without an exit status.
class SshSessionTest : public ::testing::Test {
 protected:
  void startServer(SshTestServerOptions options = {}) {
    server_ = std::make_unique<SshTestServer>(
        [](const std::string& user, const std::string& password) {
          return user == "admin" && password == "s3cret, with blanks";
        },
        [this](const SshExecRequest& request, SshCommandOutput& out) {
          // Counting each command lets a test prove that no command ran after a refused login.
          ++commandsRun_;
          lastUser_ = request.user;
          if (request.command == "echo") out.out(request.input);
          if (request.command == "stderr") out.err("to stderr");
          // The prefix test plus stoi turns "exit 45" into the status 45.
          if (request.command.rfind("exit ", 0) == 0) return std::stoi(request.command.substr(5));
          // -1 makes the server end the command without an exit status.
          if (request.command == "vanish") return -1;
          // Sleeps 3 seconds with no output, longer than the 1 second inactivity limit set in
          // GivesUpOnACommandThatSendsNothing.
          if (request.command == "hang") std::this_thread::sleep_for(std::chrono::seconds(3));
          return 0;
        },
        options);
    ASSERT_TRUE(server_->start()) << server_->error();
    knownHosts_ = dir_.path() + "/known_hosts";
    writeKnownHosts(server_->knownHostsLine());
  }
  // Stops the server before the fixture's members, the temporary directory among them, are
  // destroyed.
  void TearDown() override { server_.reset(); }
  void writeKnownHosts(const std::string& line) { std::ofstream(knownHosts_) << line << "\n"; }
  SshEndpoint endpoint() const {
    SshEndpoint e;
    e.host = "127.0.0.1";
    e.port = server_->port();
    e.user = "admin";
    e.knownHostsFile = knownHosts_;
    // Bounds a stuck test without failing on a slow machine.
    e.ioTimeoutSeconds = 20;
    return e;
  }

  std::unique_ptr<SshTestServer> server_;
  TempDir dir_{"sshsession_test"};
  std::string knownHosts_, lastUser_;
  std::atomic<int> commandsRun_{0};
};

TEST_F(SshSessionTest, RunsCommandsWithInputOutputAndExitStatus) {
  startServer();
  SshSession session;
  ASSERT_EQ(session.open(endpoint(), "s3cret, with blanks"), SshStatus::kOk) << session.lastError();

  std::string out, err;
  auto collect = [&](const std::string& data, bool isError) { (isError ? err : out) += data; };
  int status = -1;
  // An input larger than the channel window goes through whole.
  std::string input(3u << 20, 'x');
  // Markers every 4099 bytes, a stride that is no multiple of the 32 KiB pieces, so a dropped or
  // reordered piece changes the output.
  for (size_t i = 0; i < input.size(); i += 4099) input[i] = static_cast<char>('a' + i % 26);
  ASSERT_EQ(session.exec("echo", input, collect, status), SshStatus::kOk) << session.lastError();
  EXPECT_EQ(status, 0);
  // Compares with == inside EXPECT_TRUE so a failure prints only the size, not 3 MiB of text.
  EXPECT_TRUE(out == input) << out.size();
  EXPECT_EQ(lastUser_, "admin");

  // Only out is cleared; err is still empty at this point, so it must hold exactly the new text.
  out.clear();
  ASSERT_EQ(session.exec("stderr", "", collect, status), SshStatus::kOk);
  EXPECT_EQ(err, "to stderr");
  EXPECT_EQ(out, "");

  // Several commands on one session; the status comes back as given.
  ASSERT_EQ(session.exec("exit 45", "", collect, status), SshStatus::kOk);
  EXPECT_EQ(status, 45);
  EXPECT_EQ(session.exec("vanish", "", collect, status), SshStatus::kNoExitStatus);
  EXPECT_EQ(status, -1);
}

TEST_F(SshSessionTest, GivesUpOnACommandThatSendsNothing) {
  startServer();
  SshEndpoint e = endpoint();
  e.ioTimeoutSeconds = 1;
  SshSession session;
  ASSERT_EQ(session.open(e, "s3cret, with blanks"), SshStatus::kOk);
  int status = 0;
  // A null callback is allowed; the output is then dropped.
  EXPECT_EQ(session.exec("hang", "", nullptr, status), SshStatus::kTimedOut);
  EXPECT_EQ(status, -1);
}

TEST_F(SshSessionTest, KeyboardInteractiveLogin) {
  SshTestServerOptions options;
  options.keyboardInteractive = true;
  startServer(options);
  SshSession session;
  ASSERT_EQ(session.open(endpoint(), "s3cret, with blanks"), SshStatus::kOk) << session.lastError();
  int status = -1;
  EXPECT_EQ(session.exec("exit 3", "", nullptr, status), SshStatus::kOk);
  EXPECT_EQ(status, 3);

  SshSession refused;
  // A wrong password is refused over keyboard-interactive too.
  EXPECT_EQ(refused.open(endpoint(), "wrong"), SshStatus::kAuthDenied);
}

TEST_F(SshSessionTest, RefusesWhatItCannotTrust) {
  startServer();
  SshSession session;
  int status = -1;
  EXPECT_EQ(session.exec("echo", "", nullptr, status), SshStatus::kNotConnected);

  EXPECT_EQ(session.open(endpoint(), "wrong password"), SshStatus::kAuthDenied);
  // The error text must not contain the password.
  EXPECT_EQ(session.lastError().find("wrong password"), std::string::npos);

  // A key that is not known is never taken on first use: the file stays as it was.
  writeKnownHosts("");
  EXPECT_EQ(session.open(endpoint(), "s3cret, with blanks"), SshStatus::kHostKeyUnknown);
  EXPECT_EQ(fs::file_size(knownHosts_), 1u);
  // A second attempt is refused too, so nothing was remembered from the first.
  EXPECT_EQ(session.open(endpoint(), "s3cret, with blanks"), SshStatus::kHostKeyUnknown);

  writeKnownHosts(server_->otherKnownHostsLine());
  EXPECT_EQ(session.open(endpoint(), "s3cret, with blanks"), SshStatus::kHostKeyChanged);
  // After a refused open the session is not ready, and commandsRun_ shows no command reached the
  // server.
  EXPECT_EQ(session.exec("echo", "", nullptr, status), SshStatus::kNotConnected);
  EXPECT_EQ(commandsRun_, 0);

  SshEndpoint missingFile = endpoint();
  missingFile.knownHostsFile = dir_.path() + "/absent";
  // Any refusal is accepted here, since a missing file counts as an unknown key.
  EXPECT_NE(session.open(missingFile, "s3cret, with blanks"), SshStatus::kOk);

  SshEndpoint closedPort = endpoint();
  // closedPort was copied before the reset, so it still names the old server's port.
  server_.reset();  // nothing listens there any more
  EXPECT_EQ(session.open(closedPort, "s3cret, with blanks"), SshStatus::kConnectFailed);
}

// What the peer sends reaches the error text, and so the log and the
// console: a peer that is no SSH server and answers with a terminal escape
// sequence gets it replaced, not passed on.
TEST(SshSessionPeer, ControlCharactersOfAPeerNeverReachTheError) {
  // sin_port is zero from value-initialisation, so the kernel picks the port and getsockname reads
  // it back.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::thread peer([listener] {
    int connection = ::accept(listener, nullptr, nullptr);
    if (connection < 0) return;
    // The banner names version "SSH-1.0" and holds ESC and BEL characters, so libssh gives up
    // during the handshake with the peer's text in its error.
    const char banner[] = "SSH-1.0-\x1b]0;owned\x07\x1b[2J\r\n";
    (void)!::write(connection, banner, sizeof banner - 1);
    char ignored[256];
    // Reads until the client closes, so the connection stays up until libssh has seen the banner.
    while (::read(connection, ignored, sizeof ignored) > 0) {
    }
    ::close(connection);
  });

  SshEndpoint endpoint;
  endpoint.host = "127.0.0.1";
  endpoint.port = ntohs(address.sin_port);
  endpoint.user = "admin";
  endpoint.connectTimeoutSeconds = 10;
  SshSession session;
  EXPECT_EQ(session.open(endpoint, "pw"), SshStatus::kConnectFailed);
  // Joined before the checks; the thread ends once the client has closed the connection.
  peer.join();
  ::close(listener);
  EXPECT_FALSE(session.lastError().empty());
  EXPECT_EQ(session.lastError().find('\x1b'), std::string::npos) << session.lastError();
  EXPECT_EQ(session.lastError().find('\x07'), std::string::npos) << session.lastError();
}

}  // namespace
}  // namespace sshsession
