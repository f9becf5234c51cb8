// The query step as a user meets it: qlpki_cli run from a copy of the
// program directory on the simulated machine, with the example pack beside
// it or a pack of the test's own.

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/program_copy.h"
#include "platform/testing/temp_dir.h"
#include "inventory/testing/update_pack_builder.h"
#include "platform/zpkos/os_specific.h"

namespace {

namespace fs = std::filesystem;
using NORXZPK20::TProcessResult;
using ::testing::HasSubstr;
using ::testing::Not;
using Args = std::vector<std::string>;

// Matched against the program's output after its "Querying Updates " line.
const char kDone[] = "Querying Updates done\n";
const char kFailed[] = "Querying Updates failed\n";
// Update ids from the example pack, used by the include and exclude cases.
const char kUefi116[] = "orx_fw_uefi_gge146a-1.16_linux_32-64";
const char kUefi114[] = "orx_fw_uefi_gge144a-1.14_linux_32-64";
const char kUefi112[] = "orx_fw_uefi_gge143a-1.12_linux_32-64";

// Builds a firmware update in its own category that supersedes the listed ids.
UpdateSpec Firmware(const std::string& id, std::vector<std::string> supersede = {}) {
  UpdateSpec u;
  u.id = id;
  u.category = id;
  u.supersede = std::move(supersede);
  return u;
}

class QueryProgramRun : public ::testing::Test {
 protected:
  TProcessResult Run(const Args& args) {
    // The log directory is cleared, so copy.logs() shows only this run.
    fs::remove_all(logs);
    return copy.run("qlpki_cli", args, {{"ZPK_LOGLEVEL", "4"}});
  }
  // A pack directory of its own holding the descriptor.
  std::string Pack(const std::string& name, const std::vector<UpdateSpec>& updates) {
    // The descriptor is named qlpk_<name>.xml inside a directory of the same name under the
    // program copy.
    std::string dir = copy.dir() + "/" + name;
    fs::create_directories(dir);
    std::ofstream(dir + "/qlpk_" + name + ".xml", std::ios::binary) << PackDescriptorXml(updates);
    return dir;
  }

