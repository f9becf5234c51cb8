// The inventory as a user meets it: qlpki_cli run from a copy of the program
// directory on the simulated machine of the example profile.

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
using Env = ProgramCopy::Env;

// The banner of the simulated 7979 machine of the example profile; the read-back check below
// expects the same text when an exported inventory file is imported.
const char kBanner[] = "Active Machine Type: 7979, OS: RHEL 5 (64 bit)\n";

// Each test gets its own program copy, so changes to the program directory, such as a block list
// or removed modules, never reach another test.
class ProgramRun : public ::testing::Test {
 protected:
  // Runs qlpki_cli from the copy with the given arguments and extra environment variables.
  TProcessResult Run(const std::vector<std::string>& args, Env env = {}) {
    return copy.run("qlpki_cli", args, std::move(env));
  }
  // A copy of the example profile with one text of the server replaced.
  std::string Profile(const std::string& from, const std::string& to) {
    // The copy lives in the run's directory, so the shipped example profile stays unchanged.
    std::string dir = copy.dir() + "/profile";
    fs::copy(program + "/machine_profile", dir, fs::copy_options::recursive);
    std::string server = ReadFile(dir + "/20_server.xml");
    // Only the first occurrence of from is replaced, and the file is rewritten in binary mode so
    // its bytes otherwise stay as they were.
    server.replace(server.find(from), from.size(), to);
    std::ofstream(dir + "/20_server.xml", std::ios::binary) << server;
    return dir;
  }
  // Runs a helper tool with a 30-second limit and optional output redirection; any outcome other
  // than a normal exit gives -1 instead of an exit code.
  int Shell(const std::string& program, const std::vector<std::string>& args,
            const std::string& outputFile = {}) {
    TProcessRequest request;
    request.program = program;
    request.args = args;
    request.timeLimitSeconds = 30;
    request.outputFile = outputFile;
    TProcessResult result = TOSSpecific::RunProcess(request);
    return result.outcome == TProcessResult::Outcome::kExited ? result.exitCode : -1;
  }

  // Declared before program and logs, which are initialized from it; members are built in
  // declaration order, so moving it below them would read an unbuilt copy.
  ProgramCopy copy{"qlpki_inventory_run"};
  std::string program = copy.programDir();
  std::string logs = copy.logDir + "/";
};

TEST_F(ProgramRun, BannerInventoryAndExportReadBack) {
  TProcessResult version = Run({"-V"});
  EXPECT_EQ(version.exitCode, 0) << version.output;
  EXPECT_NE(version.output.find(kBanner), std::string::npos) << version.output;

  // QLPKI_CLEAN_INVFILE asks for the export named from machine type, OS id and architecture: 7979,
  // 203 and 2 give qlpki-7979-203-2.xml.gz.
  TProcessResult compare = Run({"compare"}, {{"QLPKI_CLEAN_INVFILE", "1"}});
  EXPECT_NE(compare.output.find("Gathering Inventory  done\n"), std::string::npos) << compare.output;
  std::string exported = logs + "qlpki-7979-203-2.xml.gz";
  ASSERT_TRUE(fs::exists(exported)) << compare.output;
  std::string plain = copy.dir() + "/export.xml";
  // zcat proves the file is valid gzip, xmllint that the decompressed text is well-formed XML, and
  // the class name that the driver inventory reached it.
  ASSERT_EQ(Shell("zcat", {exported}, plain), 0);
  EXPECT_EQ(Shell("xmllint", {"--noout", plain}), 0);
  EXPECT_NE(ReadFile(plain).find("ORXSG_DriverIdentity"), std::string::npos);

  // On another machine the file gives the banner of the machine it came from.
  TProcessResult imported =
      Run({"-V"}, {{"QLPKI_INVFILE", exported},
                   {"QLPKI_MACHINE_PROFILE", Profile("<VALUE>7979</VALUE>", "<VALUE>8888</VALUE>")}});
  // The profile now says 8888, yet the banner still names 7979: with QLPKI_INVFILE the machine
  // type comes from the file.
  EXPECT_EQ(imported.exitCode, 0) << imported.output;
  EXPECT_NE(imported.output.find(kBanner), std::string::npos) << imported.output;
}

