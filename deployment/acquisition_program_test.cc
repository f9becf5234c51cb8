// Runs of the real qlpki_cli acquire command from a copy of the program
// directory, as a new user would start it: the shipped repository, nginx
// serving a repository, and squid as the proxy.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testing/program_copy.h"
#include "platform/testing/temp_dir.h"
#include "platform/testservers/test_servers.h"
#include "platform/updaterepo/repo_signature.h"
#include "platform/updaterepo/repository.h"
#include "platform/updaterepo/testing/handmade_repository.h"
#include "platform/zpkos/os_specific.h"

namespace fs = std::filesystem;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TProcessRequest;
using NORXZPK20::TProcessResult;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Args = std::vector<std::string>;
using Env = ProgramCopy::Env;

// The example update pack of machine type 7979 that the shipped repository serves.
const char kPack[] = "orx_qlpk_lnx_ex100a-1.00_anyos";
// The tests search logs and files for this exact text to check that the password never appears in
// them.
const char kProxyPassword[] = "Sq:uid pw,1";

// A recorder in gkptool's place: it records its arguments and reports the
// enablement packages of the example repository as gkptool does.
const char kGkpRecorder[] =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$@\" > \"$QLPKI_LOGDIR/gkp_args.txt\"\n"
    "echo 'There are 2 GKP(s) need to be download: '\n"
    "echo 'fixIds[1] = orx_utl_gkp_0102_7979_rhel5_32'\n"
    "echo 'fixIds[2] = orx_utl_gkp_0102_7979_rhel5_64'\n";

// The servers and the cipher key are shared by the whole suite. Each test gets its own program
// copy through copy_, with the recorder standing in for gkptool.
class AcquireProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared_ = new TempDir("acq_servers");
    std::string key = shared_->Write("cipher.key", "00112233445566aa\n");
    chmod(key.c_str(), 0600);
    // nginx serves a copy of the shipped repository below /repo/.
    fs::create_directories(shared_->path() + "/www");
    // QLPKI_PROGRAM_DIR must be set, since a null from getenv cannot build a std::string.
    fs::copy(std::string(std::getenv("QLPKI_PROGRAM_DIR")) + "/repository", shared_->path() + "/www/repo",
             fs::copy_options::recursive);
    tls_ = new TlsFiles(makeTestCertificates(shared_->path(), "Equifax Secure Certificate Authority", "localhost"));
    // nginx takes the preview credentials tester and preview-pw that the preview test sends, and
    // it uses tls_ for its TLS port. squid expects proxyuser with kProxyPassword on its
    // authenticated port.
    nginx_ = new NginxServer(shared_->path() + "/www", "tester", "preview-pw", tls_);
    squid_ = new SquidServer("proxyuser", kProxyPassword);
  }
  // Deleted in the reverse order of creation, so tls_ outlives the nginx server that was given it.
  static void TearDownTestSuite() {
    delete squid_;
    delete nginx_;
    delete tls_;
    delete shared_;
  }

  // Runs before each test. It puts the executable recorder in gkptool's place and creates the log
  // directory, where the tests read the recorder's gkp_args.txt.
  void SetUp() override {
    fs::remove(program() + "/gkptool");
    copy_.write("program/gkptool", kGkpRecorder);
    chmod((program() + "/gkptool").c_str(), 0755);
    fs::create_directories(logDir());
  }

  // Puts the built gkptool back in place of the recorder.
  void useRealGkptool() const {
    // The old file is removed first because copy_file with default options fails when the target
    // exists.
    fs::remove(program() + "/gkptool");
    fs::copy_file(std::string(std::getenv("QLPKI_PROGRAM_DIR")) + "/gkptool", program() + "/gkptool");
  }

  std::string program() const { return copy_.programDir(); }
  std::string logDir() const { return copy_.logDir; }
  std::string download() const { return copy_.dir() + "/dl"; }

  // Prepends "acquire", so callers pass only its options. Each run also gets the suite's cipher
  // key and an http_proxy pointing at a free loopback port, so a run that wrongly used the
  // environment's proxy could not connect. Each run has a 120-second limit.
  TProcessResult run(Args args, Env env = {}, const std::string& input = "") const {
    args.insert(args.begin(), "acquire");
    env.emplace_back("QLPKI_CIPHER_KEY_FILE", shared_->path() + "/cipher.key");
    // A proxy of the environment must change nothing.
    env.emplace_back("http_proxy", "http://127.0.0.1:" + std::to_string(freeLoopbackPort()));
    TProcessRequest request = copy_.request("qlpki_cli", args, std::move(env), 120);
    // Standard input is redirected only when input is non-empty.
    if (!input.empty()) request.inputFile = copy_.write("input.txt", input);
    return TOSSpecific::RunProcess(request);
  }

  // Every file of the log directory, joined.
  std::string logFiles() const {
    std::string all;
    // The walk is recursive, so files in subfolders of the log directory are searched too.
    for (const auto& e : fs::recursive_directory_iterator(logDir())) {
      if (e.is_regular_file()) all += ReadFile(e.path().string());
    }
    return all;
  }

  // True when every file of the package is in the download directory with its catalogue hash.
  bool packageMatches(const std::string& catalogue, const std::string& id) const {
    // Reads the catalogue from the copy's shipped repository with the shipped trusted keys, not
    // from the served one. The result is false when the id is not listed.
    updaterepo::Repository repo(program() + "/repository", {}, ".", updaterepo::testing::shippedTrustedKeys());
    updaterepo::Catalogue listed;
    updaterepo::RepoReadResult read = repo.catalogue(catalogue, listed);
    EXPECT_TRUE(read.ok()) << read.message;
    for (const updaterepo::RepoPackage& p : listed.packages) {
      if (p.id != id) continue;
      for (const updaterepo::RepoFile& f : p.files) {
        if (!updaterepo::isFilePresent(download(), f)) return false;
      }
      // A listed package with no files counts as not matching.
      return !p.files.empty();
    }
    return false;
  }

  static TempDir* shared_;
  static TlsFiles* tls_;
  static NginxServer* nginx_;
  static SquidServer* squid_;
  ProgramCopy copy_{"acq_prog"};
};
// The suite pointers start null and are set in SetUpTestSuite.
TempDir* AcquireProgram::shared_ = nullptr;
NginxServer* AcquireProgram::nginx_ = nullptr;
TlsFiles* AcquireProgram::tls_ = nullptr;
SquidServer* AcquireProgram::squid_ = nullptr;

