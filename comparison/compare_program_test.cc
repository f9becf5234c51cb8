// The comparison as a user meets it: qlpki_cli run from a copy of the program
// directory on the simulated machine with the example update pack.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

// Package names of the UEFI and IMM rows, as they head their lines in kReport; the tests below
// build expected lines and select options from them.
const char kUefi[] = "orx_fw_uefi_gge146a-1.16_linux_32-64";
const char kImm[] = "orx_fw_imm_yuoo89a-1.42_linux_32-64";

// The report of a plain compare of the example pack: one line per row, in
// list order (by the updates' Order), with every selection reason.
const char* const kReport[] = {
    "\norx_fw_uefi_gge146a-1.16_linux_32-64, System UEFI Firmware Update 1.16, Update selected, "
    "Installed version is back-level\n",
    "orx_fw_imm_yuoo89a-1.42_linux_32-64, Integrated Management Module Firmware 1.42, Not selected, "
    "updateSelection in XML set to never\n",
    "orx_fw_dsa_dsyta2x-3.50_linux_32-64, Diagnostics Firmware 3.50, Update selected, Installed "
    "version is back-level\n",
    "orx_fw_raid_fw1102-11.0.2_linux_32-64, RAID Controller Firmware 11.0.2, Update selected, "
    "updateSelection in XML set to always\n",
    "orx_fw_nic_bcm527-5.2.7_linux_32-64, Ethernet Boot Agent Firmware 5.2.7, Not selected, "
    "Installed version at requested level\n",
    "orx_fw_nicrom_bcm521-5.2.1_linux_32-64, Ethernet Option ROM Firmware 5.2.1, Not selected, "
    "Installed version is more recent\n",
    "orx_dd_sasraid-4.10_rhel5_32-64, SAS RAID Controller Adapter Driver 4.10, Update selected, "
    "Installed version is back-level\n",
    "orx_dd_gbeadapter-1.9.0_rhel5_32-64, Gigabit Ethernet Adapter Driver 1.9.0, Update selected, "
    "Installed version is back-level\n",
    "orx_dd_netdrv-2.2.0_rhel5_32-64, Network Driver 2.2.0, Update selected, Installed version is "
    "back-level\n",
    "orx_dd_stordrv-3.0.4-2_rhel5_32-64, Storage Driver 3.0.4, Not selected, Installed version at "
    "requested level\n",
};

// Each test gets its own program copy, so files a test removes, adds or edits stay within that
// test.
class CompareRun : public ::testing::Test {
 protected:
  // Every run executes qlpki_cli inside the copy; the result carries the outcome, the exit code
  // and the captured output that the tests match.
  TProcessResult Run(const std::vector<std::string>& args) { return copy.run("qlpki_cli", args); }
  // Any outcome other than kExited maps to -1, so a crashed or killed run can never match an
  // expected code such as 0, 1 or 40.
  int Exit(const TProcessResult& result) {
    return result.outcome == TProcessResult::Outcome::kExited ? result.exitCode : -1;
  }
  // The report lines of the output, in order.
  std::vector<std::string> ReportLines(const std::string& output) {
    // An output without the heading, or with no row after it, gives an empty vector, which then
    // fails against the expected row lists.
    std::vector<std::string> lines;
    size_t at = output.find("Comparing Updates ");
    if (at == std::string::npos) return lines;
    // Skips the 18 characters of "Comparing Updates ", the heading the controller prints before
    // its rows.
    at += 18;
    while (at < output.size()) {
      // The search starts one past `at`, so a newline right after the heading is part of the first
      // line rather than ending it; that is why kReport[0] begins with "\n".
      size_t end = output.find('\n', at + 1);
      if (end == std::string::npos) break;
      std::string line = output.substr(at, end + 1 - at);
      // The first line without ", ", such as a blank line or the legend, ends the report.
      if (line.find(", ") == std::string::npos) break;
      lines.push_back(line);
      at = end + 1;
    }
    return lines;
  }

  // Declared first on purpose: members are built in declaration order, and program and logs read
  // from copy.
  ProgramCopy copy{"qlpki_compare_run"};
  std::string program = copy.programDir();
  // The trailing slash lets the tests append file names such as co_result.xml directly.
  std::string logs = copy.logDir + "/";
};

