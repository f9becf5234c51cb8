// The built gkptool run as a user would: its output, exit code and run log,
// for the local commands.
#include <gtest/gtest.h>

#include <filesystem>

#include "gkptool/gkp_return_codes.h"
#include "gkptool/gkp_test_support.h"
#include "platform/zpkos/os_specific.h"

namespace gkptool {
namespace {

namespace fs = std::filesystem;
using NORXZPK20::TOSSpecific;
using testing::ToolRun;
using testing::writePackage;

class GkptoolRun : public ::testing::Test {
 protected:
  // Runs the copied program in the scratch directory with GKPTOOL_LOG_DIR set. The default is
  // "<scratch>/log", so each test reads only its own run logs.
  ToolRun gkptool(const std::vector<std::string>& args, const std::string& logDir = "") {
    return testing::runGkptool(copy_, args, dir_.path(),
                               {{"GKPTOOL_LOG_DIR", logDir.empty() ? dir_.path() + "/log" : logDir}});
  }
  // Reads back the log text from the same default directory that gkptool() uses.
  std::string logText(const std::string& logDir = "") {
    return testing::runLogs(logDir.empty() ? dir_.path() + "/log" : logDir);
  }
  std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
  // A local directory with two 32-bit RHEL 5 packages and a 64-bit one.
  void writeLocalSet(const std::string& dir) {
    writePackage(dir, "orx_utl_gkp_1.00_7979_rhel5_32", "1.00", {{"7979", 203, 1}});
    writePackage(dir, "orx_utl_gkp_1.10_7979_rhel5_32", "1.10", {{"7979", 203, 1}});
    // This package is older (0.90) but is the only 64-bit one, so an x64 run must pick it over the
    // newer 32-bit packages.
    writePackage(dir, "orx_utl_gkp_0.90_7979_rhel5_64", "0.90", {{"7979", 203, 2}, {"8080", 203, 2}});
  }