// Each bad argument ends with its own exit code. The first case also checks that the conflicting
// proxy options are refused before any proxy file is written.
TEST_F(AcquireProgram, ArgumentErrorsEndWithTheirCodes) {
  TProcessResult conflict = run({"-u", "--no-proxy", "--proxy-address=127.0.0.1", "-m", "7979", "-o", "rhel5"});
  EXPECT_EQ(conflict.exitCode, 10);
  EXPECT_THAT(conflict.output, HasSubstr("--no-proxy option can not be used with any of the set proxy arguments"));
  EXPECT_FALSE(fs::exists(logDir() + "/wrenchbay_proxy.dat"));
  EXPECT_EQ(run({"-u", "--no-proxy", "-m", "79790", "-o", "rhel5"}).exitCode, 74);
  EXPECT_EQ(run({"-u", "--no-proxy", "-m", "7979", "-o", "beos"}).exitCode, 75);
  TProcessResult blocked = run({"-u", "--no-proxy", "-m", "8480", "-o", "rhel5"});
  EXPECT_EQ(blocked.exitCode, 76);
  EXPECT_THAT(blocked.output, HasSubstr("No updates acquired for Machine Type 8480, it is an unsupported system."));
}

TEST_F(AcquireProgram, AClosedProxyPortIsAProxyErrorAndThePasswordStaysOutOfTheLogs) {
  // Nothing listens on a free loopback port, so the proxy connection fails and the run must end
  // with 70.
  std::string port = std::to_string(freeLoopbackPort());
  TProcessResult r = run({"-u", "--proxy-address=127.0.0.1", "--proxy-port=" + port, "--proxy-user=proxyuser",
                          "--proxy-password=" + std::string(kProxyPassword), "-m", "7979", "-o", "rhel5"});
  EXPECT_EQ(r.exitCode, 70);
  EXPECT_THAT(r.output, HasSubstr("HTTP Proxy Error. Please verify that you have valid proxy address, port, userid "
                                  "and password."));
  std::string proxyFile = ReadFile(logDir() + "/wrenchbay_proxy.dat");
  EXPECT_THAT(proxyFile, HasSubstr("ORX_PROXY_ADDRESS=127.0.0.1\nORX_PROXY_PORT=" + port +
                                   "\nORX_PROXY_USERNAME=proxyuser\nORX_PROXY_PASSWORD_SECURE="));
  // Four newlines match exactly the address, port, user and secure-password lines, so no extra
  // line, such as a plain password, is stored.
  EXPECT_EQ(std::count(proxyFile.begin(), proxyFile.end(), '\n'), 4);
  EXPECT_THAT(logFiles(), Not(HasSubstr(kProxyPassword)));
  EXPECT_THAT(r.output, HasSubstr("--proxy-password=***, you can instead use secure password"));
}