// Without -r the list itself is printed: "[*]" marks a selected row, "[ ]" an unselected one, and
// child updates such as netdrv appear as tab-indented detail lines.
TEST_F(CompareRun, ListShowsTheRowsAndEndsWith0) {
  TProcessResult result = Run({"compare"});
  EXPECT_EQ(Exit(result), 0) << result.output;
  for (const char* part : {
           "Comparing Updates \n(1) [*] System UEFI Firmware Update 1.16\n",
           "\tNew Version       : 1.16 (GGE146A)\n\tInstalled Version : 1.10 (GGE142A)\n",
           "[ ] Ethernet Option ROM Firmware 5.2.1\n",
           "\tUpdate            : netdrv\n\tNew Version       : 2.2.0\n\tInstalled Version : 2.0\n",
           "[ ] Integrated Management Module Firmware 1.42\n",
           "\nLegend:\n[*] - Update version is selected and will be installed\n",
       }) {
    EXPECT_THAT(result.output, HasSubstr(part));
  }
  // The log must state why the UEFI update was chosen, naming its package.
  EXPECT_THAT(copy.logs(), HasSubstr("[2] " + std::string(kUefi) +
                               " is selected for update because version is older."));
}

TEST_F(CompareRun, ReportGivesOneLinePerRowWithItsReason) {
  TProcessResult result = Run({"compare", "-r"});
  EXPECT_EQ(Exit(result), 0) << result.output;
  // The whole report is compared as a vector, so a changed reason, a missing or extra row, or a
  // changed order each fails.
  EXPECT_EQ(ReportLines(result.output), std::vector<std::string>(std::begin(kReport), std::end(kReport)))
      << result.output;
  // The report path posts only the report lines and finishes, so no list and no legend are
  // printed.
  EXPECT_THAT(result.output, Not(HasSubstr("Legend:")));
}

TEST_F(CompareRun, ADescriptorNamedInCapitalsServesAsTheLowerCaseOne) {
  const std::string pack = copy.dir() + "/pk";
  fs::create_directories(pack);
  // Only the copy in the new folder has a capitalised name; the original in the program directory
  // stays untouched.
  fs::copy_file(program + "/qlpk_7979_example.xml", pack + "/QLPK_7979_EXAMPLE.XML");
  // Both forms of -l are tried: the folder that holds the descriptor, and the path to the
  // descriptor itself.
  for (const std::string& local : {pack, pack + "/QLPK_7979_EXAMPLE.XML"}) {
    SCOPED_TRACE(local);
    TProcessResult result = Run({"compare", "-l", local, "-r"});
    EXPECT_EQ(Exit(result), 0) << result.output;
    EXPECT_EQ(ReportLines(result.output), std::vector<std::string>(std::begin(kReport), std::end(kReport)))
        << result.output;
  }
}

TEST_F(CompareRun, ClassNamesOfThePackIgnoreCase) {
  // The UEFI 1.16 update with its class name in capitals is still an update
  // of the same class: the report keeps it, not the 1.14 it supersedes.
  const std::string pack = program + "/qlpk_7979_example.xml";
  std::string text = ReadFile(pack);
  const std::string element = "<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">";
  // Searching backwards from the first mention of the UEFI package finds the INSTANCE element that
  // opens that update, not some later one.
  size_t at = text.rfind(element, text.find(kUefi));
  ASSERT_NE(at, std::string::npos);
  text.replace(at, element.size(), "<INSTANCE CLASSNAME=\"ORXTAM_SYSTEMUPDATEELEMENT\">");
  // Binary mode with trunc rewrites the descriptor byte for byte, apart from the capitalised class
  // name.
  std::ofstream(pack, std::ios::binary | std::ios::trunc) << text;

  TProcessResult result = Run({"compare", "-r"});
  EXPECT_EQ(Exit(result), 0) << result.output;
  EXPECT_EQ(ReportLines(result.output), std::vector<std::string>(std::begin(kReport), std::end(kReport)))
      << result.output;
}

