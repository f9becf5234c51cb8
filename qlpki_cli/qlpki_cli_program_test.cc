// Runs of the real qlpki_cli, as a user would start it, from a temporary copy
// of the program directory with its log directory set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/tables/return_codes.h"
#include "framework/word_wrap.h"
#include "platform/testing/program_copy.h"
#include "platform/testing/temp_dir.h"
#include "platform/zpkos/os_specific.h"

namespace {

namespace fs = std::filesystem;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TProcessRequest;
using NORXZPK20::TProcessResult;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using Args = ProgramCopy::Args;
using Env = ProgramCopy::Env;

// An update-pack descriptor for the simulated machine (7979, RHEL 5).
const char kPackDescriptor[] =
    "<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateProduct\">\n"
    "<PROPERTY NAME=\"Version\" TYPE=\"string\">\n<VALUE>1.00</VALUE>\n</PROPERTY>\n"
    "<PROPERTY.ARRAY NAME=\"applicableMachineTypes\" TYPE=\"string\">\n"
    "<VALUE.ARRAY><VALUE>7979</VALUE></VALUE.ARRAY>\n</PROPERTY.ARRAY>\n"
    "<PROPERTY.ARRAY NAME=\"applicableOperatingSystems\" TYPE=\"uint16\">\n"
    "<VALUE.ARRAY><VALUE>203</VALUE></VALUE.ARRAY>\n</PROPERTY.ARRAY>\n"
    "</INSTANCE>\n";

// The console's word wrap of a return-code message when the output is no terminal.
std::string consoleText(int code) { return wordWrap(getReturnCodeText(code) + "\r\n", 80); }

// A copy of the program directory with the runs of its qlpki_cli.
class QlpkiCopy : public ProgramCopy {
 public:
  QlpkiCopy() : ProgramCopy("qlpki_run") {}

  TProcessResult run(const Args& args, Env env = {}) const { return ProgramCopy::run("qlpki_cli", args, env); }