TEST_F(AcquireProgram, DownloadsTheExamplePackFromTheShippedRepositoryThenFindsItPresent) {
  // The first run downloads, the second run into the same directory finds the files already there,
  // and compare then ends with 0.
  TProcessResult first = run({"-u", "--no-proxy", "-m", "7979", "-o", "rhel5", "-l", download()});
  EXPECT_EQ(first.exitCode, 0) << first.output;
  EXPECT_THAT(first.output, HasSubstr("All downloads successfully completed"));
  EXPECT_THAT(first.output, HasSubstr("Acquiring list of updates for Machine-Type=7979 OS=\"RHEL 5\"..."));
  EXPECT_TRUE(packageMatches("7979", kPack));
  // The second run: this installer's newest package and gkptool's enablement packages.
  EXPECT_TRUE(packageMatches("common", "orx_utl_qlpki_4.01.10_rhel5_32-64"));
  EXPECT_TRUE(packageMatches("7979", "orx_utl_gkp_0102_7979_rhel5_64"));
  // The recorder's argument file shows that gkptool got the request's machine type and OS. Each
  // was given once, so the joined value is just that item.
  EXPECT_THAT(ReadFile(logDir() + "/gkp_args.txt"), HasSubstr("acquire\n-l\ntemp\n-m\n7979\n-o\nrhel5\n"));

  TProcessResult second = run({"-u", "--no-proxy", "-m", "7979", "-o", "rhel5", "-l", download()});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_THAT(second.output, HasSubstr(" Already downloaded."));

  TProcessResult compared = copy_.run("qlpki_cli", {"compare", "-l", download()}, {}, 120);
  EXPECT_EQ(compared.exitCode, 0) << compared.output;
}

// QLPKI_FSP points the program at nginx's copy of the repository. -L makes it a latest request, so
// only one library run is made.
TEST_F(AcquireProgram, ThroughNginxAndThroughSquidsOpenPort) {
  ASSERT_TRUE(nginx_->started());
  ASSERT_TRUE(squid_->started());
  Env fsp = {{"QLPKI_FSP", nginx_->url() + "/repo"}};
  TProcessResult direct = run({"-u", "--no-proxy", "-L", "-m", "7979", "-o", "rhel5", "-l", download()}, fsp);
  EXPECT_EQ(direct.exitCode, 0) << direct.output;
  EXPECT_TRUE(packageMatches("7979", "orx_fw_sysboard_7979-1.02_anyos"));
  // The access log shows the file came from nginx rather than from the shipped repository on disk.
  EXPECT_THAT(nginx_->accessLog(), HasSubstr("GET /repo/packages/orx_fw_sysboard_7979-1.02_anyos/"));

  fs::remove_all(download());
  // Only the part of the access log after this point belongs to the proxied run.
  std::string before = nginx_->accessLog();
  TProcessResult proxied = run({"-u", "-L", "-m", "7979", "-o", "rhel5", "-l", download(), "--proxy-address=127.0.0.1",
                                "--proxy-port=" + std::to_string(squid_->openPort())},
                               fsp);
  EXPECT_EQ(proxied.exitCode, 0) << proxied.output;
  EXPECT_TRUE(packageMatches("7979", "orx_fw_sysboard_7979-1.02_anyos"));
  std::string served = nginx_->accessLog().substr(before.size());
  EXPECT_THAT(served, HasSubstr("orx_fw_sysboard_7979-1.02_anyos.bin"));
  EXPECT_THAT(served, HasSubstr("squid"));  // the Via header squid adds
}