TEST_F(ProgramRun, BlockListedMachineEndsWith20) {
  std::ofstream(program + "/blacklist.dat") << "8480,7979";
  TProcessResult result = Run({"compare"});
  EXPECT_EQ(result.exitCode, 20) << result.output;
  EXPECT_NE(result.output.find(" ...failed (running on blacklisted system 7979)"), std::string::npos)
      << result.output;
}

TEST_F(ProgramRun, UnsupportedMultiNodeMachineEndsWith21AfterTheExport) {
  std::string profile = Profile("<VALUE>7979</VALUE>", "<VALUE>0463</VALUE>");
  std::string server = ReadFile(profile + "/20_server.xml");
  // The node count is raised from 1 to 2 in the same server file, so the refused type also has
  // several nodes.
  const std::string nodes = "NAME=\"SystemNodes\" TYPE=\"uint8\"><VALUE>1</VALUE>";
  server.replace(server.find(nodes), nodes.size(), "NAME=\"SystemNodes\" TYPE=\"uint8\"><VALUE>2</VALUE>");
  std::ofstream(profile + "/20_server.xml", std::ios::binary) << server;
  // The update pack beside the program is for 7979; this machine needs its own.
  std::string pack = ReadFile(program + "/qlpk_7979_example.xml");
  // 19 is the length of "<VALUE>7979</VALUE>", so exactly that value is replaced.
  pack.replace(pack.find("<VALUE>7979</VALUE>"), 19, "<VALUE>0463</VALUE>");
  std::ofstream(program + "/qlpk_0463.xml", std::ios::binary) << pack;

  TProcessResult result =
      Run({"compare"}, {{"QLPKI_MACHINE_PROFILE", profile}, {"QLPKI_CLEAN_INVFILE", "1"}});
  // Exit 21 is the multi-node refusal, yet the export of the 0463 machine still exists, because
  // the step exports before it checks the node count.
  EXPECT_EQ(result.exitCode, 21) << result.output;
  EXPECT_NE(result.output.find("System Nodes: 2"), std::string::npos) << result.output;
  EXPECT_TRUE(fs::exists(logs + "qlpki-0463-203-2.xml.gz"));
}

TEST_F(ProgramRun, MachineWithoutProviderModulesReportsTheInventoryError) {
  for (const auto& entry : fs::directory_iterator(program)) {
    // rfind with position 0 matches only at the start, so this removes every file whose name
    // begins with libzpknsp_.
    if (entry.path().filename().string().rfind("libzpknsp_", 0) == 0) fs::remove(entry.path());
  }
  TProcessResult result = Run({"-V"});
  ASSERT_EQ(result.outcome, TProcessResult::Outcome::kExited) << result.output;  // no crash
  EXPECT_EQ(result.exitCode, 20) << result.output;
  EXPECT_NE(result.output.find("Unable to gather Machine Type"), std::string::npos);
}

TEST_F(ProgramRun, ProviderModuleThatFailsToLoadIsAnInventoryError) {
  std::string broken = program + "/libzpknsp_broken.so";
  std::ofstream(broken) << "not a shared library";
  // Readable like a real module, so the failure comes from loading it, not from opening the file.
  fs::permissions(broken, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  TProcessResult result = Run({"-V"});
  ASSERT_EQ(result.outcome, TProcessResult::Outcome::kExited) << result.output;
  EXPECT_EQ(result.exitCode, 20) << result.output;
  std::string log = copy.logs();
  // The failure is logged at level 0 by InitializeZPK, followed by the reason.
  EXPECT_NE(log.find("[0] InventoryController::InitializeZPK(): Failed preparing the machine. Reason = "),
            std::string::npos)
      << log;
}

}  // namespace
