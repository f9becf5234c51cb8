// The installation as an administrator makes it: the install script of this
// build lays out a program directory in a temporary prefix (the script of the
// packaging folder holds every rule; running it writes nothing into the build
// tree), and qlpki_cli runs compare on the example from there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/testing/temp_dir.h"
#include "platform/zpkos/os_specific.h"

namespace {

namespace fs = std::filesystem;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TProcessRequest;
using NORXZPK20::TProcessResult;
using ::testing::HasSubstr;

TEST(Install, APrefixGetsAProgramDirectoryWhoseCompareRunsOnTheExample) {
  TempDir work("qlpki_install");
  const std::string prefix = work.path() + "/opt/qlpki";
  TProcessRequest install;
  install.program = "cmake";
  install.args = {"-DCMAKE_INSTALL_PREFIX=" + prefix, "-P",
                  TOSSpecific::GetEnv("QLPKI_BINARY_DIR").value_or(".") + "/packaging/cmake_install.cmake"};
  install.timeLimitSeconds = 120;
  TProcessResult installed = TOSSpecific::RunProcess(install);
  ASSERT_EQ(installed.exitCode, 0) << installed.output;

  // The installed files are those of the build's program directory, the
  // programs and payloads executable.
  const std::string built = TOSSpecific::GetEnv("QLPKI_PROGRAM_DIR").value_or(".");
  for (const char* name : {"qlpki_cli", "gkptool", "hkbcli", "miniunz", "cmpihost", "libelxprov.so",
                           "license", "zltConnect.properties", "qlpk_7979_example.xml", "header.xml",
                           "orx_fw_uefi_gge146a-1.16_linux_32-64.xml", "orx_fw_uefi_gge146a-1.16_linux_32-64.txt",
                           "machine_profile", "assoc_templates", "repository"}) {
    EXPECT_TRUE(fs::exists(prefix + "/" + name)) << name;
  }
  for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
    const std::string relative = fs::relative(entry.path(), prefix).string();
    EXPECT_TRUE(fs::exists(built + "/" + relative)) << relative << " is not in " << built;
    if (entry.is_regular_file() && fs::exists(built + "/" + relative)) {
      EXPECT_EQ(ReadFile(entry.path().string()), ReadFile(built + "/" + relative)) << relative;
    }
  }
  for (const char* program : {"qlpki_cli", "gkptool", "orx_fw_uefi_gge146a-1.16_linux_32-64.sh"}) {
    EXPECT_EQ(access((prefix + "/" + program).c_str(), X_OK), 0) << program;
  }

  TProcessRequest compare;
  compare.program = prefix + "/qlpki_cli";
  compare.args = {"compare"};
  compare.workingDir = work.path();
  compare.environment = {{"QLPKI_LOGDIR", work.path() + "/logs"}};
  compare.timeLimitSeconds = 120;
  TProcessResult run = TOSSpecific::RunProcess(compare);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("Active Machine Type: 7979"));
  EXPECT_THAT(run.output, HasSubstr("Comparing Updates \n"));
  EXPECT_FALSE(fs::is_empty(work.path() + "/logs"));
}

}  // namespace