// squid's authenticated port refuses a run without a user (70). A plain password works and its
// notice prints the secure form. That secure form then works alone, and it wins when both forms
// are given.
TEST_F(AcquireProgram, SquidsAuthenticatedPortWantsTheSecurePassword) {
  ASSERT_TRUE(squid_->started());
  Env fsp = {{"QLPKI_FSP", nginx_->url() + "/repo"}};
  std::string port = "--proxy-port=" + std::to_string(squid_->authPort());
  TProcessResult noUser = run({"-u", "-L", "-m", "7979", "-o", "rhel5", "-l", download(), "--proxy-address=127.0.0.1", port}, fsp);
  EXPECT_EQ(noUser.exitCode, 70);
  EXPECT_THAT(noUser.output, HasSubstr("Invalid username or password."));

  // The plain password's notice names its secure form.
  TProcessResult plain = run({"-u", "-L", "-m", "7979", "-o", "rhel5", "-l", download(), "--proxy-address=127.0.0.1",
                              port, "--proxy-user=proxyuser", "--proxy-password=" + std::string(kProxyPassword)},
                             fsp);
  EXPECT_EQ(plain.exitCode, 0) << plain.output;
  std::string marker = "--proxy-password-secure=";
  std::size_t at = plain.output.find(marker);
  ASSERT_NE(at, std::string::npos);
  // Takes the text from just after the marker to the end of that output line.
  std::string secure = plain.output.substr(at + marker.size(), plain.output.find('\n', at) - at - marker.size());

  fs::remove_all(download());
  // Removing the proxy file makes the next run depend only on its own command line, not on stored
  // settings.
  fs::remove(logDir() + "/wrenchbay_proxy.dat");
  TProcessResult withSecure = run({"-u", "-L", "-m", "7979", "-o", "rhel5", "-l", download(),
                                   "--proxy-address=127.0.0.1", port, "--proxy-user=proxyuser",
                                   "--proxy-password-secure=" + secure},
                                  fsp);
  EXPECT_EQ(withSecure.exitCode, 0) << withSecure.output;
  EXPECT_TRUE(packageMatches("7979", "orx_fw_sysboard_7979-1.02_anyos"));
  EXPECT_THAT(logFiles(), Not(HasSubstr(kProxyPassword)));

  // Given both, the secure form wins over a stale plain password, and it is
  // the one kept in the proxy file.
  fs::remove_all(download());
  fs::remove(logDir() + "/wrenchbay_proxy.dat");
  TProcessResult both = run({"-u", "-L", "-m", "7979", "-o", "rhel5", "-l", download(), "--proxy-address=127.0.0.1",
                             port, "--proxy-user=proxyuser", "--proxy-password=stale-pw",
                             "--proxy-password-secure=" + secure},
                            fsp);
  EXPECT_EQ(both.exitCode, 0) << both.output;
  EXPECT_THAT(ReadFile(logDir() + "/wrenchbay_proxy.dat"), HasSubstr("ORX_PROXY_PASSWORD_SECURE=" + secure + "\n"));
}

// Replaces the recorder with the built gkptool, so the proxy user and password must reach it
// through its arguments and environment for the enablement packages to arrive.
TEST_F(AcquireProgram, TheRealGkptoolNamesTheEnablementPackagesThroughTheAuthenticatedProxy) {
  ASSERT_TRUE(nginx_->started());
  ASSERT_TRUE(squid_->started());
  useRealGkptool();
  Env fsp = {{"QLPKI_FSP", nginx_->url() + "/repo"}};
  TProcessResult r = run({"-u", "-m", "7979", "-o", "rhel5", "-l", download(), "--proxy-address=127.0.0.1",
                          "--proxy-port=" + std::to_string(squid_->authPort()), "--proxy-user=proxyuser",
                          "--proxy-password=" + std::string(kProxyPassword)},
                         fsp);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // gkptool's failures reach only its log, beside qlpki_cli's.
  ASSERT_TRUE(packageMatches("7979", "orx_utl_gkp_0102_7979_rhel5_32"))
      << logFiles() << "\nsquid: " << squid_->accessLog() << "\nnginx: " << nginx_->accessLog();
  EXPECT_TRUE(packageMatches("7979", "orx_utl_gkp_0102_7979_rhel5_64"));
  // gkpidtemp.txt is read from the program directory, where the run's relative output file lands.
  EXPECT_THAT(ReadFile(program() + "/gkpidtemp.txt"), HasSubstr("fixIds[1] = orx_utl_gkp_0102_7979_rhel5_32"));
  // Neither qlpki_cli's log nor gkptool's (in the same directory) holds the password.
  EXPECT_THAT(logFiles(), Not(HasSubstr(kProxyPassword)));
  EXPECT_THAT(ReadFile(program() + "/gkpidtemp.txt"), Not(HasSubstr(kProxyPassword)));
}