// Each case names the rows the report must contain and text it must not contain; the row count
// stays 10, because these options only change selections and reasons.
TEST_F(CompareRun, OptionsChangeTheReasons) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> contains;
    std::vector<std::string> absent;
    size_t rows;
  } cases[] = {
      {{"compare", "-r", "-n"},
       {std::string(kImm) + ", Integrated Management Module Firmware 1.42, Update selected, "
        "Installed version is back-level\n",
        "RAID Controller Firmware 11.0.2, Update selected, Installed version is back-level\n"},
       {"updateSelection in XML"}, 10},
      {{"compare", "-r", "-s", kImm},
       {std::string(kImm) + ", Integrated Management Module Firmware 1.42, Update selected, update "
        "specified via --select option\n",
        "Ethernet Option ROM Firmware 5.2.1, Not selected, Installed version is more recent\n"},
       {}, 10},
      {{"compare", "-r", "--select=all"},
       {"Ethernet Option ROM Firmware 5.2.1, Update selected, update specified via --select option\n"},
       {"Not selected"}, 10},
  };
  for (const Case& c : cases) {
    TProcessResult result = Run(c.args);
    // Prints the arguments into every failure message, so a failing case can be told apart.
    std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(Exit(result), 0) << what << result.output;
    std::vector<std::string> lines = ReportLines(result.output);
    EXPECT_EQ(lines.size(), c.rows) << what << result.output;
    std::string report;
    for (const std::string& line : lines) report += line;
    for (const std::string& part : c.contains) EXPECT_THAT(report, HasSubstr(part)) << what;
    for (const std::string& part : c.absent) EXPECT_THAT(report, Not(HasSubstr(part))) << what;
  }
}

// Every update of the example pack finds what it installs; without the
// diagnostics template, the diagnostics firmware is undetected.
TEST_F(CompareRun, AnUndetectedVersionIsShownOrIgnored) {
  // Without this template nothing detects the diagnostics firmware, so its installed version is
  // reported as undetected.
  fs::remove(program + "/assoc_templates/diagnostics_firmware.qlt");
  std::vector<std::string> shown = ReportLines(Run({"compare", "-r"}).output);
  EXPECT_EQ(shown.size(), 10u);
  EXPECT_THAT(shown, ::testing::Contains("orx_fw_dsa_dsyta2x-3.50_linux_32-64, Diagnostics Firmware 3.50, Update "
                                         "selected, Installed version is undetected\n"));
  // --ignore-undetected=all drops the undetected row: 10 rows become 9.
  std::vector<std::string> ignored = ReportLines(Run({"compare", "-r", "--ignore-undetected=all"}).output);
  EXPECT_EQ(ignored.size(), 9u);
  for (const std::string& line : ignored) EXPECT_THAT(line, Not(HasSubstr("Diagnostics Firmware")));
}

// -L reads the shipped update files one by one, with the shipped header.xml
// in the descriptor's place.
TEST_F(CompareRun, TheLatestModeReadsTheShippedHeaderAndUpdateFiles) {
  // The report must still carry the expected rows and reasons when -L replaces the descriptor with
  // the shipped header and update files.
  TProcessResult result = Run({"compare", "-r", "-L"});
  EXPECT_EQ(Exit(result), 0) << result.output;
  std::string report;
  for (const std::string& line : ReportLines(result.output)) report += line;
  EXPECT_THAT(report, HasSubstr(std::string(kUefi) + ", System UEFI Firmware Update 1.16, Update selected, "
                                                     "Installed version is back-level\n"));
  EXPECT_THAT(report, HasSubstr("Network Driver 2.2.0, Update selected, Installed version is back-level\n"));
  EXPECT_THAT(copy.logs(), Not(HasSubstr(" [0] "))) << copy.logs();
}

