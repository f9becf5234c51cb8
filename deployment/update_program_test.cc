// The update step as a user meets it: qlpki_cli run from a copy of the
// program directory on the simulated machine with the example update pack,
// its own payloads or recorder scripts in their place.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/mount.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/testing/program_copy.h"
#include "platform/testing/temp_dir.h"
#include "platform/zpkos/os_specific.h"

namespace {

namespace fs = std::filesystem;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TProcessRequest;
using NORXZPK20::TProcessResult;
using ::testing::HasSubstr;
using ::testing::Not;

// The six updates the example pack selects, in list order.
const char* const kSelected[] = {
    "orx_fw_uefi_gge146a-1.16_linux_32-64.sh",  "orx_fw_dsa_dsyta2x-3.50_linux_32-64.sh",
    "orx_fw_raid_fw1102-11.0.2_linux_32-64.sh", "orx_dd_sasraid-4.10_rhel5_32-64.sh",
    "orx_dd_gbeadapter-1.9.0_rhel5_32-64.sh",   "orx_dd_netdrv-2.2.0_rhel5_32-64.sh"};

// Each test runs the program from its own ProgramCopy. Run starts qlpki_cli with the copy's
// machine profile and a 120 s limit.
class UpdateRun : public ::testing::Test {
 protected:
  TProcessResult Run(const std::vector<std::string>& args) {
    return copy.run("qlpki_cli", args, {{"QLPKI_MACHINE_PROFILE", program + "/machine_profile"}}, 120);
  }
  // The console output without the progress dots a slow step gets before
  // the end of its progress line.
  static std::string Lines(const TProcessResult& result) {
    // Drops a run of dots only when it directly precedes " done", " Error" or " warning". For
    // example, "up1... done" becomes "up1 done"; other dots stay.
    const std::string& text = result.output;
    std::string out;
    for (size_t i = 0; i < text.size();) {
      // When text[i] is no dot, end equals i and the character is simply copied.
      size_t end = text.find_first_not_of('.', i);
      if (text[i] == '.' && end != std::string::npos &&
          (text.compare(end, 5, " done") == 0 || text.compare(end, 6, " Error") == 0 ||
           text.compare(end, 8, " warning") == 0)) {
        i = end;
        continue;
      }
      out += text[i++];
    }
    return out;
  }
  // Any outcome other than a normal exit gives -1, so a killed or timed-out run never matches an
  // expected exit code.
  static int Exit(const TProcessResult& result) {
    return result.outcome == TProcessResult::Outcome::kExited ? result.exitCode : -1;
  }
  // Replaces a payload of the pack by a script that notes its run and exits with `code`.
  void Recorder(const std::string& payload, int code) {
    // Rewrites the payload in the program directory. The script appends its own name and arguments
    // to ran.txt in the copy's directory.
    const std::string path = program + "/" + payload;
    std::ofstream(path, std::ios::trunc) << "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"" << copy.dir()
                                         << "/ran.txt\"\nexit " << code << "\n";
    // The replacement must stay executable for the step to start it.
    chmod(path.c_str(), 0755);
  }
  bool ValidXml(const std::string& path) {
    TProcessRequest lint;
    lint.program = "xmllint";
    lint.args = {"--noout", path};
    return TOSSpecific::RunProcess(lint).exitCode == 0;
  }