// A password inside the proxy address is taken apart like the other
// passwords: the secure form in the proxy file, never in a log or in
// gkptool's arguments.
TEST_F(AcquireProgram, APasswordInsideTheProxyAddressIsTakenApart) {
  const std::string password = "Addr:pw 7";  // a "," would split the option's value
  SquidServer squid("addruser", password);
  ASSERT_TRUE(squid.started());
  Env fsp = {{"QLPKI_FSP", nginx_->url() + "/repo"}};
  // The user and password sit inside the proxy address itself, and no separate user or password
  // option is given.
  TProcessResult r = run({"-u", "-m", "7979", "-o", "rhel5", "-l", download(),
                          "--proxy-address=http://addruser:" + password + "@127.0.0.1/",
                          "--proxy-port=" + std::to_string(squid.authPort())},
                         fsp);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(packageMatches("7979", kPack));
  std::string proxyFile = ReadFile(logDir() + "/wrenchbay_proxy.dat");
  // The stored address has the credentials cut out, leaving scheme, host and path.
  EXPECT_THAT(proxyFile, HasSubstr("ORX_PROXY_ADDRESS=http://127.0.0.1/\n"));
  EXPECT_THAT(proxyFile, HasSubstr("ORX_PROXY_USERNAME=addruser\nORX_PROXY_PASSWORD_SECURE="));
  // The secure field must hold a real value, not the text NULL.
  EXPECT_THAT(proxyFile, Not(HasSubstr("ORX_PROXY_PASSWORD_SECURE=NULL")));
  std::string gkpArgs = ReadFile(logDir() + "/gkp_args.txt");
  EXPECT_THAT(gkpArgs, HasSubstr("--proxy-address=http://127.0.0.1/\n--proxy-port="));
  // The password's own prefix is searched for in the proxy file, gkptool's arguments, the logs and
  // the output.
  for (const std::string& text : {proxyFile, gkpArgs, logFiles(), r.output}) {
    EXPECT_THAT(text, Not(HasSubstr("Addr:pw"))) << text;
  }
  // A later run without proxy options uses the stored settings.
  fs::remove_all(download());
  // Without proxy options, the stored proxy file has to supply the proxy address and credentials.
  TProcessResult again = run({"-u", "-L", "-m", "7979", "-o", "rhel5", "-l", download()}, fsp);
  EXPECT_EQ(again.exitCode, 0) << again.output;
}

TEST_F(AcquireProgram, PreviewPackagesOnlyInsideTheIntranetAndWithTheirCredentials) {
  ASSERT_TRUE(nginx_->started());
  Env fsp = {{"QLPKI_FSP", nginx_->url() + "/repo"}};
  Args preview = {"-u", "--no-proxy", "-L", "-m", "7979", "-o", "rhel5", "-l", download(), "--preview-user=tester"};
  // The probe settings of the program copy's zltConnect.properties.
  auto probe = [&](const std::string& url) {
    std::string text = ReadFile(program() + "/zltConnect.properties");
    auto set = [&](const std::string& key, const std::string& value) {
      std::size_t at = text.find("\n" + key + " =");
      ASSERT_NE(at, std::string::npos) << key;
      // Replaces everything from just after the found newline up to the next newline, so the whole
      // line becomes the new key and value.
      text.replace(at + 1, text.find('\n', at + 1) - at - 1, key + " = " + value);
    };
    set("INTRANET_PROBE_URL", url);
    set("INTRANET_HOST", "localhost");
    set("INTRANET_CA_FILE", tls_->caCert);
    set("REPOSITORY_CA_FILE", tls_->caCert);
    std::ofstream(program() + "/zltConnect.properties", std::ios::trunc) << text;
  };
  Env https = {{"QLPKI_FSP", "https://localhost:" + std::to_string(nginx_->tlsPort()) + "/repo"}};
  Args withPassword = preview;
  withPassword.push_back("--preview-password=preview-pw");
  // Outside the intranet: nothing answers the probe.
  probe("https://localhost:" + std::to_string(freeLoopbackPort()) + "/");
  TProcessResult outside = run(withPassword, fsp);
  EXPECT_EQ(outside.exitCode, 255);
  EXPECT_THAT(outside.output, HasSubstr("This preview function is restricted into Orx Intranet only."));

  // The intranet: nginx's TLS port with a certificate of the test CA. The
  // password goes to an https repository only: over http it is refused
  // before anything is sent.
  probe("https://localhost:" + std::to_string(nginx_->tlsPort()) + "/");
  std::string before = nginx_->accessLog();
  TProcessResult plainHttp = run(withPassword, fsp);
  EXPECT_EQ(plainHttp.exitCode, 70) << plainHttp.output;
  EXPECT_THAT(plainHttp.output, HasSubstr("the preview password is sent only over https"));
  // The refused run must not have requested anything under /preview/.
  EXPECT_THAT(nginx_->accessLog().substr(before.size()), Not(HasSubstr("/preview/")));
  TProcessResult inside = run(withPassword, https);
  EXPECT_EQ(inside.exitCode, 0) << inside.output;
  EXPECT_TRUE(fs::exists(download() + "/orx_fw_sysboard_7979-1.03_preview.bin"));
  EXPECT_FALSE(fs::exists(download() + "/orx_fw_sysboard_7979-1.02_anyos.bin"));  // superseded by the preview
  EXPECT_THAT(nginx_->accessLog(), HasSubstr("GET /repo/preview/packages/orx_fw_sysboard_7979-1.03_preview/"));

  Args wrong = preview;
  wrong.push_back("--preview-password=wrong");
  EXPECT_EQ(run(wrong, https).exitCode, 70);  // the preview area refuses: 401
}

