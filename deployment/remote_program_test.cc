// qlpki_cli update --remote against the system's OpenSSH server on
// 127.0.0.1: the update files of the remote machine's query, the
// enablement package and the installer build are copied, the installer (a
// recorder script) runs there unattended, and its exit code ends the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/cipher/cipher_key.h"
#include "platform/cipher/password_cipher.h"
#include "gkptool/gkp_test_support.h"
#include "inventory/testing/update_pack_builder.h"
#include "platform/remoteql/testing/openssh_server.h"
#include "platform/testing/program_copy.h"
#include "platform/testing/skip_or_fail.h"
#include "platform/testing/temp_dir.h"
#include "platform/zpkos/os_specific.h"

namespace {

namespace fs = std::filesystem;
using NORXZPK20::TOSSpecific;
using ::testing::HasSubstr;
using ::testing::Not;

// The installer run on the server. It writes its arguments one per line to args.txt, the two
// exported values to env.txt and its working directory to pwd.txt, all beside itself. It then
// prints a line and exits with 60.
const char kRecorder[] =
    "#!/bin/sh\n"
    "d=$(dirname \"$0\")\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args.txt\"\n"
    "echo \"$ZPK_LOGLEVEL $QLPKI_CLEAN_INVFILE\" > \"$d/env.txt\"\n"
    "pwd > \"$d/pwd.txt\"\n"
    "echo installer ran\n"
    "exit 60\n";

// Runs a copy of the program against an OpenSSH server that the whole suite shares. Each test
// first writes the facts the server reports, the installer build, a two-update pack with an
// enablement package, and a cipher key.
class RemoteProgram : public ::testing::Test {
 protected:
  // The server is created once per suite and deleted in TearDownTestSuite.
  static void SetUpTestSuite() { server_ = new ReHKB::testing::OpenSshServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    // Without a usable server, each test skips or fails as QLPKI_SKIP_OR_FAIL decides.
    if (!server_->available()) QLPKI_SKIP_OR_FAIL(server_->error());
    // The facts file gives the OS release, the architecture and the product name. The model
    // 7979AC1 has the machine type 7979 that the enablement package below carries.
    server_->writeHomeFile(".qlpki_remote_facts",
                           "[redhat-release]\nRed Hat Enterprise Linux Server release 5.3 (Tikanga)\n"
                           "[uname-m]\nx86_64\n[product-name]\nSystem x3650 -[7979AC1]-\n");
    std::ofstream(program() + "/qlpki400.rhel5") << kRecorder;

    fs::create_directories(pack());
    UpdateSpec firmware;
    firmware.id = "fw1";
    firmware.category = "System Firmware";
    UpdateSpec driver;
    driver.id = "dd1";
    driver.category = "Network Firmware";
    // Two updates, fw1 and dd1, each with its .sh payload. Both .sh files are expected on the
    // remote side.
    std::ofstream(pack() + "/qlpk_test.xml") << PackDescriptorXml({firmware, driver});
    std::ofstream(pack() + "/fw1.sh") << "#!/bin/sh\n";
    std::ofstream(pack() + "/dd1.sh") << "#!/bin/sh\n";
    // The package names machine type 7979. gkptool is expected to report it, so both its .xml and
    // its .zip are copied.
    const std::string gkp = "orx_utl_gkp_1.10_7979_rhel5_64";
    std::ofstream(pack() + "/" + gkp + ".xml") << gkptool::testing::packageXml(gkp, "1.10", {{"7979", 203, 2}});
    std::ofstream(pack() + "/" + gkp + ".zip") << "zip";

    key_ = work_.dir() + "/cipher.key";
    std::ofstream(key_) << "00112233445566ff\n";
    fs::permissions(key_, fs::perms::owner_read | fs::perms::owner_write);
    TOSSpecific::SetEnv(kCipherKeyFileVariable, key_);
  }

  // Runs qlpki_cli update with log level 4, the given known-hosts file and the cipher key file,
  // with 120 as the time limit.
  NORXZPK20::TProcessResult run(std::vector<std::string> args, const std::string& knownHosts) {
    args.insert(args.begin(), "update");
    return work_.run("qlpki_cli", args,
                     {{"ZPK_LOGLEVEL", "4"}, {"QLPKI_KNOWN_HOSTS", knownHosts}, {kCipherKeyFileVariable, key_}},
                     120);
  }
  std::string logText() {
    std::string text;
    // Every file in the log directory is joined, so checks cover both the program's log and
    // gkptool's.
    for (const auto& entry : fs::directory_iterator(logs())) text += ReadFile(entry.path().string());
    return text;
  }

