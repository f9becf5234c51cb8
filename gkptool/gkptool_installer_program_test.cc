// qlpki_cli acquire with the real gkptool beside it: the enablement packages
// that gkptool reports reach the installer's second download run, and the
// proxy password reaches gkptool through the environment only.
#include <gtest/gtest.h>

#include <filesystem>

#include "gkptool/gkp_test_support.h"
#include "platform/testing/program_copy.h"
#include "platform/testservers/test_servers.h"
#include "platform/updaterepo/repository.h"
#include "platform/updaterepo/testing/handmade_repository.h"
#include "platform/zpkos/os_specific.h"

namespace gkptool {
namespace {

namespace fs = std::filesystem;

// Runs qlpki_cli from the "gkp_installer" program copy, downloading into dl under the copy's
// directory.
class InstallerAcquire : public ::testing::Test {
 protected:
  InstallerAcquire() { fs::create_directories(copy_.logDir); }
  std::string program() const { return copy_.programDir(); }
  std::string download() const { return copy_.dir() + "/dl"; }

  // Prepends the command word and runs qlpki_cli with the given environment and a limit of 240.
  NORXZPK20::TProcessResult acquire(std::vector<std::string> args,
                                    std::vector<std::pair<std::string, std::string>> env = {}) {
    args.insert(args.begin(), "acquire");
    return copy_.run("qlpki_cli", args, std::move(env), 240);
  }
  // True only if the shipped repository's 7979 catalogue, read with the shipped trusted keys,
  // lists the id with at least one file and every one of its files is present in the download
  // directory.
  bool packagePresent(const std::string& id) const {
    updaterepo::Repository repo(program() + "/repository", {}, ".", updaterepo::testing::shippedTrustedKeys());
    updaterepo::Catalogue listed;
    updaterepo::RepoReadResult read = repo.catalogue("7979", listed);
    EXPECT_TRUE(read.ok()) << read.message;
    for (const updaterepo::RepoPackage& p : listed.packages) {
      if (p.id != id) continue;
      for (const updaterepo::RepoFile& f : p.files)
        if (!updaterepo::isFilePresent(download(), f)) return false;
      return !p.files.empty();
    }
    return false;
  }

  ProgramCopy copy_{"gkp_installer"};
};

// The installer's log shows the gkptool line it ran ("-l temp ... -a 32,64 --latest --report"),
// and both reported ids end up downloaded.
TEST_F(InstallerAcquire, TheReportedFixIdsReachTheSecondDownloadRun) {
  NORXZPK20::TProcessResult run = acquire({"-u", "--no-proxy", "-m", "7979", "-o", "rhel5", "-l", download()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(packagePresent("orx_utl_gkp_0102_7979_rhel5_32"));
  EXPECT_TRUE(packagePresent("orx_utl_gkp_0102_7979_rhel5_64"));
  // gkptool's own report, read back by the installer.
  std::string report = ReadFile(program() + "/gkpidtemp.txt");
  EXPECT_NE(report.find("fixIds[1] = orx_utl_gkp_0102_7979_rhel5_32\n"
                        "fixIds[2] = orx_utl_gkp_0102_7979_rhel5_64\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("returnCode=0\n"), std::string::npos);
  std::string log = testing::runLogs(copy_.logDir);
  EXPECT_NE(log.find("Command execute: "), std::string::npos);
  EXPECT_NE(log.find(" acquire -l temp -m 7979 -o rhel5 -a 32,64 --latest --report "), std::string::npos) << log;

  // The downloaded package unpacks, and the shipped repository holds the same version.
  std::vector<std::pair<std::string, std::string>> env = {{"GKPTOOL_LOG_DIR", copy_.logDir}};
  // The downloaded package unpacks into a directory named after the package.
  testing::ToolRun expand = testing::runGkptool(
      copy_, {"expand", "-l", download(), "-t", copy_.dir() + "/x", "-m", "7979", "-o", "rhel5", "-a", "x86"},
      program(), env);
  EXPECT_EQ(expand.exitCode, 0) << expand.output;
  EXPECT_TRUE(fs::exists(copy_.dir() + "/x/orx_utl_gkp_0102_7979_rhel5_32/enable.sh"));
  testing::ToolRun web = testing::runGkptool(
      copy_, {"compareweb", "-l", download(), "-m", "7979", "-o", "rhel5", "-a", "x64"}, program(), env);
  // 30 means the local x64 package equals the web's latest, here version 1.02.
  EXPECT_EQ(web.exitCode, 30) << web.output;
  EXPECT_NE(web.output.find("Latest supported GKP=orx_utl_gkp_0102_7979_rhel5_64\nVersion=1.02\n"),
            std::string::npos);
}

TEST_F(InstallerAcquire, TheProxyPasswordReachesGkptoolOutsideItsArguments) {
  const std::string password = "Pr0xy:pw,7";
  // squid's port that asks for the password, in front of nginx serving the repository:
  // gkptool reports the packages only when the password reached it.
  fs::create_directories(copy_.dir() + "/www");
  fs::copy(program() + "/repository", copy_.dir() + "/www/repo", fs::copy_options::recursive);
  NginxServer nginx(copy_.dir() + "/www");
  SquidServer squid("proxyuser", password);
  ASSERT_TRUE(nginx.started() && squid.started());
  // A key file with owner-only permissions, passed to the installer through QLPKI_CIPHER_KEY_FILE.
  std::string key = copy_.write("cipher.key", "00112233445566aa\n");
  fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
  NORXZPK20::TProcessResult run = acquire(
      {"-u", "--proxy-address=127.0.0.1", "--proxy-port=" + std::to_string(squid.authPort()),
       "--proxy-user=proxyuser", "--proxy-password=" + password, "-m", "7979", "-o", "rhel5", "-l",
       download()},
      {{"QLPKI_FSP", nginx.url() + "/repo"}, {"QLPKI_CIPHER_KEY_FILE", key}});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::string report = ReadFile(program() + "/gkpidtemp.txt");
  EXPECT_NE(report.find("fixIds[2] = orx_utl_gkp_0102_7979_rhel5_64\n"), std::string::npos) << report;
  EXPECT_TRUE(packagePresent("orx_utl_gkp_0102_7979_rhel5_64"));
  std::string log = testing::runLogs(copy_.logDir);
  // The log holds the user option but neither the password nor the option name; with the report
  // listing the 64-bit package through the proxy that asks for the password, the password reached
  // gkptool outside its arguments.
  EXPECT_NE(log.find("--proxy-user=proxyuser "), std::string::npos) << log;
  EXPECT_EQ(log.find(password), std::string::npos);
  EXPECT_EQ(log.find("--proxy-password"), std::string::npos);
}

}  // namespace
}  // namespace gkptool