TEST_F(AcquireProgram, ReportLatestUpdateIdsAndTheHostedList) {
  TProcessResult report = run({"-u", "--no-proxy", "-r", "-m", "7979", "-o", "rhel5", "-l", download()});
  EXPECT_EQ(report.exitCode, 0) << report.output;
  EXPECT_THAT(report.output, HasSubstr("Reporting acquisition status of updates for Machine-Type=7979 OS=\"RHEL 5\""));
  EXPECT_THAT(report.output, HasSubstr(std::string(kPack) + " - Remotely available"));
  EXPECT_THAT(report.output, HasSubstr("Acquisition report successfully completed"));
  // A report run leaves the pack's XML file out of the download directory.
  EXPECT_FALSE(fs::exists(download() + "/qlpk_7979_example.xml"));

  TProcessResult latest = run({"-u", "--no-proxy", "-L", "-m", "7979", "-o", "rhel5", "-l", download(), "-x"});
  EXPECT_EQ(latest.exitCode, 0) << latest.output;
  std::string xml = ReadFile(logDir() + "/ac_result.xml");
  EXPECT_THAT(xml, HasSubstr("<UPDATEID>orx_fw_sysboard_7979-1.02_anyos</UPDATEID>"));
  // The XML record shows the full size acquired and the status Done.
  EXPECT_THAT(xml, HasSubstr("<SIZE>147</SIZE>\n\t\t\t<ACQUIREDSIZE>147</ACQUIREDSIZE>\n\t\t\t<STATUS>Done</STATUS>"));
  // With -L, the older 1.01 package is not downloaded.
  EXPECT_FALSE(fs::exists(download() + "/orx_fw_sysboard_7979-1.01_anyos.bin"));

  TProcessResult hosted = run({"-u", "--no-proxy", "-L", "-m", "7979", "-o", "rhel5", "-l", download()});
  EXPECT_THAT(hosted.output, HasSubstr("The following update packages are not hosted on the following web sites:\n"));
  EXPECT_THAT(hosted.output, HasSubstr("orx_dd_raid_vendor_5.1_rhel5 hosted on http://downloads.raid-vendor.example/"));
  // The hosted list is printed before the final success line.
  EXPECT_LT(hosted.output.find("hosted on http"), hosted.output.find("All downloads successfully completed"));

  // A download by id alone needs no machine type or OS, and an unknown id ends with 77.
  TProcessResult byId = run({"-u", "--no-proxy", "-i", "orx_utl_diag_1.10_anyos", "-l", download()});
  EXPECT_EQ(byId.exitCode, 0) << byId.output;
  EXPECT_TRUE(packageMatches("7979", "orx_utl_diag_1.10_anyos"));
  EXPECT_EQ(run({"-u", "--no-proxy", "-i", "no_such_update", "-l", download()}).exitCode, 77);
}

TEST_F(AcquireProgram, CheckUpdateReportsTheNewerInstaller) {
  TProcessResult r = run({"-u", "--no-proxy", "--check-update", "-r", "-l", download()});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_THAT(r.output, HasSubstr("Your current update id is orx_utl_qlpki_4.00.51_rhel5_32-64, and there are new "
                                  "version orx_utl_qlpki_4.01.10_rhel5_32-64 available"));
}

