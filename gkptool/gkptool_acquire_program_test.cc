// The built gkptool's acquire and compareweb against a generated update
// repository, over file:// and over nginx on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>

#include "platform/testing/planted_files.h"
#include "platform/testservers/test_servers.h"
#include "gkptool/gkp_return_codes.h"
#include "gkptool/gkp_test_support.h"
#include "platform/updaterepo/repo_generator.h"
#include "platform/updaterepo/repo_hash.h"
#include "platform/updaterepo/repo_signature.h"
#include "platform/updaterepo/testing/handmade_repository.h"
#include "platform/zpkos/os_specific.h"

namespace gkptool {
namespace {

namespace fs = std::filesystem;
using NORXZPK20::TOSSpecific;
using testing::ToolRun;

// 0110 supersedes 0100 (see the fixture), so only kGkp32 is the latest 32-bit package; kGkp64 is
// the only 64-bit one. The digits in each name pair with the version in its package.txt, 0110 with
// "1.10".
const char kGkp32Old[] = "orx_utl_gkp_0100_7979_rhel5_32";
const char kGkp32[] = "orx_utl_gkp_0110_7979_rhel5_32";
const char kGkp64[] = "orx_utl_gkp_0200_7979_rhel5_64";

// The last two output lines the tool prints for a code: the code's text row, then "returnCode=N".
// Used only with codes that have a text row.
std::string codeLines(unsigned code) {
  return std::string(*gkpReturnCodeText(code)) + "\nreturnCode=" + std::to_string(code) + "\n";
}

// Every test gets a generated, signed repository, a working directory holding the data files, and
// its own program copy run by gkptool().
class AcquireRun : public ::testing::Test {
 protected:
  AcquireRun() {
    // A source tree: two 32-bit packages (the newer superseding the older), a
    // 64-bit one and a firmware update, generated into a repository.
    const std::string source = dir_.path() + "/source";
    addGkp(source, kGkp32Old, "1.00", 1, "");
    addGkp(source, kGkp32, "1.10", 1, kGkp32Old);
    addGkp(source, kGkp64, "2.00", 2, "");
    // A firmware update for the same machine type, OS 203 and arch 1 sits in the repository beside
    // the enablement packages; the latest report still lists only the two GKP ids.
    TOSSpecific::CreateDirectories(source + "/packages/orx_fw_board_7979-1.00_anyos");
    TOSSpecific::WriteFileAtomic(source + "/packages/orx_fw_board_7979-1.00_anyos/package.txt",
                                 "kind update\ncomponent Board firmware\nversion 1.00\n"
                                 "machine-types 7979\nos 203\narch 1\n");
    TOSSpecific::WriteFileAtomic(source + "/packages/orx_fw_board_7979-1.00_anyos/fw.bin", "fw");
    repo_ = dir_.path() + "/repo";
    // Signed with the example key; the unsigned and wrongly signed copies later are refused where
    // this one is accepted.
    updaterepo::generateRepository(source, repo_, updaterepo::testing::exampleSigningKeyFile());
    // The working directory holds the shipped data files, as the program directory does.
    work_ = dir_.path() + "/work";
    TOSSpecific::CreateDirectories(work_);
    // The data files come from QLPKI_PROGRAM_DIR, or from the current directory when it is unset;
    // the run started elsewhere shows what the tool logs when they are absent.
    const std::string program = TOSSpecific::GetEnv("QLPKI_PROGRAM_DIR").value_or(".");
    for (const char* f : {"zltBase.properties", "zltConnect.properties", "wsTrace.properties",
                          "serviceProviderORX.xml", "TrustList.pem"})
      TOSSpecific::CopyFile(program + "/" + f, work_ + "/" + f);
  }

  // writePackage lays down the package content, and package.txt is then rewritten as the
  // repository descriptor: kind, version, machine type 7979, OS 203 (rhel5), the arch code and,
  // when given, a supersedes line naming the older id.
  void addGkp(const std::string& source, const std::string& id, const std::string& version,
              int arch, const std::string& supersedes) {
    const std::string dir = source + "/packages/" + id;
    testing::writePackage(dir, id, version, {{"7979", 203, arch}});
    TOSSpecific::WriteFileAtomic(
        dir + "/package.txt",
        "kind enablement\ncomponent Enablement package\nversion " + version +
            "\nmachine-types 7979\nos 203\narch " + std::to_string(arch) + "\n" +
            (supersedes.empty() ? "" : "supersedes " + supersedes + "\n"));
  }