TEST_F(CompareRun, XmlWritesAValidResultFile) {
  TProcessResult result = Run({"compare", "-x"});
  EXPECT_EQ(Exit(result), 0) << result.output;
  std::string xml = ReadFile(logs + "co_result.xml");
  EXPECT_THAT(xml, HasSubstr("\t\t<MT>7979</MT>\n\t\t<OS>RHEL 5</OS>\n\t\t<ARCH>64 bit</ARCH>\n\t\t<TOTAL>10</TOTAL>"));
  EXPECT_THAT(xml, HasSubstr("\t\t\t<CHILDUPDATE>\n\t\t\t\t<CNAME>netdrv</CNAME>\n\t\t\t\t<CNEWVERSION>2.2.0"));
  // The last 14 characters are a newline and the closing tag, so nothing may follow the closing
  // tag.
  EXPECT_EQ(xml.substr(xml.size() - 14), "\n</COMPARISON>");
  TProcessRequest lint;
  lint.program = "xmllint";
  // xmllint with --noout only parses the file; a nonzero exit means the result file is not
  // well-formed.
  lint.args = {"--noout", logs + "co_result.xml"};
  lint.timeLimitSeconds = 30;
  TProcessResult checked = TOSSpecific::RunProcess(lint);
  EXPECT_EQ(Exit(checked), 0) << checked.output;
  EXPECT_THAT(ReadFile(logs + "common_result.xml"),
              HasSubstr("<MESSAGE>Successfully compared all updates</MESSAGE>"));
  // The log block is written alongside the file and must include the initial selection.
  EXPECT_THAT(copy.logs(), HasSubstr("[2] Initial Selection\n"));
}

TEST_F(CompareRun, NoMatchingUpdateLeavesNoResultFile) {
  fs::create_directories(logs);
  // A stale result from an earlier run; the test passes only if something deletes it.
  std::ofstream(logs + "co_result.xml") << "<COMPARISON>an earlier run</COMPARISON>";
  // The output shows the no-updates branch of RunCompare: -x has already removed the earlier file,
  // and that branch returns before anything writes a new one.
  TProcessResult result = Run({"compare", "-x", "-e", "all"});
  EXPECT_EQ(Exit(result), 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("Comparing Updates No updates matched your system's configuration."));
  EXPECT_FALSE(fs::exists(logs + "co_result.xml"));
  EXPECT_THAT(ReadFile(logs + "common_result.xml"),
              HasSubstr("<MESSAGE>No updates matched your system's configuration.</MESSAGE>"));

  // A run that fails before the comparison leaves no earlier result either.
  std::ofstream(logs + "co_result.xml") << "<COMPARISON>an earlier run</COMPARISON>";
  // This run fails before "Comparing Updates" is printed, so the stale file must be removed before
  // the comparison step starts.
  TProcessResult failed = Run({"compare", "-x", "-i", "nosuch"});
  EXPECT_EQ(Exit(failed), 1) << failed.output;
  EXPECT_THAT(failed.output, Not(HasSubstr("Comparing Updates")));
  EXPECT_FALSE(fs::exists(logs + "co_result.xml"));
}

TEST_F(CompareRun, EmptyTemplateFolderEndsWith40) {
  // Replacing the folder with an empty one makes LoadTemplateFiles fail, so the step finishes with
  // errors before any row is built.
  fs::remove_all(program + "/assoc_templates");
  fs::create_directories(program + "/assoc_templates");
  TProcessResult result = Run({"compare", "-x"});
  EXPECT_EQ(Exit(result), 40) << result.output;
  EXPECT_THAT(result.output, HasSubstr("No template files could be loaded."));
  EXPECT_THAT(result.output, Not(HasSubstr("Legend:")));
  // The file was removed at the start of the comparison and is never written when templates cannot
  // load.
  EXPECT_FALSE(fs::exists(logs + "co_result.xml"));
  EXPECT_THAT(ReadFile(logs + "common_result.xml"), HasSubstr("<ERROR>Yes</ERROR>"));
}

TEST_F(CompareRun, UpdateWithReportSelectsNothing) {
  // With -r the controller posts the report and finishes without posting the list, so onInput
  // never adds records to SystemInfo.selected.
  TProcessResult result = Run({"update", "-r", "-u"});
  EXPECT_THAT(result.output, HasSubstr(kReport[0]));
  // The list is never shown, so no answer hands records to the update step.
  std::string log = copy.logs();
  EXPECT_THAT(log, Not(HasSubstr("Initial selection menu:")));
  // The comparison step still ends without error even though nothing was selected.
  EXPECT_THAT(log, HasSubstr("Controller 3 finished successfully."));
}

}  // namespace
