// The built program run as a user would: answers piped to its standard
// input, the shipped test list and test program, exit code 0.
#include <gtest/gtest.h>

#include "hkbcli/cli_test_support.h"
#include "platform/testing/program_copy.h"

namespace hkbcli {
namespace {

using NORXZPK20::TOSSpecific;

// Runs a copy of the built program as a child process, with its input and configuration all inside
// the scratch directory.
class ProgramRun : public ::testing::Test {
 protected:
  ProgramRun() {
    // The configuration, found through ZPKCIMDATA_CONF, points collection output to "out" and
    // transfers to "dest" in the scratch directory, so the tests can count the files there.
    TOSSpecific::WriteFileAtomic(dir_ / "zpkcimdata.conf", "OutputDir = " + dir_ / "out" +
                                                               "\nTransferDestination = " +
                                                               dir_ / "dest" + "\n");
  }
  // The input is written to a file that becomes the child's standard input. When the file ends,
  // the program sees closed input. The 120-second limit keeps a hung run from blocking the suite.
  NORXZPK20::TProcessResult Run(const std::string& input, std::vector<std::string> args = {}) {
    TOSSpecific::WriteFileAtomic(dir_ / "input.txt", input);
    NORXZPK20::TProcessRequest request;
    request.program = copy_.programDir() + "/hkbcli";
    request.args = std::move(args);
    request.inputFile = dir_ / "input.txt";
    request.workingDir = dir_ / "";
    request.environment = {{"ZPKCIMDATA_CONF", dir_ / "zpkcimdata.conf"}};
    request.timeLimitSeconds = 120;
    return TOSSpecific::RunProcess(request);
  }
  TScratch dir_;
  ProgramCopy copy_{"hkbcli_run"};
};

TEST_F(ProgramRun, AServiceSessionFromCollectionToTransfer) {
  // "6" is Run All, so the shipped list holds five tests. "2" after Execute picks the processor
  // test. The single "n" after "4" answers the transfer question.
  const std::string session =
      "1\n1\nn\n"          // collect without options
      "1\ny\n-v\n"         // collect with HTML pages
      "3\n"
      "2\n1\n"             // list the tests
      "2\n2\n1\n\n"        // run the processor test once
      "6\n3\n\n"           // run all tests for three loops
      "x\n"
      "3\n2\n\nx\n"        // extended results of the processor test
      "4\n"
      "4\nn\n"             // send the newest collection
      "5\n";
  NORXZPK20::TProcessResult run = Run(session);
  ASSERT_EQ(run.outcome, NORXZPK20::TProcessResult::Outcome::kExited) << run.error;
  EXPECT_EQ(run.exitCode, 0);
  const std::string& out = run.output;
  // A prefix check: the output must open with the non-OEM main menu.
  EXPECT_EQ(out.rfind("Orx ZPK Interactive.\n\n1 - Data Collection.\n", 0), 0u) << out;
  // Two collections ran: the one without options and the one with "-v".
  EXPECT_EQ(Occurrences(out, "Collecting System Information...\n"), 2u);
  // The provider modules beside the program serve CIM data (the shipped machine profile).
  EXPECT_NE(out.find("  plugin: "), std::string::npos);
  // Every plugin line must report some instances.
  EXPECT_EQ(out.find("  plugin: 0 instance(s)"), std::string::npos);
  // The "-v" collection reports an HTML output.
  EXPECT_NE(out.find("_html\n"), std::string::npos);
  EXPECT_NE(out.find("1 Memory Test (System Memory)"), std::string::npos);
  EXPECT_NE(out.find("6 Run All Tests\n"), std::string::npos);
  EXPECT_NE(out.find("Running Processor Information Test for /proc/cpuinfo\nTest 1 of 1\n"
                     "Test Result: PASSED\nRead "),
            std::string::npos);
  EXPECT_NE(out.find("'I2C Test' is involved in all test.\n"), std::string::npos);
  EXPECT_NE(out.find("Running Memory Test for System Memory\nTest 3 of 3\nTest Result: PASSED\n"
                     "Memory pattern test of 64 MB: 4 patterns verified\n"),
            std::string::npos);
  EXPECT_NE(out.find("Running File System Read Test for /usr/lib\nTest 3 of 3\n"), std::string::npos);
  // Over three Run All loops, the BMC I2C test still runs once only.
  EXPECT_EQ(Occurrences(out, "Running BMC I2C Test for /sys/bus/i2c/devices\nTest 1 of 1\n"), 1u);
  EXPECT_EQ(Occurrences(out, "Running BMC I2C Test"), 1u);
  EXPECT_NE(out.find("Test: Processor Information Test\nTarget: /proc/cpuinfo\n"), std::string::npos);
  EXPECT_NE(out.find("Sent to " + dir_ / "dest/ZPK_"), std::string::npos);
  // The "n" answer sends exactly one collection to the destination.
  EXPECT_EQ(dir_.Count("dest"), 1u);
  // The run ends on the main-menu prompt: quitting prints nothing after it.
  EXPECT_TRUE(out.size() > 10 && out.find("Enter Number: ", out.size() - 16) != std::string::npos);
}

TEST_F(ProgramRun, ClosedInputAtAnyPromptEndsWithExitCodeZero) {
  // Each script ends the input at a different prompt. All of them must exit cleanly with 0.
  const char* scripts[] = {"", "1\n", "1\n1\n", "1\n1\ny\n", "4\n", "97\n",
                           "2\n", "2\n2\n", "2\n2\n2\n", "2\n3\n"};
  for (const char* script : scripts) {
    // The program is timed, to show that closed input ends it instead of looping on empty reads
    // well under the 120-second limit.
    auto start = std::chrono::steady_clock::now();
    NORXZPK20::TProcessResult run = Run(script);
    EXPECT_EQ(run.outcome, NORXZPK20::TProcessResult::Outcome::kExited) << '"' << script << '"';
    EXPECT_EQ(run.exitCode, 0) << script;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << script;
  }
}

TEST_F(ProgramRun, AutoCollectsAndSendsWithoutAnyMenu) {
  // "auto" skips the menus; it collects once and sends once.
  NORXZPK20::TProcessResult run = Run("", {"auto"});
  EXPECT_EQ(run.exitCode, 0) << run.error;
  EXPECT_EQ(run.output.find("Interactive"), std::string::npos);
  EXPECT_EQ(dir_.Count("out"), 1u);
  EXPECT_EQ(dir_.Count("dest"), 1u);
}

}  // namespace
}  // namespace hkbcli
