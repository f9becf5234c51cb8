// The SSH remote interface against the system's OpenSSH server on 127.0.0.1.
#include "platform/remoteql/ssh_remote.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/remoteql/testing/openssh_server.h"
#include "platform/testing/peak_memory.h"
#include "platform/testing/skip_or_fail.h"
#include "platform/zpkos/variables_env.h"

namespace ReHKB {
namespace {

namespace fs = std::filesystem;

// Keeps every line in order so tests can compare whole sequences.
class RecordingOutput : public RemoteOutput {
 public:
  void outputLine(const std::string& line) override { out.push_back(line); }
  void errorLine(const std::string& line) override { err.push_back(line); }
  std::vector<std::string> out, err;
};

// Every test in the suite shares one server. SetUp points QLPKI_KNOWN_HOSTS at its host keys
// through a scoped variable environment and makes a per-process local directory.
class SshRemoteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new testing::OpenSshServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // No usable server means the test is skipped or failed, as QLPKI_SKIP_OR_FAIL decides.
    if (!server_->available()) QLPKI_SKIP_OR_FAIL(server_->error());
    variables_.Set("QLPKI_KNOWN_HOSTS", server_->knownHostsFile());
    local_ = fs::temp_directory_path() / ("remoteql_local_" + std::to_string(getpid()));
    fs::create_directories(local_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(local_, ignored);
  }
  std::string localFile(const std::string& name, const std::string& content) {
    std::string path = (local_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static testing::OpenSshServer* server_;
  fs::path local_;
  NORXZPK20::TVariablesEnv variables_;
  // Declared after variables_, so the scope is built from an already constructed environment and
  // ended before it is destroyed.
  NORXZPK20::TScopedOSEnv scope_{&variables_};
  RecordingOutput log_;
};

testing::OpenSshServer* SshRemoteTest::server_ = nullptr;

TEST_F(SshRemoteTest, CopiesRunsAndPassesOutputAndExitCode) {
  SshRemote remote(&log_);
  ASSERT_EQ(remote.initialize(server_->address(), server_->user(), server_->password(), ""), kRQLSuccess)
      << ::testing::PrintToString(log_.err);
  const std::string dir = server_->home() + "/qlpki_remote/";
  EXPECT_EQ(remote.remoteDirectory(), dir);
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, server_->uid());

  // 3145745 bytes is 16 full 192 KiB chunks plus 17 bytes, so both the chunk loop and a short last
  // read are exercised.
  std::string big(3 * 1024 * 1024 + 17, 'x');
  std::vector<std::string> files{localFile("installer.sh", "#!/bin/sh\necho \"args:$*\"\necho oops >&2\nprintf tail\nexit 60\n"),
                                 localFile("big.bin", big)};
  ASSERT_EQ(remote.copyFilesToRemote(files, true), kRQLSuccess) << ::testing::PrintToString(log_.err);
  ASSERT_EQ(stat((dir + "big.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(big.size()));
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  RecordingOutput output;
  int exitCode = -1;
  // Quoting makes "$(touch x)" arrive as literal text, checked below by the echoed arguments and
  // the missing file x.
  ASSERT_EQ(remote.execute(&output, quoteForRemoteShell({"./installer.sh", "update", "$(touch x)"}), exitCode),
            kRQLSuccess);
  EXPECT_EQ(exitCode, 60);
  // "tail" has no newline, so it shows the final flush.
  EXPECT_EQ(output.out, (std::vector<std::string>{"args:update $(touch x)", "tail"}));
  EXPECT_EQ(output.err, (std::vector<std::string>{"oops"}));
  EXPECT_FALSE(fs::exists(dir + "x"));

  // A program killed by a signal has no exit status: a failure, never 0.
  exitCode = -1;
  // The shell kills itself, so the session reports no exit status and execute must not return
  // success.
  EXPECT_EQ(remote.execute(&output, "kill -9 $$", exitCode), kRQLFailed);

  std::vector<std::string> missing{(local_ / "nothing.bin").string()};
  EXPECT_EQ(remote.copyFilesToRemote(missing, true), kRQLCopyOpenFailed);

  // Neither a FIFO (which would block the copy for ever) nor a link (which
  // would send what it points at) is copied.
  const std::string fifo = (local_ / "fifo.bin").string(), link = (local_ / "link.bin").string();
  // A FIFO and a symlink to a real local file: each must be refused before any remote file is
  // made.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(localFile("secret", "not for the remote host"), link);
  for (const std::string& path : {fifo, link}) {
    std::vector<std::string> one{path};
    EXPECT_EQ(remote.copyFilesToRemote(one, true), kRQLCopyOpenFailed) << path;
    EXPECT_FALSE(fs::exists(dir + fs::path(path).filename().string())) << path;
  }
}

// Writes a facts file into the home for the probe to read, and checks the parsed values exactly.
// It also checks that a relative directory whose parent is missing is refused.
TEST_F(SshRemoteTest, FactsComeFromTheFactsFileOfTheHome) {
  server_->writeHomeFile(".qlpki_remote_facts",
                         "[redhat-release]\nRed Hat Enterprise Linux Server release 5.3 (Tikanga)\n"
                         "[uname-m]\nx86_64\n[product-name]\nSystem x3650 -[7979AC1]-\n");
  SshRemote remote(&log_);
  ASSERT_EQ(remote.initialize(server_->address(), server_->user(), server_->password(), "work/dir"), kRQLCopyOpenFailed)
      << "parent directory missing";
  SshRemote second(&log_);
  ASSERT_EQ(second.initialize(server_->address(), server_->user(), server_->password(), "facts"), kRQLSuccess);
  EXPECT_EQ(second.remoteDirectory(), server_->home() + "/facts/");
  std::string machineType;
  std::uint16_t os = 0, arch = 0;
  ASSERT_EQ(second.getSystemInfo(machineType, os, arch), kRQLSuccess);
  EXPECT_EQ(machineType, "7979AC1");
  EXPECT_EQ(os, 203);
  EXPECT_EQ(arch, 2);
  fs::remove(server_->home() + "/.qlpki_remote_facts");
}

// Each case must fail with its own code, make no directory, and leave the password out of every
// logged error line.
TEST_F(SshRemoteTest, RefusesUnknownAndChangedKeysWrongPasswordsAndUnsafeDirectories) {
  struct Case {
    const char* what;
    std::string knownHosts;
    std::string password;
    ERQLError result;
  };
  const Case cases[] = {
      {"unknown host key", server_->emptyKnownHostsFile(), server_->password(), kRQLConnectFailed},
      {"changed host key", server_->changedKnownHostsFile(), server_->password(), kRQLConnectFailed},
      {"wrong password", server_->knownHostsFile(), server_->password() + "x", kRQLAuthFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    variables_.Set("QLPKI_KNOWN_HOSTS", c.knownHosts);
    RecordingOutput log;
    SshRemote remote(&log);
    EXPECT_EQ(remote.initialize(server_->address(), server_->user(), c.password, "never"), c.result);
    EXPECT_FALSE(fs::exists(server_->home() + "/never"));
    for (const std::string& line : log.err) EXPECT_EQ(line.find(server_->password()), std::string::npos) << line;
  }
  variables_.Set("QLPKI_KNOWN_HOSTS", server_->knownHostsFile());

  // A directory others may write, or one the login does not own, is refused.
  const std::string shared = server_->home() + "/shared";
  fs::create_directories(shared);
  // Owned by the login but mode 0777, so it is refused for others' write access. It is then set to
  // 0700 but owned by root, so it is refused as not the login's own; that second check uses the
  // absolute path.
  chown(shared.c_str(), server_->uid(), 0);
  chmod(shared.c_str(), 0777);
  SshRemote remote(&log_);
  EXPECT_EQ(remote.initialize(server_->address(), server_->user(), server_->password(), "shared"), kRQLCopyOpenFailed);
  chmod(shared.c_str(), 0700);
  chown(shared.c_str(), 0, 0);
  SshRemote other(&log_);
  EXPECT_EQ(other.initialize(server_->address(), server_->user(), server_->password(), shared), kRQLCopyOpenFailed);
}

// Whether the process runs (a zombie waiting for its parent does not).
bool processRuns(const std::string& pidText) {
  std::ifstream stat("/proc/" + pidText + "/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = content.rfind(')');
  return !pidText.empty() && close != std::string::npos && close + 2 < content.size() && content[close + 2] != 'Z';
}

// With a 3-second limit, each script must fail within 10 seconds. Memory growth and kept output
// must stay bounded, and the remote process must be gone afterwards.
TEST_F(SshRemoteTest, AFloodingOrHangingCommandIsEndedOnTheHostAtTheTimeLimitInBoundedMemory) {
  struct Case {
    const char* what;
    const char* script;  // after "echo $$ > pid"
  } cases[] = {
      {"no line end", "exec tr '\\0' x < /dev/zero"},
      {"lines", "exec yes flood-line"},
      {"silence", "exec sleep 600"},
  };
  SshRemote remote(&log_);
  remote.setCommandTimeLimit(3);
  ASSERT_EQ(remote.initialize(server_->address(), server_->user(), server_->password(), "flood"), kRQLSuccess)
      << ::testing::PrintToString(log_.err);
  const std::string dir = remote.remoteDirectory();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir + "pid");
    // The script writes its shell's pid into the working directory, so the test can look for that
    // process after execute returns.
    std::vector<std::string> files{localFile("flood.sh", std::string("#!/bin/sh\necho $$ > pid\n") + c.script + "\n")};
    ASSERT_EQ(remote.copyFilesToRemote(files, true), kRQLSuccess);
    RecordingOutput output;
    int exitCode = -1;
    PeakMemoryMeter memory;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(remote.execute(&output, "./flood.sh", exitCode), kRQLFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_LT(memory.growth(), (256u << 20) + PeakMemoryMeter::sanitizerAllowance());
    size_t kept = 0;
    for (const std::string& line : output.out) kept += line.size() + 1;
    EXPECT_LT(kept, 3u << 20);
    // The command does not run on unseen on the host.
    std::string pid;
    std::ifstream(dir + "pid") >> pid;
    ASSERT_FALSE(pid.empty());
    // Waits up to 100 × 50 ms = 5 s for the remote process to vanish.
    for (int i = 0; i < 100 && processRuns(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(processRuns(pid)) << "remote process " << pid << " still runs";
    // The flood of one repeated line must keep its first line and add the splitter's left-out
    // marker.
    if (c.what == std::string("lines")) {
      ASSERT_FALSE(output.out.empty());
      EXPECT_EQ(output.out.front(), "flood-line");
      EXPECT_NE(std::find_if(output.out.begin(), output.out.end(),
                             [](const std::string& line) { return line.find("output left out") != std::string::npos; }),
                output.out.end());
    }
  }
  // log_ gathers messages from all three cases; it must show the time-limit end and the report of
  // cut lines.
  EXPECT_NE(::testing::PrintToString(log_.err).find("ran longer than 3 seconds and was ended"), std::string::npos);
  EXPECT_NE(::testing::PrintToString(log_.err).find("bytes and were cut"), std::string::npos);
}

// Expects ESC and backspace to become '?', a tab to stay, and a CR before the newline to vanish.
// The unterminated error text after the newline must still arrive as its own line.
TEST_F(SshRemoteTest, EscapeSequencesOfTheRemoteOutputNeverPassRaw) {
  SshRemote remote(&log_);
  ASSERT_EQ(remote.initialize(server_->address(), server_->user(), server_->password(), ""), kRQLSuccess);
  RecordingOutput output;
  int exitCode = -1;
  ASSERT_EQ(remote.execute(&output, "printf '\\033]0;owned\\007tab\\there\\r\\n\\033[2J' >&2; printf 'a\\bb\\n'",
                           exitCode),
            kRQLSuccess);
  EXPECT_EQ(output.err, (std::vector<std::string>{"?]0;owned?tab\there", "?[2J"}));
  EXPECT_EQ(output.out, (std::vector<std::string>{"a?b"}));
}

}  // namespace
}  // namespace ReHKB