// Flipping the lowest bit of byte 100 of the served file makes its content differ from the
// catalogue. The file is removed and rewritten with the altered content.
TEST_F(AcquireProgram, ACorruptedFileIsCode71AndNothingStaysUnderItsName) {
  std::string served = program() + "/repository/packages/orx_fw_sysboard_7979-1.02_anyos/"
                                   "orx_fw_sysboard_7979-1.02_anyos.bin";
  std::string content = ReadFile(served);
  content[100] ^= 1;
  fs::remove(served);
  std::ofstream(served, std::ios::binary) << content;
  TProcessResult r = run({"-u", "--no-proxy", "-L", "-m", "7979", "-o", "rhel5", "-l", download()});
  EXPECT_EQ(r.exitCode, 71);
  EXPECT_THAT(r.output, HasSubstr("There is an error: Cannot download orx_fw_sysboard_7979-1.02_anyos.bin"));
  EXPECT_FALSE(fs::exists(download() + "/orx_fw_sysboard_7979-1.02_anyos.bin"));
  // No file with "tmp" in its name may remain in the download directory after the failed transfer.
  for (const auto& e : fs::directory_iterator(download())) {
    EXPECT_THAT(e.path().filename().string(), Not(HasSubstr("tmp"))) << "a temporary file was left";
  }
}

// A repository whose update pack carries files named like the installation's:
// the next run would load the module, run the program and obey the settings.
TEST_F(AcquireProgram, FilesNamedLikeTheInstallationsAreRefusedBeforeAnyTransfer) {
  ASSERT_TRUE(nginx_->started());
  updaterepo::RepoPackage pack;
  pack.id = "orx_qlpk_hostile-1.00_anyos";
  pack.kind = updaterepo::PackageKind::kUpdatePack;
  pack.osIds = {999};
  pack.machineTypes = {"7979"};
  updaterepo::testing::writeHandmadeRepository(
      shared_->path() + "/www/hostile", "7979", pack,
      {{"qlpk_7979_hostile.xml", "<pack/>"}, {"libzpknsp_x.so", "module"}, {"gkptool", "#!/bin/sh\n"},
       {"zltConnect.properties", "_ORX.SP_LOCATION_URL = http://elsewhere/\n"}});
  updaterepo::testing::signWithExampleKey(shared_->path() + "/www/hostile");
  // Snapshots of the files that a hostile pack could replace, compared after the run.
  std::string gkptoolBefore = ReadFile(program() + "/gkptool");
  std::string settingsBefore = ReadFile(program() + "/zltConnect.properties");
  std::string served = nginx_->accessLog();
  // Without -l the download directory is the program directory.
  TProcessResult r = run({"-u", "--no-proxy", "-m", "7979", "-o", "rhel5"}, {{"QLPKI_FSP", nginx_->url() + "/hostile"}});
  EXPECT_EQ(r.exitCode, 71) << r.output;
  EXPECT_THAT(r.output, HasSubstr("file name of the installation: libzpknsp_x.so"));
  EXPECT_FALSE(fs::exists(program() + "/libzpknsp_x.so"));
  EXPECT_FALSE(fs::exists(program() + "/qlpk_7979_hostile.xml"));
  EXPECT_EQ(ReadFile(program() + "/gkptool"), gkptoolBefore);
  EXPECT_EQ(ReadFile(program() + "/zltConnect.properties"), settingsBefore);
  // No request under /hostile/packages/ in this run shows the refusal came before any package
  // transfer.
  EXPECT_THAT(nginx_->accessLog().substr(served.size()), Not(HasSubstr("/hostile/packages/")));
  for (const auto& e : fs::directory_iterator(program())) {
    EXPECT_THAT(e.path().filename().string(), Not(HasSubstr(".tmp-"))) << "a temporary file was left";
  }
}

// The names of the program directory, its folders marked with "/".
std::set<std::string> entriesOf(const std::string& dir) {
  std::set<std::string> names;
  // The "/" suffix keeps a folder apart from a file of the same name.
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string() + (e.is_directory() ? "/" : ""));
  return names;
}

