// Command-line parsing, the word mappings and the report of GKPTool.
#include "gkptool/gkp_tool.h"

#include <gtest/gtest.h>

#include <sstream>

#include "gkptool/gkp_test_support.h"
#include "platform/testing/temp_dir.h"
#include "platform/zpkos/fault_injection_env.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/variables_env.h"

namespace gkptool {
namespace {

using NORXZPK20::TOSSpecific;

class ToolTest : public ::testing::Test {
 protected:
  // The environment is set through variables_, which scope_ installs as the process environment
  // for the life of the fixture; every GKPTool made here writes its run log under logDir_/logs,
  // where logText reads it back.
  ToolTest() { variables_.Set("GKPTOOL_LOG_DIR", logDir_.path() + "/logs"); }

  // Builds argv as a real program gets it: "gkptool" first, a nullptr terminator last, and argc
  // counting only the strings, so {"--help"} gives argc 2. storage_ owns the strings the char
  // pointers point into, and the constructor parses them at once.
  std::unique_ptr<GKPTool> make(std::vector<std::string> args) {
    args.insert(args.begin(), "gkptool");
    storage_ = args;
    argv_.clear();
    // std::string::data() yields a non-const char* since C++17, which is what the constructor's
    // char** needs.
    for (std::string& a : storage_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    return std::make_unique<GKPTool>(static_cast<int>(storage_.size()), argv_.data(), out_);
  }
  // Joins every file in the log directory, so a search covers all runs made so far in the test,
  // not just the last tool's log.
  std::string logText() {
    std::string text;
    for (const std::string& name : TOSSpecific::ListDir(logDir_.path() + "/logs"))
      text += ReadFile(logDir_.path() + "/logs/" + name);
    return text;
  }

  TempDir logDir_;
  NORXZPK20::TVariablesEnv variables_;
  NORXZPK20::TScopedOSEnv scope_{&variables_};
  std::ostringstream out_;
  std::vector<std::string> storage_;
  std::vector<char*> argv_;
};

// Each row is an argument list and the parse it should give: the command word, the -l, -s and -t
// directories, the split -m and -o lists, the -a words mapped to codes, and the invalid flag. The
// -o "small" row shows a single word expanding to the eight OS words listed.
TEST_F(ToolTest, CommandLinesAsTheyAreParsed) {
  struct Case {
    std::vector<std::string> args;
    std::string command, local, second, target;
    std::vector<std::string> machineTypes, osWords;
    std::vector<int> archs;
    bool invalid;
  } cases[] = {
      {{"comparelocal", "-l", "L", "-s", "S", "-m", "7979", "-o", "rhel5", "-a", "x86"},
       "comparelocal", "L", "S", "", {"7979"}, {"rhel5"}, {1}, false},
      // A help option alone: no command word, the required options missing.
      {{"--help"}, "", "", "", "", {}, {}, {}, true},
      // Without -l the command line is invalid.
      {{"acquire", "-m", "7979", "-o", "rhel5", "-a", "x64"}, "acquire", "", "", "", {"7979"}, {"rhel5"}, {2}, true},
      // x86 and all: 1, 1, 2; an unknown item adds nothing and makes the line invalid.
      {{"copy", "-l", "L", "-m", "1", "-o", "w", "-a", "x86,all"}, "copy", "L", "", "", {"1"}, {"w"}, {1, 1, 2}, false},
      {{"copy", "-l", "L", "-m", "1", "-o", "w", "-a", "x86,sparc"}, "copy", "L", "", "", {"1"}, {"w"}, {1}, true},
      // "all" is case-sensitive; a second -o replaces the first.
      {{"x", "-l", "L", "-m", "1", "-o", "windows,ALL", "-a", "32"}, "x", "L", "", "", {"1"}, {"windows", "ALL"}, {1}, false},
      {{"x", "-l", "L", "-m", "1", "-o", "rhel5", "-o", "small", "-a", "64"}, "x", "L", "", "", {"1"},
       {"windows", "winpe", "rhel3", "rhel4", "rhel5", "sles9", "sles10", "sles11"}, {2}, false},
      // A single-dash option takes the next argument whatever it is; a lone last one is dropped.
      {{"x", "-l", "-s", "-m", "1", "-o", "w", "-a", "32", "-t"}, "x", "-s", "", "", {"1"}, {"w"}, {1}, false},
      // Empty items between commas are kept; a trailing comma ends the list.
      {{"x", "-l", "L", "-m", ",a,,b,", "-o", "w", "-a", "32"}, "x", "L", "", "", {"", "a", "", "b"}, {"w"}, {1}, false},
      // A first argument holding "-" is no command word; bare words are ignored.
      {{"-x", "-l", "L", "stray", "-m", "1", "-o", "w", "-a", "32"}, "", "L", "", "", {"1"}, {"w"}, {1}, false},
      // "--name=v" splits at the last "=": "--latest=a=b" is unknown.
      {{"acquire", "-l", "L", "-m", "1", "-o", "w", "-a", "32", "--latest=a=b"}, "acquire", "L", "", "", {"1"}, {"w"}, {1}, true},
      {{"acquire", "-l", "L", "-m", "1", "-o", "w", "-a", "32", "--version"}, "acquire", "L", "", "", {"1"}, {"w"}, {1}, true},
      {{"acquire", "-l", "L", "-m", "1", "-o", "w", "-a", "32", "--help-acquire"}, "acquire", "L", "", "", {"1"}, {"w"}, {1}, false},
  };
  // A fresh tool per row; the printed argument list labels any failure so the failing row can be
  // found.
  for (const Case& c : cases) {
    auto tool = make(c.args);
    std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(tool->getCommand(), c.command) << label;
    EXPECT_EQ(tool->getLocalDirectory(), c.local) << label;
    EXPECT_EQ(tool->getSecondDirectory(), c.second) << label;
    EXPECT_EQ(tool->getTargetDirectory(), c.target) << label;
    EXPECT_EQ(tool->getMachineTypes(), c.machineTypes) << label;
    EXPECT_EQ(tool->getOSWords(), c.osWords) << label;
    EXPECT_EQ(tool->getArchTypes(), c.archs) << label;
    EXPECT_EQ(tool->isInvalid(), c.invalid) << label;
  }
}

// "--proxy-port 8080" sets no port, and "8080" then falls to the bare-word rule and is ignored, so
// the line stays valid; --latest and --report set their flags without a value.
TEST_F(ToolTest, ProxyOptionsTakeValuesOnlyInTheEqualsForm) {
  auto tool = make({"acquire", "-l", "L", "-m", "1", "-o", "w", "-a", "32",
                    "--proxy-address=10.0.0.1", "--proxy-port", "8080", "--latest", "--report"});
  EXPECT_EQ(tool->getProxyAddress(), "10.0.0.1");
  EXPECT_EQ(tool->getProxyPort(), "");
  EXPECT_TRUE(tool->isLatest());
  EXPECT_TRUE(tool->isReport());
  EXPECT_FALSE(tool->isInvalid());
}

TEST_F(ToolTest, AUserAndPasswordInsideTheProxyAddressAreTakenOutOfItAndOfTheLog) {
  struct Case {
    std::vector<std::string> proxyOptions;
    std::string address, user, password;
  } cases[] = {
      {{"--proxy-address=http://pu:Pw:Addr5@10.0.0.1:3128/"}, "http://10.0.0.1:3128/", "pu", "Pw:Addr5"},
      // Given apart, user and password win.
      {{"--proxy-address=http://pu:Pw:Addr5@10.0.0.1/", "--proxy-user=u", "--proxy-password=p"}, "http://10.0.0.1/", "u",
       "p"},
      {{"--proxy-address=http://10.0.0.1/"}, "http://10.0.0.1/", "", ""},
  };
  // Each row adds its proxy options to the same valid acquire line, so only the proxy fields
  // differ between tools.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"acquire", "-l", "L", "-m", "1", "-o", "w", "-a", "32"};
    args.insert(args.end(), c.proxyOptions.begin(), c.proxyOptions.end());
    auto tool = make(args);
    EXPECT_EQ(tool->getProxyAddress(), c.address) << c.proxyOptions[0];
    EXPECT_EQ(tool->getProxyUser(), c.user) << c.proxyOptions[0];
    EXPECT_EQ(tool->getProxyPassword(), c.password) << c.proxyOptions[0];
  }
  // "Addr5" appears only inside the embedded password, so finding it nowhere in the logs of all
  // three runs shows the address was logged without its password.
  EXPECT_EQ(logText().find("Addr5"), std::string::npos) << logText();
}

TEST_F(ToolTest, PasswordsNeverReachTheLogAndComeFromTheEnvironmentWhenNotGiven) {
  {
    auto tool = make({"acquire", "-l", "L", "-m", "1", "-o", "w", "-a", "32",
                      "--proxy-password=Secret1", "--proxy-password", "-Secret2", "--proxy-user=u"});
    EXPECT_EQ(tool->getProxyPassword(), "");  // the last one, "--proxy-password" alone
  }
  // The variable is set only after the first block, so the first tool's empty password is not from
  // the environment; the second pair shows an explicit option outranks the variable.
  variables_.Set(kProxyPasswordEnvironment, "FromEnv3");
  {
    auto tool = make({"acquire", "-l", "L", "-m", "1", "-o", "w", "-a", "32"});
    EXPECT_EQ(tool->getProxyPassword(), "FromEnv3");
    auto given = make({"acquire", "-l", "L", "-m", "1", "-o", "w", "-a", "32",
                       "--proxy-password=Given4"});
    EXPECT_EQ(given->getProxyPassword(), "Given4");
  }
  // Hidden before the log is read; the variable's value must not be in the log either.
  variables_.Hide(kProxyPasswordEnvironment);
  std::string log = logText();
  // The logged command line keeps the option names and replaces the value of the "=" form and the
  // argument following the bare form with "***".
  EXPECT_NE(log.find("--proxy-password=*** --proxy-password *** --proxy-user=u "), std::string::npos) << log;
  for (const char* secret : {"Secret1", "Secret2", "FromEnv3", "Given4"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// OS words are matched case-insensitively (WINDOWSXP, RHEL5); a word with a leading number maps to
// that number ("103", "7abc" gives 7); "all" gives 999; unknown words give 0. The architecture
// words take only x86/32 to 1 and x64/64 to 2, so "x86_64" is 0.
TEST(GKPToolWords, OSWordsMapToOSCodes) {
  struct Case {
    const char* word;
    int code;
  } cases[] = {{"windowsXP", 103}, {"WINDOWSXP", 103}, {"xp", 103},    {"win7", 103},
               {"rhel7", 103},     {"RHEL5", 203},     {"rhel3", 201}, {"winpe", 104},
               {"sles8", 204},     {"sles11", 207},    {"all", 999},   {"103", 103},
               {"7abc", 7},        {"vmware4", 203},   {"vmware42", 201}, {"vmware3", 201},
               {"vmware", 201},    {"none", 0},        {"", 0},        {"solaris", 0}};
  for (const Case& c : cases) EXPECT_EQ(GKPTool::getOSType(c.word), c.code) << c.word;
  EXPECT_EQ(GKPTool::getArchType("x86"), 1);
  EXPECT_EQ(GKPTool::getArchType("32"), 1);
  EXPECT_EQ(GKPTool::getArchType("x64"), 2);
  EXPECT_EQ(GKPTool::getArchType("64"), 2);
  EXPECT_EQ(GKPTool::getArchType("x86_64"), 0);
}

// "--bogus" makes the line invalid, and an invalid line's report starts with the usage text, then
// the code's text row, then "returnCode=".
TEST_F(ToolTest, ReportPrintsUsageResultTextAndCode) {
  auto tool = make({"comparelocal", "-l", "L", "-s", "S", "-m", "1", "-o", "w", "-a", "32", "--bogus"});
  tool->report(23);
  std::string out = out_.str();
  EXPECT_EQ(out.rfind("\nUsage: gkptool [command] [options]\n", 0), 0u);
  EXPECT_NE(out.find("    gkptool copy -l path1 -t path2 -m 9999 -o windows2003 -a x64\n\n"
                     "There is no GKP under l path or s path for current machine type, OS and "
                     "Architecture.\nreturnCode=23\n"),
            std::string::npos)
      << out;
  // out_ is shared by every tool of the fixture, so it is emptied before each report is checked.
  out_.str("");
  auto valid = make({"comparelocal", "-l", "L", "-s", "S", "-m", "1", "-o", "w", "-a", "32"});
  valid->report(0);
  EXPECT_EQ(out_.str(), "Success.\nreturnCode=0\n");
  out_.str("");
  valid->report(7);  // no row: only the code
  EXPECT_EQ(out_.str(), "returnCode=7\n");
}

// The package's one platform entry {"7979", 203, 1} is what "-m 7979 -o rhel5 -a x86" selects:
// rhel5 maps to 203 and x86 to 1, as the word test shows.
TEST_F(ToolTest, ACopyThatCannotBeWrittenIs51AndLeavesNoPartialFile) {
  TempDir work;
  const std::string name = "orx_utl_gkp_1.00_7979_rhel5_32";
  testing::writePackage(work.path() + "/pkgs", name, "1.00", {{"7979", 203, 1}});
  const std::string target = work.path() + "/target";
  NORXZPK20::TFaultInjectionEnv faults(&variables_);
  // The first write to a path under target fails with ENOSPC, and only that one.
  faults.Fail(NORXZPK20::TFaultInjectionEnv::Op::kWrite, target + "/", ENOSPC, 1);
  // The fault layer is built on variables_, and from here on it is the environment the tool runs
  // in.
  NORXZPK20::TScopedOSEnv scoped(&faults);
  auto tool = make({"copy", "-l", work.path() + "/pkgs", "-t", target, "-m", "7979", "-o", "rhel5", "-a", "x86"});
  // 51 is the copy command's IO error code, whose text row the output check below expects.
  EXPECT_EQ(tool->run(), 51);
  // Exactly one injection shows that one of the package's writes under target was the one that
  // failed.
  EXPECT_EQ(faults.InjectedCount(), 1);
  // The three other files were copied; the one whose write failed is not there, not even in part.
  std::vector<std::string> copied = TOSSpecific::ListDir(target);
  EXPECT_EQ(copied.size(), 3u);
  EXPECT_NE(out_.str().find("IO error for copy, maybe this cause due to write permissions or free space.\n"
                            "returnCode=51\n"),
            std::string::npos);
}

}  // namespace
}  // namespace gkptool