  ToolRun gkptool(std::vector<std::string> args, const std::string& location = "") {
    return testing::runGkptool(copy_, args, work_,
                               {{"GKPTOOL_LOG_DIR", dir_.path() + "/log"},
                                {"QLPKI_FSP", location.empty() ? "file://" + repo_ : location}});
  }
  std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
  // Empty for a directory that does not exist, so "nothing written" holds whether the directory
  // was never made or was left empty.
  std::vector<std::string> filesOf(const std::string& dir) const {
    return TOSSpecific::DirExists(dir) ? TOSSpecific::ListDir(dir) : std::vector<std::string>{};
  }
  // Compared directly with filesOf's listing, so the extension order here has to match the order
  // the listing gives.
  std::vector<std::string> packageFiles(const std::string& id) const {
    std::vector<std::string> names;
    for (const char* ext : {".chg", ".txt", ".xml", ".zip"}) names.push_back(id + std::string(ext));
    return names;
  }

  TempDir dir_;
  ProgramCopy copy_{"gkptool_acquire"};
  std::string repo_, work_;
};

// "32,64" maps to arch codes 1 and 2, so both the 32-bit and 64-bit packages are asked for.
const std::vector<std::string> kBothArchs = {"-m", "7979", "-o", "rhel5", "-a", "32,64"};

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST_F(AcquireRun, LatestReportNamesTheLatestPackagePerPlatformOverFileAndHttp) {
  const std::string expected = "There are 2 GKP(s) need to be download: \n"
                               "fixIds[1] = " + std::string(kGkp32) + "\n"
                               "fixIds[2] = " + std::string(kGkp64) + "\n" + codeLines(0);
  // "-l temp" is relative to work_, the working directory of the run.
  ToolRun run = gkptool(with({"acquire", "-l", "temp", "--latest", "--report"}, kBothArchs));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, expected);
  // Nothing is downloaded for a report.
  EXPECT_TRUE(filesOf(work_ + "/temp").empty());

  NginxServer nginx(repo_);
  ToolRun http = gkptool(with({"acquire", "-l", "temp", "--latest", "--report"}, kBothArchs), nginx.url());
  EXPECT_EQ(http.exitCode, 0) << http.output;
  EXPECT_EQ(http.output, expected);
  std::string log = nginx.accessLog();
  EXPECT_NE(log.find("GET /repository.txt "), std::string::npos) << log;
  // The catalogue is read once per run, not per order.
  size_t first = log.find("GET /catalogue/7979.cat ");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("GET /catalogue/7979.cat ", first + 1), std::string::npos) << log;
}

// Without --latest, x86 alone asks for arch 1, and kGkp32's four files are downloaded.
TEST_F(AcquireRun, AcquireDownloadsThePackageFilesWithMatchingHashesOnce) {
  NginxServer nginx(repo_);
  const std::string dl = path("dl");
  ToolRun run = gkptool({"acquire", "-l", dl, "-m", "7979", "-o", "rhel5", "-a", "x86"}, nginx.url());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, codeLines(0));
  ASSERT_EQ(filesOf(dl), packageFiles(kGkp32));
  // The inode of each file is recorded; a second run that rewrote or replaced a file would give it
  // a new inode.
  std::map<std::string, ino_t> inodes;
  for (const std::string& name : filesOf(dl)) {
    EXPECT_EQ(updaterepo::fileSha256(dl + "/" + name),
              updaterepo::fileSha256(repo_ + "/packages/" + kGkp32 + "/" + name));
    struct stat st {};
    stat((dl + "/" + name).c_str(), &st);
    inodes[name] = st.st_ino;
  }
  // A second run finds them present and fetches nothing.
  std::string before = nginx.accessLog();
  ToolRun again = gkptool({"acquire", "-l", dl, "-m", "7979", "-o", "rhel5", "-a", "x86"}, nginx.url());
  EXPECT_EQ(again.exitCode, 0) << again.output;
  // Only the access-log lines added after the first run are searched for package requests.
  EXPECT_EQ(nginx.accessLog().substr(before.size()).find("/packages/"), std::string::npos);
  for (const std::string& name : filesOf(dl)) {
    struct stat st {};
    stat((dl + "/" + name).c_str(), &st);
    EXPECT_EQ(st.st_ino, inodes[name]) << name;
  }
}

