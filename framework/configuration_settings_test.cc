/*
 * Tests how configurationModel reads the files found in the working directory and the pack
 * locations given on the command line: context help topics, the block list, the update id, and the
 * checks on update pack directories. Each test builds a model from a made-up command line with
 * Parse. Most tests also switch to a TempDir through WorkingDir and write the data files there.
 * Tests that check packs first call processControllerArguments with kPackOptions, so that "-l",
 * "--local=", "-L" and "--remote-dir=" are known options. Where a descriptor must match, they then
 * set the MTM and OS id before asking for the paths.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "framework/configuration_model.h"
#include "platform/testing/temp_dir.h"
#include "platform/zpkos/os_specific.h"

namespace {

namespace fs = std::filesystem;
using NORXZPK20::TOSSpecific;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Args = std::vector<std::string>;

// Puts the program path in argv[0] and the words after it; the pointers point into `args`, which
// must stay alive at least while the constructor runs. The default path cleans to "/opt/q/qlpki",
// the name the help tests expect in the usage line.
std::unique_ptr<configurationModel> Parse(const Args& args, const char* program = "/opt/q/qlpki_cli") {
  std::vector<const char*> argv{program};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return std::make_unique<configurationModel>(static_cast<int>(argv.size()), argv.data());
}

// Runs the test in `dir` as the working directory (the program directory of a run).
class WorkingDir {
 public:
  // Saves the current directory before changing it, so the destructor can put it back and one
  // test's directory does not carry over into the next.
  explicit WorkingDir(const std::string& dir) : previous_(TOSSpecific::GetCurrentDir()) {
    TOSSpecific::SetCurrentDir(dir);
  }
  ~WorkingDir() { TOSSpecific::SetCurrentDir(previous_); }

 private:
  std::string previous_;
};

// The words "compare" and "update" select the controller; "--local" joins its value with "=", "-l"
// takes the next word, and "-L" is a flag.
const ControllerOptionList kPackOptions = {
    {"compare", ""}, {"update", ""}, {"--local", "="}, {"-l", " "}, {"-L", ""}, {"--remote-dir", "="}};

// A minimal pack descriptor naming one machine type and one OS id, enough for the pack check to
// accept or reject a machine.
std::string descriptor(const std::string& machineType, const std::string& osId) {
  return "<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateProduct\">\n"
         "<PROPERTY.ARRAY NAME=\"applicableMachineTypes\">\n<VALUE>" + machineType + "</VALUE>\n"
         "<PROPERTY.ARRAY NAME=\"applicableOperatingSystems\">\n<VALUE>" + osId + "</VALUE>\n"
         "</INSTANCE>\n";
}

// The cases show how a topic is chosen. No words, or a plain -h, give [default], with %P% expanded
// to the short program name; "--update-help" names its topic inside the option; an abbreviated
// command word such as "co" or "up" selects its topic. "cv" and "--tarvisle-help" both reach
// [qlcv], and every text gains a trailing blank line.
TEST(ConfigurationHelp, TopicFollowsTheHelpOptionThenTheCommandWord) {
  TempDir dir("cfg_help");
  dir.Write("contexthelp.dat",
            "[default]\nUsage: %P% <command>\n[compare]\ncompare help\n[update]\nupdate help\n"
            "[acquire]\nacquire help\n[qlcv]\nchassis help\n");
  WorkingDir cwd(dir.path());
  const std::pair<Args, const char*> cases[] = {
      {{}, "Usage: /opt/q/qlpki <command>\n\n"},
      {{"-h"}, "Usage: /opt/q/qlpki <command>\n\n"},
      {{"--update-help"}, "update help\n\n"},
      {{"co", "-h"}, "compare help\n\n"},
      {{"up", "--help"}, "update help\n\n"},
      {{"ac", "--compare-help"}, "compare help\n\n"},  // the option comes first
      {{"cv"}, "chassis help\n\n"},
      {{"--tarvisle-help"}, "chassis help\n\n"},
  };
  for (const auto& [args, help] : cases) {
    auto config = Parse(args);
    config->loadContextHelp();
    EXPECT_EQ(config->printHelp(), help) << ::testing::PrintToString(args);
  }
  // From "./qlpki_cli_64" both "_cli" and then "_64" are removed, so the program name is
  // "./qlpki"; the usage line also drops the leading "./".
  auto local = Parse({"-h"}, "./qlpki_cli_64");
  local->loadContextHelp();
  EXPECT_EQ(local->printHelp(), "Usage: qlpki <command>\n\n");
  EXPECT_EQ(local->getProgramName(), "./qlpki");
}

// Three cases give the same "not available" text: no file, a file without the requested topic, and
// a file that exists but cannot be read.
TEST(ConfigurationHelp, MissingTopicOrFileMeansHelpIsNotAvailable) {
  TempDir dir("cfg_help");
  WorkingDir cwd(dir.path());
  auto config = Parse({"update", "-h"});
  config->loadContextHelp();  // no file
  EXPECT_EQ(config->printHelp(), "\nHelp is not available\n");

  dir.Write("contexthelp.dat", "[default]\ngeneral\n");
  config->loadContextHelp();
  EXPECT_EQ(config->printHelp(), "\nHelp is not available\n");  // no "update" topic

  // A file that exists but cannot be read (reading this one fails at once).
  fs::remove(dir.path() + "/contexthelp.dat");
  fs::create_symlink("/proc/self/mem", dir.path() + "/contexthelp.dat");
  // The read failure must be absorbed and leave the help unavailable, not surface as an exception.
  EXPECT_NO_THROW(config->loadContextHelp());
  EXPECT_EQ(config->printHelp(), "\nHelp is not available\n");
}

// The list is read when getBlacklist is called, not when the model is built: the file is written
// after the model exists and after a first, empty result.
TEST(ConfigurationSettings, BlockListEntriesAreTrimmed) {
  TempDir dir("cfg_block");
  WorkingDir cwd(dir.path());
  auto config = Parse({"update"});
  EXPECT_THAT(config->getBlacklist(), IsEmpty());  // no file
  // Entries split at commas and line ends and lose their blanks and "\r"; the empty piece after
  // the trailing comma is dropped, leaving three ids.
  dir.Write("blacklist.dat", "8480, 8482 ,\r\n8485\n");
  EXPECT_THAT(config->getBlacklist(), ElementsAre("8480", "8482", "8485"));
  // findArgument gives a non-negative index for a word found in the list.
  EXPECT_GE(configurationModel::findArgument("8485", config->getBlacklist()), 0);
}

// Without the file the id is "" and a not-found line goes to stdout, which is captured here. The
// later calls need QLPKI_SOURCE_DIR to point at the source tree.
TEST(ConfigurationSettings, UpdateIdComesFromTheFileBesideTheProgram) {
  TempDir dir("cfg_updateid");
  WorkingDir cwd(dir.path());
  auto config = Parse({"acquire"});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(config->getQLXiteUpdateID(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "QLXite_UPDATEID.dat file not found!\n");

  fs::copy_file(std::string(std::getenv("QLPKI_SOURCE_DIR")) + "/data/QLXite_UPDATEID.dat",
                dir.path() + "/QLXite_UPDATEID.dat");
  // The id is worked out again at each call, so each setOSId or setArchitecture before a call
  // changes which id comes back.
  config->setOSId(203);
  EXPECT_EQ(config->getQLXiteUpdateID(), "orx_utl_qlpki_4.00.51_rhel5_32-64");
  config->setOSId(104);
  config->setArchitecture(2);
  EXPECT_EQ(config->getQLXiteUpdateID(), "orx_utl_qlpki_4.00.51_winpe_64");
  config->setOSId(103);
  EXPECT_EQ(config->getQLXiteUpdateID(), "orx_utl_qlpki_4.00.51_windows_32-64");
  config->setOSId(207);
  EXPECT_EQ(config->getQLXiteUpdateID(), "orx_utl_qlpki_4.00.51_sles11_32-64");
}

// The MTM "7979AC1" begins with the descriptor's machine type, so the pack is accepted. The list
// holds the descriptor, the directory gains a trailing "/", and the error stays empty.
TEST(ConfigurationSettings, UpdatePackDirectoriesAreValidatedForTheMachine) {
  TempDir dir("cfg_qlpk");
  fs::create_directories(dir.path() + "/pack");
  fs::create_directories(dir.path() + "/empty");
  std::ofstream(dir.path() + "/pack/qlpk_7979.xml") << descriptor("7979", "302");

  auto valid = Parse({"compare", "-l", dir.path() + "/pack"});
  valid->processControllerArguments(kPackOptions);
  valid->setMTM("7979AC1");
  valid->setOSId(304);  // ESX 4.0 is looked for as 302
  EXPECT_TRUE(valid->processQLPKPathsIfNeeded());
  EXPECT_THAT(valid->getQLPKList(), ElementsAre(dir.path() + "/pack/qlpk_7979.xml"));
  EXPECT_EQ(valid->getQLPKDirectory(), dir.path() + "/pack/");
  EXPECT_EQ(valid->getQLPKError(), "");

  // No descriptor matches "8888AC1", so the check fails. The error lists each searched directory
  // followed by a blank, and the pack directory falls back to "./".
  auto otherMachine = Parse({"compare", "--local=" + dir.path() + "/pack"});
  otherMachine->processControllerArguments(kPackOptions);
  otherMachine->setMTM("8888AC1");
  otherMachine->setOSId(304);
  EXPECT_FALSE(otherMachine->processQLPKPaths());
  EXPECT_EQ(otherMachine->getQLPKError(),
            "Could not find a QLPK in the following locations: " + dir.path() + "/pack/ ");
  EXPECT_EQ(otherMachine->getQLPKDirectory(), "./");

  // A remote run validates nothing it could report; acquire validates nothing.
  auto remote = Parse({"update", "-l", dir.path() + "/empty", "--remote-dir=/r"});
  remote->processControllerArguments(kPackOptions);
  // A false result with an empty error marks a skipped check, unlike the false result with a
  // message for otherMachine.
  EXPECT_FALSE(remote->processQLPKPathsIfNeeded());
  EXPECT_EQ(remote->getQLPKError(), "");
  auto acquire = Parse({"acquire", "-l", dir.path() + "/empty"});
  EXPECT_FALSE(acquire->processQLPKPathsIfNeeded());
  EXPECT_EQ(acquire->getQLPKError(), "");

  // A descriptor file given itself; its directory is the pack directory.
  auto file = Parse({"compare", "--local=" + dir.path() + "/pack/qlpk_7979.xml"});
  file->processControllerArguments(kPackOptions);
  // A descriptor path is accepted as it is, with no MTM or OS set.
  EXPECT_TRUE(file->processQLPKPaths());
  EXPECT_EQ(file->getQLPKDirectory(), dir.path() + "/pack/");
  // The upper-case copy shows that the descriptor's name is recognised whatever its case.
  fs::copy_file(dir.path() + "/pack/qlpk_7979.xml", dir.path() + "/pack/QLPK_7979.XML");
  auto capitals = Parse({"compare", "--local=" + dir.path() + "/pack/QLPK_7979.XML"});
  capitals->processControllerArguments(kPackOptions);
  EXPECT_TRUE(capitals->processQLPKPaths());
  EXPECT_EQ(capitals->getQLPKDirectory(), dir.path() + "/pack/");
}

// With "-L" the directory needs only content packages (SystemUpdateElement instances), not a pack
// descriptor. Without "-L" the same directory fails, and the error names it with its trailing "/
// ".
TEST(ConfigurationSettings, LatestUpdatesNeedContentPackagesInsteadOfAPack) {
  TempDir dir("cfg_latest");
  fs::create_directories(dir.path() + "/fixes");
  std::ofstream(dir.path() + "/fixes/fix1.xml")
      << "<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">\n</INSTANCE>\n";
  auto latest = Parse({"compare", "-L", "-l", dir.path() + "/fixes"});
  latest->processControllerArguments(kPackOptions);
  EXPECT_TRUE(latest->processQLPKPaths());
  EXPECT_THAT(latest->getQLPKList(), ElementsAre(dir.path() + "/fixes/fix1.xml"));
  EXPECT_EQ(latest->getQLPKDirectory(), dir.path() + "/fixes/");

  auto pack = Parse({"compare", "-l", dir.path() + "/fixes"});
  pack->processControllerArguments(kPackOptions);
  EXPECT_FALSE(pack->processQLPKPaths());
  EXPECT_THAT(pack->getQLPKError(), HasSubstr(dir.path() + "/fixes/ "));
}

}  // namespace