  std::string program() const { return work_.programDir(); }
  std::string pack() const { return work_.dir() + "/pack"; }
  std::string logs() const { return work_.logDir; }
  // The remote directory under the server's home, with a trailing slash as the run's --local value
  // has it.
  std::string remoteDir() const { return server_->home() + "/qlpki_remote/"; }

  static ReHKB::testing::OpenSshServer* server_;
  ProgramCopy work_{"remote_program"};
  std::string key_;
};

ReHKB::testing::OpenSshServer* RemoteProgram::server_ = nullptr;

TEST_F(RemoteProgram, RunsTheInstallerOnTheRemoteSystemWithTheRemoteFiles) {
  const std::string marker = work_.dir() + "/ran";
  NORXZPK20::TProcessResult result =
      run({"--remote=" + server_->address(), "--remote-user=" + server_->user(),
           "--remote-password-secure=" + secureTextOfPassword(server_->password()), "-l", pack(),
           "--force=$(touch " + marker + ")"},
          server_->knownHostsFile());
  ASSERT_EQ(result.outcome, NORXZPK20::TProcessResult::Outcome::kExited) << result.output;
  EXPECT_EQ(result.exitCode, 60) << result.output;
  EXPECT_THAT(result.output, HasSubstr("Connecting to remote server..."));
  EXPECT_THAT(result.output, HasSubstr("Running Quenlo on the remote machine......"));
  EXPECT_THAT(result.output, HasSubstr("installer ran"));

  std::vector<std::string> copied;
  // The remote directory holds the copied files plus the three files that the installer wrote.
  for (const auto& entry : fs::directory_iterator(remoteDir())) copied.push_back(entry.path().filename());
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ(copied, (std::vector<std::string>{"args.txt", "dd1.sh", "env.txt", "fw1.sh",
                                              "orx_utl_gkp_1.10_7979_rhel5_64.xml",
                                              "orx_utl_gkp_1.10_7979_rhel5_64.zip", "pwd.txt", "qlpki400.rhel5"}));
  // Every value arrives as one literal argument; nothing of it ran.
  EXPECT_EQ(ReadFile(remoteDir() + "args.txt"),
            "update\n--force=$(touch " + marker + ")\n--unattended\n--local=" + remoteDir() + "\n");
  EXPECT_FALSE(fs::exists(marker));
  // "4 1" shows that both exports took effect before the installer ran.
  EXPECT_EQ(ReadFile(remoteDir() + "env.txt"), "4 1\n");
  // The installer ran with the remote directory, without its trailing slash, as its working
  // directory.
  EXPECT_EQ(ReadFile(remoteDir() + "pwd.txt"), remoteDir().substr(0, remoteDir().size() - 1) + "\n");

  // gkptool, which named the enablement package, logged beside the run's own log.
  std::vector<std::string> gkptoolLogs;
  for (const auto& entry : fs::directory_iterator(logs())) {
    if (entry.path().filename().string().rfind("GKPTool_log_", 0) == 0) gkptoolLogs.push_back(entry.path());
  }
  // Exactly one gkptool log lands in the run's log directory.
  EXPECT_EQ(gkptoolLogs.size(), 1u);

  const std::string log = logText();
  EXPECT_THAT(log, HasSubstr("\"" + remoteDir() + "qlpki400.rhel5\" \"update\""));
  EXPECT_THAT(log, HasSubstr("The remote program return code is :60"));
  // The password appears in neither the logs nor the program output.
  EXPECT_THAT(log + result.output, Not(HasSubstr(server_->password())));
}

TEST_F(RemoteProgram, RefusesUnknownAndChangedHostKeysAndWrongPasswords) {
  // The remote directory is removed first, so its absence after each case proves nothing was
  // copied.
  fs::remove_all(remoteDir());
  struct Case {
    const char* what;
    std::string knownHosts;
    std::string password;
    int code;
  };
  const Case cases[] = {
      {"unknown host key", server_->emptyKnownHostsFile(), server_->password(), 102},
      {"changed host key", server_->changedKnownHostsFile(), server_->password(), 102},
      {"wrong password", server_->knownHostsFile(), server_->password() + "x", 100},
      {"password with a blank", server_->knownHostsFile(), "with blank", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NORXZPK20::TProcessResult result = run({"--remote=" + server_->address(), "--remote-user=" + server_->user(),
                                            "--remote-password=" + c.password, "-l", pack()},
                                           c.knownHosts);
    EXPECT_EQ(result.exitCode, c.code) << result.output;
    EXPECT_FALSE(fs::exists(remoteDir()));
    EXPECT_THAT(result.output, Not(HasSubstr(c.password)));
    EXPECT_THAT(logText(), Not(HasSubstr(c.password)));
  }
}

// The example pack of the program directory is whole: a remote run on it
// copies each update's XML file with its payload and runs the installer.
TEST_F(RemoteProgram, TheShippedExamplePackReachesTheRemoteSystemWhole) {
  fs::remove_all(remoteDir());
  // Without -l, the local directory is the working directory, where the program copy holds the
  // example pack.
  NORXZPK20::TProcessResult result =
      run({"--remote=" + server_->address(), "--remote-user=" + server_->user(),
           "--remote-password-secure=" + secureTextOfPassword(server_->password())},
          server_->knownHostsFile());
  EXPECT_EQ(result.exitCode, 60) << result.output;
  EXPECT_THAT(result.output, HasSubstr("installer ran"));
  std::set<std::string> copied;
  for (const auto& entry : fs::directory_iterator(remoteDir())) copied.insert(entry.path().filename());
  // Each of these updates must arrive with both its XML file and its .sh payload.
  for (const char* update : {"orx_fw_uefi_gge146a-1.16_linux_32-64", "orx_fw_nicrom_bcm521-5.2.1_linux_32-64",
                             "orx_dd_sasraid-4.10_rhel5_32-64"}) {
    EXPECT_TRUE(copied.count(std::string(update) + ".xml")) << update;
    EXPECT_TRUE(copied.count(std::string(update) + ".sh")) << update;
  }
  // Any copied .sh payload must come with its XML file.
  for (const std::string& name : copied) {
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".sh") == 0) {
      EXPECT_TRUE(copied.count(name.substr(0, name.size() - 3) + ".xml")) << name;
    }
  }
}