// XOR with 0x55 always changes the byte, so the zip no longer matches the hash generated for it.
TEST_F(AcquireRun, ACorruptedFileIsAnErrorAndLeavesNothingUnderItsName) {
  const std::string bad = repo_ + "/packages/" + kGkp32 + "/" + kGkp32 + ".zip";
  std::string bytes = ReadFile(bad);
  bytes[bytes.size() / 2] ^= 0x55;
  TOSSpecific::WriteFileAtomic(bad, bytes);
  const std::string dl = path("dl");
  // A stale copy under the name is no excuse either.
  TOSSpecific::CreateDirectories(dl);
  // A file already under the expected name must not count as the download; it is gone after the
  // failed run.
  TOSSpecific::WriteFileAtomic(dl + "/" + kGkp32 + ".zip", "stale");
  ToolRun run = gkptool({"acquire", "-l", dl, "-m", "7979", "-o", "rhel5", "-a", "x86"});
  EXPECT_EQ(run.exitCode, 255) << run.output;
  EXPECT_EQ(run.output, codeLines(255));
  EXPECT_FALSE(fs::exists(dl + "/" + kGkp32 + ".zip"));
  // No file with ".miniunz" in its name is left behind in the download directory.
  for (const std::string& name : filesOf(dl)) EXPECT_EQ(name.find(".miniunz"), std::string::npos);
}

// The handmade package lists an "<id>.xml" and a "miniunz" file; the run ends with 255, an empty
// download directory and no request under /packages/ at all.
TEST_F(AcquireRun, APackageWithFilesNamedLikeTheInstallationsIsRefusedBeforeAnyTransfer) {
  const std::string hostile = path("hostile");
  updaterepo::RepoPackage gkp;
  gkp.id = "orx_utl_gkp_0300_7979_rhel5_32";
  gkp.kind = updaterepo::PackageKind::kEnablement;
  gkp.machineTypes = {"7979"};
  gkp.osIds = {203};
  gkp.archs = {1};
  updaterepo::testing::writeHandmadeRepository(hostile, "7979", gkp,
                                               {{gkp.id + ".xml", "<gkp/>"}, {"miniunz", "#!/bin/sh\n"}});
  // Signed with the trusted example key, so the refusal does not come from the signature.
  updaterepo::testing::signWithExampleKey(hostile);
  NginxServer nginx(hostile);
  const std::string dl = path("dl");
  ToolRun run = gkptool({"acquire", "-l", dl, "-m", "7979", "-o", "rhel5", "-a", "x86"}, nginx.url());
  EXPECT_EQ(run.exitCode, 255) << run.output;
  EXPECT_TRUE(filesOf(dl).empty());
  EXPECT_EQ(nginx.accessLog().find("/packages/"), std::string::npos);
}

// One copy loses both signature files; the other is re-signed with a freshly generated ED25519
// key. The ASSERT stops the test if making that key failed.
TEST_F(AcquireRun, UnsignedAndWronglySignedRepositoriesAreRefusedWithNothingWritten) {
  const std::string unsignedRepo = path("unsigned"), wrong = path("wrong");
  fs::copy(repo_, unsignedRepo, fs::copy_options::recursive);
  for (const char* file : {"repository.txt.sig", "catalogue/7979.cat.sig"}) fs::remove(unsignedRepo + "/" + file);
  fs::copy(repo_, wrong, fs::copy_options::recursive);
  const std::string otherKey = path("other_key.pem");
  updaterepo::testing::generateTestKey(otherKey, "ED25519");
  ASSERT_FALSE(::testing::Test::HasFailure());
  updaterepo::signRepositoryFiles(wrong, updaterepo::SigningKey::load(otherKey));
  // For each root both the download and the latest report end with 255; no package is requested
  // and no fixIds line is printed.
  for (const std::string& root : {unsignedRepo, wrong}) {
    NginxServer nginx(root);
    const std::string dl = path("dl");
    ToolRun run = gkptool({"acquire", "-l", dl, "-m", "7979", "-o", "rhel5", "-a", "x86"}, nginx.url());
    EXPECT_EQ(run.exitCode, 255) << root << run.output;
    EXPECT_TRUE(filesOf(dl).empty()) << root;
    EXPECT_EQ(nginx.accessLog().find("/packages/"), std::string::npos) << root;
    ToolRun report = gkptool(with({"acquire", "-l", "temp", "--latest", "--report"}, kBothArchs), nginx.url());
    EXPECT_EQ(report.exitCode, 255) << root << report.output;
    EXPECT_EQ(report.output.find("fixIds["), std::string::npos) << root;
  }
}