  ProgramCopy copy{"qlpki_update_run"};
  std::string program = copy.programDir();
  // The trailing slash lets file names be appended directly.
  std::string logs = copy.logDir + "/";
};

// compare -r, update -u -x, compare -r on the example machine: the update
// takes, so the second compare finds every installed update at its level
// (the "always" one stays selected), and no run logs an error.
TEST_F(UpdateRun, TheExamplePackInstallsAndCompareThenShowsTheInstalledVersions) {
  // Before the update, the diagnostics firmware is reported as back-level.
  TProcessResult before = Run({"compare", "-r"});
  ASSERT_EQ(Exit(before), 0) << before.output;
  EXPECT_THAT(before.output, HasSubstr("Diagnostics Firmware 3.50, Update selected, Installed version is back-level\n"));

  TProcessResult update = Run({"update", "-u", "-x"});
  ASSERT_EQ(Exit(update), 0) << update.output;
  for (const char* line : {"(1 of 6) Running System UEFI Firmware Update 1.16 done\n",
                           "(2 of 6) Running Diagnostics Firmware 3.50 done\n",
                           "(6 of 6) Running Network Driver 2.2.0 done\n", "Finished applying selected updates\n"}) {
    EXPECT_THAT(Lines(update), HasSubstr(line));
  }
  // No update may fail on the example machine.
  EXPECT_THAT(update.output, Not(HasSubstr("did not succeed")));
  EXPECT_TRUE(ValidXml(logs + "up_result.xml"));
  EXPECT_THAT(ReadFile(logs + "up_result.xml"), HasSubstr("<TOTAL>6</TOTAL>\n\t\t<CURRENT>6</CURRENT>"));
  // The package temp directories are gone after the step.
  EXPECT_FALSE(fs::exists(program + "/tmppkg"));
  EXPECT_FALSE(fs::exists(program + "/" + std::string(kSelected[0]) + ".dir"));
  EXPECT_FALSE(fs::exists(program + "/" + std::string(kSelected[0]) + ".cab"));

  // The second compare must see the installed levels, which shows that the update changed the
  // simulated machine.
  TProcessResult after = Run({"compare", "-r"});
  ASSERT_EQ(Exit(after), 0) << after.output;
  for (const char* name : {"System UEFI Firmware Update 1.16", "Diagnostics Firmware 3.50",
                           "SAS RAID Controller Adapter Driver 4.10", "Gigabit Ethernet Adapter Driver 1.9.0",
                           "Network Driver 2.2.0"}) {
    EXPECT_THAT(after.output, HasSubstr(std::string(name) + ", Not selected, Installed version at requested level\n"));
  }
  EXPECT_THAT(after.output,
              HasSubstr("RAID Controller Firmware 11.0.2, Update selected, updateSelection in XML set to always\n"));
  EXPECT_THAT(after.output, Not(HasSubstr("back-level")));
  EXPECT_THAT(after.output, Not(HasSubstr("undetected")));
  EXPECT_THAT(copy.logs(), Not(HasSubstr(" [0] "))) << copy.logs();
}

// Payload 3 fails with 1 and payload 4 warns with 171. The error makes the exit code 60, and the
// result file records RCODE 1.
TEST_F(UpdateRun, MixedResultsEndWith60AndAResultFile) {
  for (const char* payload : kSelected) Recorder(payload, 0);
  Recorder(kSelected[3], 1);
  Recorder(kSelected[4], 171);
  TProcessResult update = Run({"update", "-u", "-x"});
  EXPECT_EQ(Exit(update), 60) << update.output;
  EXPECT_THAT(Lines(update), HasSubstr("(1 of 6) Running System UEFI Firmware Update 1.16 done\n"));
  EXPECT_THAT(Lines(update), HasSubstr("(4 of 6) Running SAS RAID Controller Adapter Driver 4.10 Error code=1\n"));
  EXPECT_THAT(Lines(update),
              HasSubstr("(5 of 6) Running Gigabit Ethernet Adapter Driver 1.9.0 warning (not applicable)\n"));
  EXPECT_THAT(update.output, HasSubstr("There were problems running some updates.  See "));
  EXPECT_THAT(update.output, HasSubstr("\tStatus: \t***Install did not succeed***\n"));
  EXPECT_TRUE(ValidXml(logs + "up_result.xml"));
  EXPECT_THAT(ReadFile(logs + "up_result.xml"), HasSubstr("<STATUS>Install did not succeed</STATUS>\n\t\t\t<RCODE>1</RCODE>"));
}

// Only warnings (172 everywhere, 171 for the first payload): the program exits with 0, shows the
// notice and, without -x, writes no result file.
TEST_F(UpdateRun, WarningsAloneEndWith0AndTheNotice) {
  for (const char* payload : kSelected) Recorder(payload, 172);
  Recorder(kSelected[0], 171);
  TProcessResult update = Run({"update", "-u"});
  EXPECT_EQ(Exit(update), 0) << update.output;
  EXPECT_THAT(update.output, HasSubstr("One or more updates did not succeed. Please verify all required hardware is "
                                       "present and that all pre-requisites are met."));
  EXPECT_THAT(update.output, Not(HasSubstr("There were problems")));
  EXPECT_FALSE(fs::exists(logs + "up_result.xml"));
}

// The first payload touches `started`, then waits for up to 300 × 0.1 s for `release`. While it
// waits, a second update and an acquire on the same program directory are refused with exit code
// 1.
TEST_F(UpdateRun, ASecondUpdateOnTheSameProgramDirectoryIsRefusedWhileTheFirstRuns) {
  for (const char* payload : kSelected) Recorder(payload, 0);
  // The first update's first payload waits until the second run has been refused.
  const std::string started = copy.dir() + "/started", release = copy.dir() + "/release";
  const std::string path = program + "/" + kSelected[0];
  std::ofstream(path, std::ios::trunc) << "#!/bin/sh\ntouch " << started << "\nfor i in $(seq 300); do [ -e " << release
                                       << " ] && break; sleep 0.1; done\necho first >> " << copy.dir()
                                       << "/ran.txt\nexit 0\n";
  chmod(path.c_str(), 0755);
  // The first run goes on in another thread while the refusals are checked.
  auto first = std::async(std::launch::async, [&] { return Run({"update", "-u", "-x"}); });
  // Waits for up to 600 × 50 ms = 30 s for the first payload to start.
  for (int i = 0; i < 600 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(started));

  for (const std::vector<std::string>& args : {std::vector<std::string>{"update", "-u"},
                                              std::vector<std::string>{"acquire", "--latest", "-m", "7979"}}) {
    TProcessResult second = Run(args);
    EXPECT_EQ(Exit(second), 1) << second.output;
    EXPECT_THAT(second.output, HasSubstr("Another update, acquire or remote run of QLPKI is using " + program +
                                         ". Try again when it has finished."));
  }
  // Lets the first payload finish, so the first run can complete with 0.
  std::ofstream(release) << "";
  TProcessResult done = first.get();
  EXPECT_EQ(Exit(done), 0) << done.output;
  EXPECT_THAT(ReadFile(copy.dir() + "/ran.txt"), HasSubstr("first\n"));
  EXPECT_THAT(ReadFile(logs + "up_result.xml"), HasSubstr("<TOTAL>6</TOTAL>\n\t\t<CURRENT>6</CURRENT>"));

  // The lock ends with its run: the next update goes ahead.
  EXPECT_EQ(Exit(Run({"update", "-r"})), 0);
}

// The log directory is a 64 KiB tmpfs that has been filled. Mounting needs the privilege to mount.
// The program exits with 72, each write failure is said once, and the updates still run.
TEST_F(UpdateRun, AFullLogFileSystemIsSaidAndAnXmlRunEndsNonZero) {
  for (const char* payload : kSelected) Recorder(payload, 0);
  const std::string full = copy.dir() + "/full";
  fs::create_directories(full);
  ASSERT_EQ(mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
  {
    std::ofstream filler(full + "/filler", std::ios::binary);
    std::string block(4096, 'x');
    // 64 blocks of 4096 bytes exceed the 64k size, so the loop stops once the stream fails.
    for (int i = 0; i < 64 && filler; ++i) filler << block << std::flush;
  }
  copy.logDir = full;
  TProcessResult update = Run({"update", "-u", "-x"});
  const std::string output = update.output;
  // A lazy unmount succeeds even while something still holds the mount.
  umount2(full.c_str(), MNT_DETACH);

  EXPECT_EQ(Exit(update), 72) << output;  // "Unable to write file."
  EXPECT_THAT(output, HasSubstr("Unable to write file."));
  // Counts every occurrence of `part` in the output, overlapping ones included.
  auto count = [&](const std::string& part) {
    size_t n = 0;
    for (size_t at = output.find(part); at != std::string::npos; at = output.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Cannot write the log file " + full + "/QLPKI_"), 1u) << output;
  EXPECT_EQ(count("Cannot write the result file " + full + "/up_result.xml"), 1u) << output;
  EXPECT_THAT(ReadFile(copy.dir() + "/ran.txt"), HasSubstr(kSelected[5]));  // the updates themselves ran
}

// A report run starts no payload, so ran.txt is never created.
TEST_F(UpdateRun, AReportRunsNothing) {
  for (const char* payload : kSelected) Recorder(payload, 0);
  TProcessResult update = Run({"update", "-r"});
  EXPECT_EQ(Exit(update), 0) << update.output;
  EXPECT_FALSE(fs::exists(copy.dir() + "/ran.txt"));
}

}  // namespace