TEST_F(RemoteProgram, ARemoteMachineOfTheShippedBlockListIsRefusedBeforeAnyCopy) {
  fs::remove_all(remoteDir());
  // The shipped block list holds four-character machine types; the remote
  // system reports its whole model.
  ASSERT_THAT(ReadFile(program() + "/blacklist.dat"), HasSubstr("8480"));
  server_->writeHomeFile(".qlpki_remote_facts",
                         "[redhat-release]\nRed Hat Enterprise Linux Server release 5.3 (Tikanga)\n"
                         "[uname-m]\nx86_64\n[product-name]\nSystem x3950 -[8480AC1]-\n");
  // A pack that would serve that machine.
  std::string descriptor = ReadFile(pack() + "/qlpk_test.xml");
  // Every "7979" in the descriptor becomes "8480", so the pack would serve the blocked machine.
  for (size_t at; (at = descriptor.find("7979")) != std::string::npos;) descriptor.replace(at, 4, "8480");
  std::ofstream(pack() + "/qlpk_test.xml") << descriptor;
  const std::string gkp = "orx_utl_gkp_1.10_8480_rhel5_64";
  std::ofstream(pack() + "/" + gkp + ".xml") << gkptool::testing::packageXml(gkp, "1.10", {{"8480", 203, 2}});
  std::ofstream(pack() + "/" + gkp + ".zip") << "zip";
  NORXZPK20::TProcessResult result =
      run({"--remote=" + server_->address(), "--remote-user=" + server_->user(),
           "--remote-password-secure=" + secureTextOfPassword(server_->password()), "-l", pack()},
          server_->knownHostsFile());
  // The run ends with 104 before the copy message. The remote directory is absent or empty, and
  // the log names the whole model.
  EXPECT_EQ(result.exitCode, 104) << result.output;
  EXPECT_THAT(result.output, Not(HasSubstr("Copying required files to remote server...")));
  EXPECT_FALSE(fs::exists(remoteDir()) && !fs::is_empty(remoteDir()));
  EXPECT_THAT(logText(), HasSubstr("The remote machine type :8480AC1"));
}

}  // namespace