// A loopback port the test serves nothing on.
TEST_F(AcquireRun, AnUnreachableRepositoryOrAnUnusableOSWord) {
  std::string closed = "http://127.0.0.1:" + std::to_string(freeLoopbackPort());
  ToolRun run = gkptool(with({"acquire", "-l", path("dl"), "--latest", "--report"}, kBothArchs), closed);
  EXPECT_EQ(run.exitCode, 255) << run.output;
  EXPECT_EQ(run.output.find("fixIds["), std::string::npos);
  EXPECT_NE(run.output.find(codeLines(255)), std::string::npos);
  // Not an acquisition word: no OS pair, an unusable command line.
  ToolRun word = gkptool({"acquire", "-l", path("dl"), "-m", "7979", "-o", "windows2003", "-a", "32"});
  EXPECT_EQ(word.exitCode, 1) << word.output;
  // Nothing for the platform: 40.
  ToolRun none = gkptool({"acquire", "-l", path("dl"), "-m", "7979", "-o", "sles11", "-a", "32"});
  EXPECT_EQ(none.exitCode, 40) << none.output;
  EXPECT_NE(none.output.find(codeLines(40)), std::string::npos);
}

// Run from an empty directory; the log names that directory and the five data files, in the order
// the fixture copies them.
TEST_F(AcquireRun, StartedOutsideTheProgramDirectoryItLogsTheMissingDataFiles) {
  const std::string elsewhere = path("elsewhere");
  TOSSpecific::CreateDirectories(elsewhere);
  ToolRun run = testing::runGkptool(copy_, with({"acquire", "-l", path("dl"), "--latest", "--report"}, kBothArchs),
                                    elsewhere, {{"GKPTOOL_LOG_DIR", path("log")}});
  EXPECT_EQ(run.exitCode, 255) << run.output;
  EXPECT_NE(testing::runLogs(path("log"))
                .find("data files not found in the current directory " + elsewhere +
                      ": zltBase.properties, zltConnect.properties, wsTrace.properties, "
                      "serviceProviderORX.xml, TrustList.pem\n"),
            std::string::npos)
      << testing::runLogs(path("log"));
}

// Every 255 sends the user to the log: the reason has to be there.
TEST_F(AcquireRun, TheLogOfA255RunHoldsTheReason) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string location;
    std::string reason;  // in the run log
  };
  const std::string closed = "http://127.0.0.1:" + std::to_string(freeLoopbackPort());
  const Case cases[] = {
      {"corrupted zip",
       [&] {
         const std::string bad = repo_ + "/packages/" + kGkp32 + "/" + kGkp32 + ".zip";
         std::string bytes = ReadFile(bad);
         bytes[bytes.size() / 2] ^= 0x55;
         TOSSpecific::WriteFileAtomic(bad, bytes);
       },
       "", std::string(kGkp32) + ".zip"},
      {"unreachable repository", [] {}, closed, "Error preparing connectivity path"},
      {"no property files",
       [&] {
         // Emptying work_ removes the data files the tool reads from its current directory.
         for (const std::string& name : filesOf(work_)) fs::remove(work_ + "/" + name);
       },
       "", "zltConnect.properties"},
  };
  // Changes are not undone, so a later case runs with earlier changes still in place; the log
  // directory is removed each time so only this run's log is read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path("log"));
    c.prepare();
    ToolRun run = gkptool({"acquire", "-l", path("dl"), "-m", "7979", "-o", "rhel5", "-a", "x86"}, c.location);
    EXPECT_EQ(run.exitCode, 255) << run.output;
    std::string log;
    for (const std::string& name : filesOf(path("log"))) {
      // Only files named like run logs, starting "GKPTool_log_", are read.
      if (name.rfind("GKPTool_log_", 0) == 0) log += ReadFile(path("log") + "/" + name);
    }
    // Each case must log both the progress callback's error line and its own reason.
    EXPECT_NE(log.find("QLXiteAcquireCallback::onProgress() : error "), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
  }
}