TEST_F(AcquireProgram, UnsignedAndWronglySignedRepositoriesAreRefusedWithNothingWritten) {
  ASSERT_TRUE(nginx_->started());
  std::string www = shared_->path() + "/www";
  fs::copy(www + "/repo", www + "/unsigned", fs::copy_options::recursive);
  for (const auto& e : fs::recursive_directory_iterator(www + "/unsigned")) {
    // Removes only the signatures outside packages/, so the repository's own files are unsigned
    // while the package signatures stay.
    if (e.path().extension() == ".sig" && e.path().string().find("/packages/") == std::string::npos) fs::remove(e.path());
  }
  fs::copy(www + "/repo", www + "/wrong", fs::copy_options::recursive);
  std::string otherKey = shared_->path() + "/other_key.pem";
  updaterepo::testing::generateTestKey(otherKey, "ED25519");
  // Stops if generating the key failed, since the signing below needs it.
  ASSERT_FALSE(::testing::Test::HasFailure());
  updaterepo::signRepositoryFiles(www + "/wrong", updaterepo::SigningKey::load(otherKey));
  struct Case {
    const char* location;
    const char* says;
  } cases[] = {
      {"/unsigned", "The update repository is not trusted: repository.txt is not signed"},
      {"/wrong", "The update repository is not trusted: the signature of repository.txt does not verify"},
  };
  for (const Case& c : cases) {
    // What every start writes beside the program counts as there before.
    std::set<std::string> before = entriesOf(program());
    // These three names count as present before the run even if they are absent, because every
    // start writes them.
    before.insert({"lsi_mr.conf", "multinodeinfo.txt", "qlpki_cli.lock"});
    std::string served = nginx_->accessLog();
    // -L: one run of the library; without -l it downloads into the program directory.
    TProcessResult r = run({"-u", "--no-proxy", "-L", "-m", "7979", "-o", "rhel5"},
                           {{"QLPKI_FSP", nginx_->url() + c.location}});
    EXPECT_EQ(r.exitCode, 71) << c.location << r.output;
    EXPECT_THAT(r.output, HasSubstr(c.says)) << c.location;
    // The program directory must end with exactly the same entries, so nothing was written.
    EXPECT_EQ(entriesOf(program()), before) << c.location;
    std::string requests = nginx_->accessLog().substr(served.size());
    // Only repository.txt may be fetched; no catalogue or package request may follow the refusal.
    EXPECT_THAT(requests, HasSubstr(std::string("GET ") + c.location + "/repository.txt"));
    EXPECT_THAT(requests, Not(HasSubstr("/catalogue/"))) << c.location;
    EXPECT_THAT(requests, Not(HasSubstr("/packages/"))) << c.location;
  }
}

TEST_F(AcquireProgram, DownloadsCarryNoExecutableBitsWhateverTheUmask) {
  TProcessRequest request = copy_.request("qlpki_cli", {"acquire", "-u", "--no-proxy", "-L", "-m", "7979", "-o", "rhel5",
                                                        "-l", download()}, {}, 120);
  request.program = "/bin/sh";
  // sh sets umask 0 and then execs qlpki_cli, given as $0, with the original arguments in "$@".
  // Any permission bits left on the files therefore come from the program itself.
  request.args.insert(request.args.begin(), {"-c", "umask 0; exec \"$0\" \"$@\"", copy_.programDir() + "/qlpki_cli"});
  TProcessResult r = TOSSpecific::RunProcess(request);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  int files = 0;
  for (const auto& e : fs::directory_iterator(download())) {
    struct stat info {};
    ASSERT_EQ(lstat(e.path().c_str(), &info), 0);
    // Neither execute bits nor group or other write bits may be set.
    EXPECT_EQ(info.st_mode & 0111, 0u) << e.path();
    EXPECT_EQ(info.st_mode & 0022, 0u) << e.path();
    ++files;
  }
  // At least one file must have been checked, so the loop proves something.
  EXPECT_GT(files, 0);
}

TEST_F(AcquireProgram, MenusScriptedThroughStandardInput) {
  // Latest updates, machine type 7979 then Enter, the OS list accepted as
  // preselected (this system: RHEL 5).
  TProcessResult r = run({"--no-proxy", "-l", download()}, {}, "2\na\n7979\n\na\n");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_THAT(r.output, HasSubstr("Current Machine-Type(s): 7979"));
  EXPECT_TRUE(packageMatches("7979", "orx_fw_sysboard_7979-1.02_anyos"));
  // End of input at the first menu quits the run.
  EXPECT_EQ(run({"--no-proxy", "-l", download()}).exitCode, 0);
}

}  // namespace