  TempDir dir_;
  ProgramCopy copy_{"gkptool_run"};
};

// The program prints the usage text framed by newlines, before any other output.
std::string usage() { return "\n" + std::string(gkpUsageText()) + "\n"; }

// With no command at all, the exit code is 1, and the log still gets both banners, the reason and
// the return code.
TEST_F(GkptoolRun, NoArgumentPrintsUsageAndInvalidCommandLine) {
  ToolRun run = gkptool({});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, usage() + "Invalid Command line.\nreturnCode=1\n");
  std::string log = logText();
  EXPECT_NE(log.find("--- GKP tool 1.00 log opened  --------------------------\n"), std::string::npos);
  EXPECT_NE(log.find("]:\tNo argument is given.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("]:\treturnCode=1\n"), std::string::npos);
  EXPECT_NE(log.find("--- GKP tool 1.00 log closed  --------------------------\n"), std::string::npos);
  // The usage text keeps its trailing blanks.
  EXPECT_NE(run.output.find("\nCommands: \n"), std::string::npos);
  EXPECT_NE(run.output.find("\n    gkptool --help \n"), std::string::npos);
}

// Exit codes as traced by the cases: 21 when only the local side has a match, 22 when the second
// directory's package is newer, 20 when both hold the same version, and 23 when nothing matches on
// either side.
TEST_F(GkptoolRun, CompareLocalReportsWhichDirectoryHoldsTheLatestPackage) {
  writeLocalSet(path("a"));
  writePackage(path("b"), "orx_utl_gkp_1.20_7979_rhel5_32", "1.20", {{"7979", 203, 1}});
  writePackage(path("same"), "orx_utl_gkp_1.10_7979_rhel5_32", "1.10", {{"7979", 203, 1}});
  struct Case {
    std::string local, second, arch;
    int code;
    std::string latest;
  } cases[] = {
      {path("a"), path("missing"), "x86", 21, path("a/orx_utl_gkp_1.10_7979_rhel5_32")},
      {path("a"), path("b"), "x86", 22, path("b/orx_utl_gkp_1.20_7979_rhel5_32")},
      {path("a"), path("same"), "x86", 20, path("a/orx_utl_gkp_1.10_7979_rhel5_32")},
      {path("missing"), path("b"), "x64", 23, ""},
      // The architecture picks another package of the same directory.
      {path("a"), path("b"), "x64", 21, path("a/orx_utl_gkp_0.90_7979_rhel5_64")},
  };
  for (const Case& c : cases) {
    ToolRun run = gkptool({"comparelocal", "-l", c.local, "-s", c.second, "-m", "7979", "-o", "rhel5",
                       "-a", c.arch});
    EXPECT_EQ(run.exitCode, c.code) << run.output;
    std::string expected;
    if (!c.latest.empty()) {
      // The version is the four characters after "gkp_". For example,
      // ".../orx_utl_gkp_1.20_7979_rhel5_32" gives "1.20".
      std::string version = c.latest.substr(c.latest.find("gkp_") + 4, 4);
      expected = "Latest supported GKP=" + c.latest + "\nVersion=" + version + "\n";
    }
    // Every run ends with its return-code text and a "returnCode=N" line, even when no package
    // line is printed.
    expected += std::string(*gkpReturnCodeText(c.code)) + "\nreturnCode=" + std::to_string(c.code) + "\n";
    EXPECT_EQ(run.output, expected);
  }
}

// An unrecognised option only adds the usage text in front. The comparison still runs and returns
// 21.
TEST_F(GkptoolRun, AnUnknownOptionPrintsTheUsageFirstAndStillCompares) {
  writeLocalSet(path("a"));
  ToolRun run = gkptool({"comparelocal", "-l", path("a"), "-s", path("none"), "-m", "7979", "-o",
                     "rhel5", "-a", "x86", "--colour=blue"});
  EXPECT_EQ(run.exitCode, 21);
  EXPECT_EQ(run.output, usage() + "Latest supported GKP=" + path("a/orx_utl_gkp_1.10_7979_rhel5_32") +
                            "\nVersion=1.10\n" + std::string(*gkpReturnCodeText(21)) + "\nreturnCode=21\n");
}

TEST_F(GkptoolRun, CopyAndExpandThePackageThatFits) {
  writeLocalSet(path("pkgs"));
  const std::vector<std::string> fit = {"-m", "7979", "-o", "rhel5", "-a", "x86"};
  auto args = [&](const char* command, std::vector<std::string> extra) {
    std::vector<std::string> all{command, "-l", path("pkgs")};
    all.insert(all.end(), extra.begin(), extra.end());
    all.insert(all.end(), fit.begin(), fit.end());
    return all;
  };

  // The target "copied/deep" does not exist yet, so copy has to create the nested directories.
  ToolRun copy = gkptool(args("copy", {"-t", path("copied/deep")}));
  EXPECT_EQ(copy.exitCode, 0) << copy.output;
  EXPECT_NE(copy.output.find("Latest supported GKP=" + path("pkgs/orx_utl_gkp_1.10_7979_rhel5_32")),
            std::string::npos);
  std::vector<std::string> copied = TOSSpecific::ListDir(path("copied/deep"));
  EXPECT_EQ(copied, (std::vector<std::string>{
                        "orx_utl_gkp_1.10_7979_rhel5_32.chg", "orx_utl_gkp_1.10_7979_rhel5_32.txt",
                        "orx_utl_gkp_1.10_7979_rhel5_32.xml", "orx_utl_gkp_1.10_7979_rhel5_32.zip"}));

  ToolRun expand = gkptool(args("expand", {"-t", path("expanded")}));
  EXPECT_EQ(expand.exitCode, 0) << expand.output;
  EXPECT_EQ(ReadFile(path("expanded/payload/setup.sh")), "#!/bin/sh\necho setup\n");
  EXPECT_TRUE(fs::exists(path("expanded/orx_utl_gkp_1.10_7979_rhel5_32.xml")));
  // Expansion is logged as an executed command line.
  EXPECT_NE(logText().find("Execute command: (\""), std::string::npos);

  // Nothing fits: 2; no target: 1 for both commands.
  ToolRun none = gkptool({"copy", "-l", path("pkgs"), "-t", path("x"), "-m", "7979", "-o", "sles11", "-a", "x86"});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.output, std::string(*gkpReturnCodeText(2)) + "\nreturnCode=2\n");
  // Leaving out -t makes both copy and expand fail with 1. The check on "x" confirms that the
  // earlier run with no matching package created nothing.
  EXPECT_EQ(gkptool(args("copy", {})).exitCode, 1);
  EXPECT_EQ(gkptool(args("expand", {})).exitCode, 1);
  EXPECT_FALSE(fs::exists(path("x")));
}

// The archive holds an entry that climbs two levels out of the target. The whole unpack is refused
// with 60, so even the harmless "fine.txt" is not written.
TEST_F(GkptoolRun, ExpandRefusesAHostileArchiveAndWritesNothingOutsideTheTarget) {
  writePackage(path("pkgs"), "orx_utl_gkp_1.00_7979_rhel5_32", "1.00", {{"7979", 203, 1}},
               {{"fine.txt", "fine"}, {"../../escaped.txt", "planted"}});
  ToolRun run = gkptool({"expand", "-l", path("pkgs"), "-t", path("target"), "-m", "7979", "-o",
                     "rhel5", "-a", "32"});
  EXPECT_EQ(run.exitCode, 60) << run.output;
  EXPECT_NE(run.output.find(std::string(*gkpReturnCodeText(60)) + "\nreturnCode=60\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(path("escaped.txt")));
  EXPECT_FALSE(fs::exists(dir_.path() + "/../escaped.txt"));
  EXPECT_FALSE(fs::exists(path("target/fine.txt")));
  // The package XML is still copied (the unpacking alone failed).
  EXPECT_TRUE(fs::exists(path("target/orx_utl_gkp_1.00_7979_rhel5_32.xml")));
}

TEST_F(GkptoolRun, TheRunLogLandsInTheNamedDirectoryOrSaysWhyNot) {
  ToolRun run = gkptool({"comparelocal", "-l", path("none"), "-s", path("none2"), "-m", "7979", "-o",
                     "rhel5", "-a", "32"},
                    path("made/for/log"));
  EXPECT_EQ(run.exitCode, 23);
  std::vector<std::string> files = TOSSpecific::ListDir(path("made/for/log"));
  ASSERT_EQ(files.size(), 1u);
  // Only the length is compared, because the file name carries the start time: "GKPTool_log_" plus
  // 14 digits plus ".log".
  EXPECT_EQ(files[0].size(), std::string("GKPTool_log_20261215080000.log").size());
  EXPECT_NE(logText(path("made/for/log")).find("]:\tCommand execute: "), std::string::npos);

  // A log directory that cannot be created: every entry says so on standard error, the run completes.
  TOSSpecific::WriteFileAtomic(path("blocker"), "a file, not a directory");
  ToolRun blocked = gkptool({"comparelocal", "-l", path("none"), "-s", path("none2"), "-m", "7979",
                         "-o", "rhel5", "-a", "32"},
                        path("blocker/log"));
  EXPECT_EQ(blocked.exitCode, 23);
  EXPECT_NE(blocked.output.find("open run log file[" + path("blocker/log/GKPTool_log_")), std::string::npos)
      << blocked.output;
  EXPECT_NE(blocked.output.find("returnCode=23\n"), std::string::npos);
}

}  // namespace
}  // namespace gkptool