// The web's latest rhel5 32-bit package is kGkp32, version 1.10. Against a local 1.00 the code is
// 32, against 3.00 it is 31, against 1.10 it is 30; sles11 has nothing on the web and gives 33.
TEST_F(AcquireRun, CompareWebSaysWhetherTheWebHoldsANewerPackage) {
  NginxServer nginx(repo_);
  testing::writePackage(path("older"), "orx_utl_gkp_0100_7979_rhel5_32", "1.00", {{"7979", 203, 1}});
  testing::writePackage(path("newer"), "orx_utl_gkp_0300_7979_rhel5_32", "3.00", {{"7979", 203, 1}});
  testing::writePackage(path("same"), kGkp32, "1.10", {{"7979", 203, 1}});
  struct Case {
    std::string local, os;
    unsigned code;
    std::string name, version;
  } cases[] = {
      {path("older"), "rhel5", 32, kGkp32, "1.10"},
      {path("newer"), "rhel5", 31, "orx_utl_gkp_0300_7979_rhel5_32", "3.00"},
      {path("same"), "rhel5", 30, kGkp32, "1.10"},
      {path("newer"), "sles11", 33, "", ""},
  };
  for (const Case& c : cases) {
    ToolRun run = gkptool({"compareweb", "-l", c.local, "-m", "7979", "-o", c.os, "-a", "x86"}, nginx.url());
    EXPECT_EQ(run.exitCode, static_cast<int>(c.code)) << run.output;
    // An order without packages says so on standard output.
    std::string expected = c.name.empty()
                               ? "IN startDownload, download success or not :ret = 3, MT = 7979\n"
                               : "Latest supported GKP=" + c.name + "\nVersion=" + c.version + "\n";
    // Even when the local package is newer, the printed name and version are those of the newer
    // package.
    EXPECT_EQ(run.output, expected + codeLines(c.code));
    // No "web" directory is left under the log directory by compareweb.
    EXPECT_FALSE(fs::exists(path("log/web")));
  }
  // Without the service nothing is known about the web: not "local is higher".
  std::string closed = "http://127.0.0.1:" + std::to_string(freeLoopbackPort());
  // Nothing answers on the closed port, so the run ends with 255.
  ToolRun down = gkptool({"compareweb", "-l", path("newer"), "-m", "7979", "-o", "rhel5", "-a", "x86"}, closed);
  EXPECT_EQ(down.exitCode, 255) << down.output;
  EXPECT_FALSE(fs::exists(path("log/web")));
}

// Before the run, the shared log directory already holds a "web" directory, owned by
// SharedDirectory::kNobody, with a file under kGkp32's xml name, and links to victim under the
// run-log names.
TEST_F(AcquireRun, WhatAnotherUserPlantedInASharedLogDirectoryIsNeitherUsedNorTouched) {
  SharedDirectory logs(dir_.path(), "shared");
  const std::string victim = path("victim");
  TOSSpecific::WriteFileAtomic(victim, "precious\n");
  ASSERT_TRUE(logs.plantDir("web"));
  ASSERT_TRUE(logs.plantFile("web/" + std::string(kGkp32) + ".xml", "planted"));
  // The log's name holds the time of the run: links for the next seconds.
  std::time_t start = std::time(nullptr);
  // Twenty links cover a run whose log is opened up to nineteen seconds after start.
  for (int second = 0; second < 20; ++second) {
    std::time_t at = start + second;
    std::tm local{};
    localtime_r(&at, &local);
    char name[64];
    // The run-log name is "GKPTool_log_" plus the local time to the second, so these names are the
    // ones a run in that window would use.
    std::strftime(name, sizeof name, "GKPTool_log_%Y%m%d%H%M%S.log", &local);
    ASSERT_TRUE(logs.plantLink(name, victim));
  }
  ToolRun run = testing::runGkptool(copy_, {"compareweb", "-l", path("older"), "-m", "7979", "-o", "rhel5", "-a", "x86"},
                                    work_, {{"GKPTOOL_LOG_DIR", logs.path()}, {"QLPKI_FSP", "file://" + repo_}});
  EXPECT_EQ(run.exitCode, 255) << run.output;
  EXPECT_EQ(TOSSpecific::CaptureFileLoader(victim, false), "precious\n");
  struct stat st {};
  // lstat examines the "web" entry itself rather than following it, so its owner can be checked
  // unchanged.
  ASSERT_EQ(lstat((logs / "web").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, SharedDirectory::kNobody);
  EXPECT_EQ(filesOf(logs / "web"), std::vector<std::string>{std::string(kGkp32) + ".xml"});
}

}  // namespace
}  // namespace gkptool