  // Declared first because program and logs are initialized from it, in declaration order.
  ProgramCopy copy{"qlpki_query_run"};
  std::string program = copy.programDir();
  std::string logs = copy.logDir + "/";
};

TEST_F(QueryProgramRun, CompareOnTheExamplePack) {
  // The example pack exercises the schema-version log, the machine-type, update-type and
  // supersedence filters, and the removal of a driver file entry.
  TProcessResult result = Run({"compare"});
  EXPECT_THAT(result.output, HasSubstr("Gathering Inventory  done\n"));
  EXPECT_THAT(result.output, HasSubstr(
      "\nWarning : offline update orx_fw_dsa_offline-3.50_anyos_32-64 detected, will not apply.\n"));
  EXPECT_THAT(result.output, HasSubstr(kDone));
  std::string log = copy.logs();
  for (const char* text : {
           "Schema Version is 2.0",
           "QueryController::filter : orx_fw_uefi_kse120a-1.20_linux_32-64 removed from update list for it is not "
           "applicable for current machine-type/OS.",
           "QueryController::filterUpdateType : orx_fw_dsa_offline-3.50_anyos_32-64 removed from update list for "
           "its type is not equal to 1(firmware) or 3(dirver).",
           "QueryController::filterDriverFiles : orx_dd_sasraid-4.08_rhel5_32-64 removed from update list for it "
           "is superseded by other updates.",
           "QueryController::removeDriverFileEntry : netdrv-#2.2.0 removed from orx_dd_netdrv-2.2.0_rhel5_32-64",
           "Controller 2 finished successfully.",
       }) {
    EXPECT_THAT(log, HasSubstr(text));
  }
}

TEST_F(QueryProgramRun, OptionsAndPacksWithTheirExitCodes) {
  struct Case {
    Args args;
    // exitCode -1 means the query succeeds and the run continues; any other value expects failure
    // with exactly that code.
    int exitCode;  // -1: the query succeeds and the run goes on
    std::string output;
    std::string log;
  };
  // The only update is limited to OS "207", so no update survives the machine-type/OS filter and
  // the run ends with 76.
  std::string otherOs = Pack("other_os", {[] {
                                 UpdateSpec u = Firmware("fw_sles11");
                                 u.oses = {"207"};
                                 return u;
                               }()});
  // Each update supersedes the other, so the supersedence filter reports a loop and the run ends
  // with 80.
  std::string loop = Pack("loop", {Firmware("fw_a", {"fw_b"}), Firmware("fw_b", {"fw_a"})});
  const Case cases[] = {
      {{"compare", "-D"}, -1, "", "removed from update list for its type is not equal to 3(dirver)."},
      {{"compare", "-F"}, -1, "offline update", "removed from update list for its type is not equal to 1(firmware)."},
      {{"compare", "-F", "-D"}, 10,
       "-F (or --firmware) option and -D (or --drivers) option can not be specified at the same time",
       "--firmware(-F) and --drivers(-D) cannot be specified together."},
      {{"compare", "-i", "nosuch"}, 1, "Update specified by update id nosuch can not be found.\n", ""},
      {{"compare", "-e", "nosuch"}, 1, "Excluded update specified by update id nosuch can not be found.\n", ""},
      {{"compare", "-i", kUefi114, "-e", kUefi114}, 79, "", "Error:FixID excluded is included already,"},
      {{"compare", std::string("--include=") + kUefi116 + "," + kUefi112}, 80, "",
       "Error:more than one update in supersede chain are marked 'included',"},
      {{"compare", "-l", otherOs}, 76, "No applicable update available for specified machine-type/OS.", ""},
      {{"compare", "-l", loop}, 80, "", "Error:supersede chain loop,fw_bfw_a"},
  };
  for (const Case& c : cases) {
    TProcessResult result = Run(c.args);
    std::string what = ::testing::PrintToString(c.args) + "\n" + result.output;
    // Stops on a crash or a timeout, because the exit code would mean nothing then.
    ASSERT_EQ(result.outcome, TProcessResult::Outcome::kExited) << what;
    if (c.exitCode < 0) {
      EXPECT_THAT(result.output, HasSubstr(kDone)) << what;
    } else {
      EXPECT_EQ(result.exitCode, c.exitCode) << what;
      EXPECT_THAT(result.output, HasSubstr(kFailed)) << what;
    }
    if (!c.output.empty()) {
      EXPECT_THAT(result.output, HasSubstr(c.output)) << what;
    }
    if (!c.log.empty()) {
      EXPECT_THAT(copy.logs(), HasSubstr(c.log)) << what;
    }
  }
}

TEST_F(QueryProgramRun, ProgramDirectoryWithoutExceptionsFileEndsWith30) {
  // Without the exceptions file the query ends with 30 and points the user to the log.
  fs::remove(program + "/exceptions.upd");
  TProcessResult result = Run({"compare"});
  EXPECT_EQ(result.exitCode, 30) << result.output;
  EXPECT_THAT(result.output, HasSubstr("Update XML syntax Error:  See "));
  EXPECT_THAT(copy.logs(), HasSubstr("QueryController::parseExceptionsFile: cannot read exceptions.upd in " + program));
}

// Three runs share one fixes directory. A broken file only warns. An added file without an id
// gives 30. A removed header gives 34.
TEST_F(QueryProgramRun, ContentPackagesOfLatest) {
  std::ofstream(program + "/header.xml", std::ios::binary) << CimDocument(UpdateClassXml());
  std::string fixes = copy.dir() + "/fixes";
  fs::create_directories(fixes);
  std::ofstream(fixes + "/good.xml", std::ios::binary) << CimDocument(UpdateInstanceXml(Firmware("fw_good")));
  std::string broken = CimDocument(UpdateInstanceXml(Firmware("fw_broken")));
  // Inserted before </DECLGROUP>, after fw_broken's instance.
  broken.insert(broken.find("</DECLGROUP>"), "<VALUE.OBJECT><UNKNOWN/>");
  std::ofstream(fixes + "/broken.xml", std::ios::binary) << broken;

  // A malformed update is left out with a warning and the run goes on.
  TProcessResult result = Run({"compare", "-L", "-l", fixes});
  EXPECT_THAT(result.output, HasSubstr("\nWarning : invalid update fw_broken detected, will not apply.\n"));
  EXPECT_THAT(result.output, HasSubstr(kDone));
  EXPECT_THAT(copy.logs(), HasSubstr("Previous error was while parsing file '" + fixes + "/broken.xml'"));

  // An update file without an id ends the query with 30.
  std::ofstream(fixes + "/noid.xml", std::ios::binary) << CimDocument(UpdateInstanceXml(Firmware("")));
  result = Run({"compare", "--latest", "-l", fixes});
  EXPECT_EQ(result.exitCode, 30) << result.output;
  EXPECT_THAT(copy.logs(), HasSubstr("Error: lack of required field identificationCode in " + fixes + "/noid.xml"));

  // Without header.xml the pack cannot be read.
  fs::remove(program + "/header.xml");
  fs::remove(fixes + "/noid.xml");
  result = Run({"compare", "-L", "-l", fixes});
  EXPECT_EQ(result.exitCode, 34) << result.output;
  EXPECT_THAT(copy.logs(), HasSubstr("Error: populate from file header.xml"));
}

}  // namespace