  TProcessResult runAsNobody(const Args& args) const {
    TProcessRequest request = ProgramCopy::request("qlpki_cli", args);
    request.args.insert(request.args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", request.program});
    request.program = "setpriv";
    return TOSSpecific::RunProcess(request);
  }

  std::string result() const { return logFile("common_result.xml"); }
  std::string programFile(const std::string& name) const { return ReadFile(programDir() + "/" + name); }
  // Puts an update-pack descriptor into `dir`.
  void addPack(const std::string& dir) const {
    fs::create_directories(dir);
    std::ofstream(dir + "/qlpk_test_pack.xml") << kPackDescriptor;
  }
};

bool WellFormedXml(const std::string& path) {
  TProcessRequest request;
  request.program = "xmllint";
  request.args = {"--noout", path};
  request.timeLimitSeconds = 30;
  TProcessResult result = TOSSpecific::RunProcess(request);
  return result.outcome == TProcessResult::Outcome::kExited && result.exitCode == 0;
}

TEST(QlpkiCliRun, CommandsAndTheirExitCodes) {
  struct Case {
    Args args;
    int exitCode;
    std::vector<std::string> output;   // each appears in the console output
    std::vector<std::string> log;      // each appears in the log
    std::vector<std::string> absent;   // none appears in the output
  };
  const std::string banner = "\nQuenlo Pack Installer Version 4.00.51\nActive Machine Type: ";
  const Case cases[] = {
      {{},
       10,
       {"\nInitializing,Please wait...\nCommand Line Errors: \nYou did not enter a command, please try again.\n" +
        consoleText(10)},
       {"cfgmodel ArgumentErrors() exists."},
       {"Help is not available", "Quenlo Pack Installer", "Unable to gather Machine Type"}},
      {{"-V"}, 0, {banner}, {"QLPKI successfully exited with a return code: 0"}, {"step is not part of this build"}},
      {{"compare"},
       0,
       {banner + "7979, OS: RHEL 5 (64 bit)\n", "Gathering Inventory  done\n",
        "Querying Updates done\n", "Comparing Updates \n", "\nLegend:\n"},
       {"Valid QLPK found: qlpk_7979_example.xml", "Controller 1 finished successfully.",
        "Controller 2 finished successfully.", "Controller 3 finished successfully.",
        "QLPKI successfully exited with a return code: 0"},
       {"Unable to gather Machine Type", "step is not part of this build"}},
      // The remote menu meets the end of the input: no one can name the system.
      {{"update", "--remote-dir=x"},
       10,
       {"Enter remote machine address: ", "\nInvalid Command Line:  Incorrect arguments"},
       {"RemoteController failed to complete.", "Controller 7 finished"},
       {"Gathering Inventory"}},
      {{"compare", "--proxy-port=8080"}, 10, {"Command Line Errors: \nInvalid Arguments: --proxy-port=8080 \n"}, {}, {}},
      {{"bootable"}, 10, {"Invalid command given, you entered: bootable \n"}, {}, {}},
      {{"update", "-h"}, 0, {"\nUsage: qlpki_cli update [options]\n"}, {}, {"Active Machine Type", "compare [options]"}},
      {{"-h"}, 0, {"\nUsage: qlpki_cli <command> [options]\n"}, {}, {"Active Machine Type"}},
      {{"--acquire-help"}, 0, {"\nUsage: qlpki_cli acquire [options]\n"}, {}, {}},
      {{"cv", "--help"}, 0, {"\nUsage: qlpki_cli tarvisle <mode> [options]\n"}, {}, {}},
      {{"compare", "--no-such-option"}, 10, {"Command Line Errors: \nInvalid Arguments: --no-such-option \n"}, {}, {}},
  };
  for (const Case& c : cases) {
    QlpkiCopy copy;
    TProcessResult result = copy.run(c.args);
    std::string what = ::testing::PrintToString(c.args) + "\n" + result.output;
    ASSERT_EQ(result.outcome, TProcessResult::Outcome::kExited) << what;
    EXPECT_EQ(result.exitCode, c.exitCode) << what;
    std::string logs = copy.logs();
    for (const std::string& text : c.output) EXPECT_THAT(result.output, HasSubstr(text)) << what;
    for (const std::string& text : c.log) EXPECT_THAT(logs, HasSubstr(text)) << what;
    for (const std::string& text : c.absent) EXPECT_THAT(result.output, Not(HasSubstr(text))) << what;
  }
}

TEST(QlpkiCliRun, TheBannerReachesTheConsoleAfterAFailedPreparation) {
  QlpkiCopy copy;
  ASSERT_TRUE(fs::remove(copy.programDir() + "/libzpknsp_machineprofile.so"));
  TProcessResult result = copy.run({"-V"});
  ASSERT_EQ(result.outcome, TProcessResult::Outcome::kExited) << result.output;
  EXPECT_EQ(result.exitCode, 20) << result.output;
  EXPECT_THAT(result.output, HasSubstr("\nQuenlo Pack Installer Version 4.00.51\nActive Machine Type: "));
  EXPECT_THAT(result.output, HasSubstr("Inventory Error:  See "));
}

TEST(QlpkiCliRun, LicenseIsPrintedWhole) {
  QlpkiCopy copy;
  TProcessResult result = copy.run({"--license"});
  EXPECT_EQ(result.exitCode, 0);
  std::string license = copy.programFile("license");
  ASSERT_THAT(license, StartsWith("qlpki licence"));
  EXPECT_EQ(result.output, "\n" + license);
}

TEST(QlpkiCliRun, RefusesToRunWithoutAdministratorRights) {
  QlpkiCopy copy;
  for (const Args& args : {Args{"compare"}, Args{"--license"}}) {
    TProcessResult result = copy.runAsNobody(args);
    ASSERT_EQ(result.outcome, TProcessResult::Outcome::kExited) << result.error;
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.output, "\nQLPKI must be run in  a super-user mode.\n");
  }
  EXPECT_FALSE(fs::exists(copy.logDir));
}

TEST(QlpkiCliRun, CommandFileWithQuotedPathAndCommandLineOverride) {
  QlpkiCopy copy;
  std::string file = copy.write("run cmds.txt", "compare\n--local=\"" + copy.dir() + "/my packs\"\n-u\n");
  copy.addPack(copy.dir() + "/my packs");
  // One value for the quoted path: the run passes the argument check, finds
  // the pack there and runs its steps; the query cannot parse the bare
  // descriptor instance (no CIM document around it).
  TProcessResult fromFile = copy.run({"-c", copy.dir() + "/run cmds.txt"});
  EXPECT_EQ(fromFile.exitCode, 34) << fromFile.output;
  EXPECT_THAT(copy.logs(), HasSubstr("] Command File: " + file + "\n"));
  EXPECT_THAT(copy.logs(), HasSubstr("Valid QLPK found: qlpk_test_pack.xml"));

  // The command line's --local wins (its directory holds no pack); the
  // file's is dropped, not repeated.
  std::string options = copy.write("opts.txt", "--local=\"" + copy.dir() + "/my packs\" -u");
  TProcessResult both = copy.run({"compare", "--local=/other", "--commands=" + options});
  EXPECT_EQ(both.exitCode, 33) << both.output;
  EXPECT_THAT(both.output, Not(HasSubstr("Too many occurences")));
  EXPECT_THAT(copy.logs(), HasSubstr("Could not find a QLPK in the following locations: /other/ "));

  TProcessResult missing = copy.run({"compare", "-c", "absent.txt"});
  EXPECT_EQ(missing.exitCode, 10);
  EXPECT_THAT(missing.output, HasSubstr("Invalid Arguments: -c absent.txt \nFile absent.txt not found.\n"));
}

TEST(QlpkiCliRun, PasswordsNeverReachTheLog) {
  QlpkiCopy copy;
  TProcessResult result =
      copy.run({"update", "--remote-dir=x", "--remote-password=top,secret", "--remote-user=admin"});
  EXPECT_EQ(result.exitCode, 10) << result.output;  // no remote address, no one at the menu
  std::string logs = copy.logs();
  EXPECT_THAT(logs, HasSubstr("update --remote-dir=x --remote-password=*** --remote-user=admin \n"));
  EXPECT_THAT(logs + result.output, Not(HasSubstr("secret")));
}

TEST(QlpkiCliRun, CommonResultIsWellFormedForBothEndings) {
  QlpkiCopy copy;
  copy.run({"compare", "-i", "nosuch"});  // an unknown update id: a generic failure
  std::string failed = copy.result();
  EXPECT_THAT(failed, StartsWith("<COMMONRESULT>\n\t<ERROR>Yes</ERROR>\n\t<MESSAGE>Generic Failure: "));
  // The message's quotes are escaped.
  EXPECT_THAT(failed, HasSubstr("called QLPKI*.log where &quot;*&quot; includes"));
  EXPECT_THAT(failed, HasSubstr("\n\t<LOGFILE>" + copy.logDir + "/QLPKI_"));
  EXPECT_THAT(failed, EndsWith(".log</LOGFILE>\n</COMMONRESULT>"));
  EXPECT_TRUE(WellFormedXml(copy.logDir + "/common_result.xml"));

  copy.run({"update", "--help"});  // a help display ends with a finished message
  EXPECT_THAT(copy.result(), StartsWith("<COMMONRESULT>\n\t<MESSAGE>done</MESSAGE>\n\t<LOGFILE>"));
  EXPECT_TRUE(WellFormedXml(copy.logDir + "/common_result.xml"));
}

TEST(QlpkiCliRun, LogDirectoryIsCreatedAndLogLevelIsBounded) {
  QlpkiCopy copy;
  copy.logDir = copy.dir() + "/deep/er/logs";  // no trailing separator
  TProcessResult result = copy.run({"-V"}, {{"ZPK_LOGLEVEL", "9"}});
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_TRUE(fs::is_directory(copy.logDir));
  EXPECT_EQ(ReadFile(copy.dir() + "/program/multinodeinfo.txt"), "1\n");
  // Level 9 is taken as 1: failures and warnings only (an inventory file
  // that cannot be read is a failure).
  copy.run({"-V"}, {{"ZPK_LOGLEVEL", "9"}, {"QLPKI_INVFILE", copy.dir() + "/absent.xml"}});
  std::string logs = copy.logs();
  EXPECT_THAT(logs, HasSubstr("[0] Cannot Open QLPKI_INVFILE!!! " + copy.dir() + "/absent.xml"));
  EXPECT_THAT(logs, Not(HasSubstr("[2]")));
  EXPECT_THAT(logs, Not(HasSubstr("[3]")));
}

TEST(QlpkiCliRun, TimeStampFromTheEnvironmentStaysInsideTheLogDirectory) {
  QlpkiCopy copy;
  copy.run({"-V"}, {{"ORX_QLPKI_GUI_T", "../../escaped/x"}});
  std::vector<std::string> logs;
  for (const auto& entry : fs::directory_iterator(copy.logDir)) {
    if (entry.path().extension() == ".log") logs.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_THAT(logs[0], EndsWith("_.._.._escaped_x.log"));
  EXPECT_FALSE(fs::exists(copy.dir() + "/escaped"));
}

}  // namespace

namespace {

TEST(QlpkiCliRun, CompareValidatesTheUpdatePackOfItsDirectory) {
  QlpkiCopy copy;
  std::string empty = copy.dir() + "/no pack";
  fs::create_directories(empty);
  TProcessResult missing = copy.run({"compare", "-l", empty});
  EXPECT_EQ(missing.exitCode, 33) << missing.output;
  EXPECT_THAT(copy.logs(), HasSubstr("Could not find a QLPK in the following locations: " + empty + "/ "));
  EXPECT_THAT(missing.output, HasSubstr(consoleText(33)));
  EXPECT_THAT(missing.output, Not(HasSubstr("Gathering Inventory")));
  EXPECT_THAT(copy.result(), HasSubstr("<ERROR>Yes</ERROR>"));

  // Without -l the program directory is searched; the pack of another
  // machine does not fit.
  fs::remove(copy.dir() + "/program/qlpk_7979_example.xml");
  std::string other = kPackDescriptor;
  other.replace(other.find("7979"), 4, "8888");
  copy.write("program/qlpk_other.xml", other);
  TProcessResult otherMachine = copy.run({"compare"});
  EXPECT_EQ(otherMachine.exitCode, 33) << otherMachine.output;

  QlpkiCopy withPack;
  std::string pack = withPack.dir() + "/pack";
  withPack.addPack(pack);
  TProcessResult found = withPack.run({"compare", "-l", pack});
  EXPECT_NE(found.exitCode, 33) << found.output;
  EXPECT_THAT(withPack.logs(), HasSubstr("Valid QLPK found: qlpk_test_pack.xml"));
  EXPECT_THAT(withPack.logs(), HasSubstr("Controller 1 finished"));  // the steps begin
}

}  // namespace

// A password that begins with "-" is the value of its option: it appears in
// no console text, log or result file.
TEST(QlpkiCliRun, PasswordValueBeginningWithADashStaysSecret) {
  QlpkiCopy copy;
  TProcessResult result = copy.run({"acquire", "--proxy-password", "-Secret123"});
  ASSERT_EQ(result.outcome, TProcessResult::Outcome::kExited) << result.error;
  EXPECT_THAT(result.output, Not(HasSubstr("Secret123")));
  ASSERT_FALSE(copy.logs().empty());
  EXPECT_THAT(copy.logs(), Not(HasSubstr("Secret123")));
  EXPECT_THAT(copy.logs(), HasSubstr("--proxy-password ***"));
  for (const auto& entry : fs::directory_iterator(copy.logDir)) {
    EXPECT_THAT(ReadFile(entry.path().string()), Not(HasSubstr("Secret123"))) << entry.path();
  }
}

// A log directory that cannot be created is said once on the console; the
// run goes on and no text names the missing log file.
TEST(QlpkiCliRun, LogDirectoryThatCannotBeCreated) {
  QlpkiCopy copy;
  const std::string blocker = copy.write("blocker", "a file where the log directory should go");
  copy.logDir = blocker + "/logs";
  TProcessResult result = copy.run({"acquire", "--bogus"});
  ASSERT_EQ(result.outcome, TProcessResult::Outcome::kExited) << result.error;
  EXPECT_EQ(result.exitCode, 10);
  const std::string notice = "Cannot create the log file " + copy.logDir + "/QLPKI_";
  ASSERT_THAT(result.output, HasSubstr(notice));
  EXPECT_EQ(result.output.find(notice), result.output.rfind(notice));  // once
  EXPECT_THAT(result.output, HasSubstr("The run goes on without a log file."));
  EXPECT_THAT(result.output, Not(HasSubstr(".log file in ORX_Support directory")));
}
