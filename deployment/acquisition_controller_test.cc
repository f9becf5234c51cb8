/*
 * Tests the acquire controller through AcquisitionHarness, which supplies the command line, a
 * recording environment, a work and log directory, and a drain of posted texts and menus. Each
 * test builds a harness and calls Start or getParameterValue. It then checks the recorded library
 * runs, the posted texts and final message, and the files left behind. A global environment
 * installs a cipher key so the secure password texts can be made and decoded. Menu tests answer
 * the posted menus and feed them back through onInput, as the console would.
 */
#include "deployment/acquisition_controller.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "deployment/testing/acquisition_harness.h"
#include "platform/cipher/password_cipher.h"
#include "platform/testing/planted_files.h"
#include "platform/zpkos/variables_env.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Pair = AcquisitionController::OSPair;

namespace {

// Own package id for the harness's system, which the unattended test shows to be RHEL5 with
// machine type 7979. It is expected first in every second run.
const std::string kOwnRhel5 = "orx_utl_qlpki_2.01_rhel5_32-64";

// A cipher key for the secure password texts of these tests.
class CipherKey : public ::testing::Environment {
 public:
  // Writes a key file, limits it to its owner with mode 0600, and points QLPKI_CIPHER_KEY_FILE at
  // it through a scoped environment. TearDown ends that scope.
  void SetUp() override {
    std::string path = dir_.Write("cipher.key", "0123456789abcdef\n");
    chmod(path.c_str(), 0600);
    variables_.Set("QLPKI_CIPHER_KEY_FILE", path);
    scope_ = std::make_unique<NORXZPK20::TScopedOSEnv>(&variables_);
  }
  void TearDown() override { scope_.reset(); }
  TempDir dir_{"cipher"};
  NORXZPK20::TVariablesEnv variables_;
  std::unique_ptr<NORXZPK20::TScopedOSEnv> scope_;
};
// AddGlobalTestEnvironment takes ownership of the object. Storing the result in a namespace
// constant registers it during static initialisation, before any test runs.
const auto* const kKey = ::testing::AddGlobalTestEnvironment(new CipherKey);

TEST(AcquireOptions, ParameterValuesAndTheirErrors) {
  // Each case gives the arguments, the expected return code and, only when that code is 0, the
  // expected lists. "beos" is dropped silently and "all" cuts the list short. An empty value is an
  // error: 74 for -m, 75 for -o or --os, and 10 for -i.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> machineTypes;
    std::vector<Pair> systems;
  } cases[] = {
      {{"-m", "7979,7980", "-o", "rhel5"}, 0, {"7979", "7980"}, {{kOSRHEL5, kArch32}}},
      {{"--machine-type=7979", "--os=SLES10,beos"}, 0, {"7979"}, {{kOSSLES10, kArch32}}},
      {{"-o", "all,rhel5"}, 0, {}, {{kOSAll, kArch32}}},
      {{"-o", "rhel5,all,sles11"}, 0, {}, {{kOSRHEL5, kArch32}, {kOSAll, kArch32}}},
      {{"-o", "none"}, 0, {}, {{kOSUndetermined, kArch32}}},
      {{"-m", ""}, 74, {}, {}},
      {{"-o", "beos"}, 75, {}, {}},
      {{"--os="}, 75, {}, {}},
      {{"-i", ""}, 10, {}, {}},
  };
  for (const Case& c : cases) {
    AcquisitionHarness h(c.args);
    EXPECT_EQ(h.controller->getParameterValue(), c.code) << c.args[0];
    // A failing case leaves the lists unchecked, since getParameterValue stops partway and the
    // lists may be half filled.
    if (c.code != 0) continue;
    EXPECT_EQ(h.controller->getMachineTypes(), c.machineTypes) << c.args[0];
    EXPECT_EQ(h.controller->getOperatingSystems(), c.systems) << c.args[0];
  }
  // The -i case runs again alone to check its printed explanation, the only one of these errors
  // that posts text.
  AcquisitionHarness noId({"-i", ""});
  noId.controller->getParameterValue();
  EXPECT_EQ(AcquisitionHarness::texts(noId.drain()), "-i (or --id) option is specified but no update-id given");
}

TEST(AcquireOptions, MachineTypesMustBeFourDigitsAndBlockListedOnesAreDropped) {
  // Five digits, three digits and a letter each fail the four-digit check on the unattended path.
  // Code 74 is both returned and carried by the final message.
  for (const char* mt : {"79790", "797", "79a9"}) {
    AcquisitionHarness h({"-u", "-m", mt, "-o", "rhel5"});
    EXPECT_EQ(h.controller->Start(), 74) << mt;
    EXPECT_EQ(AcquisitionHarness::end(h.drain()).code, 74);
  }
  // 8480 is in the harness's block list. It is dropped with a console note, and the run goes on
  // with 7979 alone.
  AcquisitionHarness blocked({"-u", "-m", "8480,7979", "-o", "rhel5", "-L"});
  EXPECT_EQ(blocked.controller->Start(), 0);
  EXPECT_THAT(AcquisitionHarness::texts(blocked.drain()),
              HasSubstr("No updates acquired for Machine Type 8480, it is an unsupported system.\r\n"));
  EXPECT_EQ(blocked.environment->runs.at(0).machineTypes, std::vector<std::string>{"7979"});

  // When the only machine type is block-listed, nothing is left, so the step ends with 76 before
  // any library run.
  AcquisitionHarness only({"-u", "-m", "8480", "-o", "rhel5"});
  EXPECT_EQ(only.controller->Start(), 76);
  EXPECT_THAT(only.environment->runs, IsEmpty());
}

TEST(AcquireRun, UnattendedWithoutChoicesTakesThisSystemAndRunsTwice) {
  // With -u and no choices, the machine type and OS come from the harness's system, and two
  // library runs follow. The first runs by machine type and OS; the second runs by package id with
  // latest set.
  AcquisitionHarness h({"-u", "-l", "/tmp/dl"});
  EXPECT_EQ(h.controller->Start(), 0);
  ASSERT_EQ(h.environment->runs.size(), 2u);
  const RecordedRun& first = h.environment->runs[0];
  EXPECT_EQ(first.machineTypes, std::vector<std::string>{"7979"});
  EXPECT_EQ(first.operatingSystems, (std::vector<Pair>{{kOSRHEL5, kArch32}}));
  EXPECT_FALSE(first.latest);
  EXPECT_TRUE(first.includeData);
  EXPECT_EQ(first.downloadPath, "/tmp/dl");
  // The library's root is the log directory, where Start prepared the data files.
  EXPECT_EQ(first.rootDir, h.logDir());
  // No -m/-o on the command line: gkptool is not asked; the own package only.
  EXPECT_EQ(h.environment->runs[1].fixIds, std::vector<std::string>{kOwnRhel5});
  EXPECT_TRUE(h.environment->runs[1].latest);
  std::vector<Posted> posted = h.drain();
  EXPECT_THAT(AcquisitionHarness::texts(posted), HasSubstr("Acquiring list of QLPKI(s) for specified Operating System(s)"));
  // Kind 4 is the finished end and kind 6 the error end, as the mapping test below checks for
  // every code.
  EXPECT_EQ(AcquisitionHarness::end(posted).kind, 4);
  EXPECT_EQ(AcquisitionHarness::end(posted).text, "All downloads successfully completed");
  // The data files were prepared in the log directory.
  EXPECT_THAT(ReadFile(h.logDir() + "zltBase.properties"), HasSubstr("LOG_DIR = " + h.logDir()));
}

TEST(AcquireRun, LatestOrUpdateIdsRunOnce) {
  // Latest or explicit update ids give exactly one run, unlike the two runs of the plain
  // unattended case.
  for (std::vector<std::string> args : {std::vector<std::string>{"-u", "-L"}, {"-u", "-i", "a,b"}}) {
    AcquisitionHarness h(args);
    EXPECT_EQ(h.controller->Start(), 0);
    EXPECT_EQ(h.environment->runs.size(), 1u) << args[1];
  }
  // Without -u, -i still skips the menus. The duplicate "b" is removed and the ids are sorted
  // before the run.
  AcquisitionHarness ids({"-i", "b,a,b"});
  ids.controller->Start();
  EXPECT_EQ(ids.environment->runs.at(0).fixIds, (std::vector<std::string>{"a", "b"}));
}

TEST(AcquireRun, LibraryResultsAndErrorStatusesMapToReturnCodes) {
  struct Case {
    int library;
    int errorStatus;  // of an event 5 during the run; 0 none
    int code;
  } cases[] = {{0, 0, 0}, {1, 0, 72}, {2, 0, 78}, {3, 0, 76}, {4, 0, 77}, {5, 0, 71}, {6, 0, 74}, {7, 0, 75},
               {8, 0, 10}, {9, 0, 70}, {11, 0, 71}, {0, 5, 71}, {0, 3, 0}, {3, 1, 72}};
  for (const Case& c : cases) {
    AcquisitionHarness h({"-u", "-L"});
    h.environment->results = {c.library};
    // The script is called during the library run with the callback the controller passed.
    h.environment->script = [&](std::size_t, ZLTAcquistion::AcquireCallbackIfc& cb) {
      if (c.errorStatus != 0) cb.onProgress(5, "failure", c.errorStatus);
    };
    EXPECT_EQ(h.controller->Start(), c.code) << c.library << "/" << c.errorStatus;
    Posted end = AcquisitionHarness::end(h.drain());
    EXPECT_EQ(end.code, c.code);
    EXPECT_EQ(end.kind, c.code == 0 ? 4 : 6);
  }
}

TEST(AcquireRun, TheSecondRunAsksGkptoolWithoutThePasswordInItsArguments) {
  // The proxy password must reach the gkptool script only through GKPTOOL_PROXY_PASSWORD, never
  // through its arguments or the log. The ids the script reports must join the second run.
  AcquisitionHarness h({"-u", "-m", "7979", "-o", "rhel5,sles11", "--proxy-address=127.0.0.1", "--proxy-port=3128",
                        "--proxy-user=proxyuser", "--proxy-password=pa:ss,word"});
  // A recorder in gkptool's place: its arguments and the password variable
  // to a file, and a report of two fix ids.
  h.work.Write("gkptool",
               "#!/bin/sh\nprintf '%s\\n' \"$@\" > gkp_args.txt\nprintf '%s' \"$GKPTOOL_PROXY_PASSWORD\" > gkp_env.txt\n"
               "echo 'There are 2 GKP(s) need to be download: '\necho 'fixIds[1] = orx_utl_gkp_0102_7979_rhel5_32  '\n"
               "echo 'fixIds[2] = orx_utl_gkp_0102_7979_rhel5_64\r'\n");
  // The script must be executable to be run from the work directory under gkptool's name.
  chmod((h.work.path() + "/gkptool").c_str(), 0755);
  EXPECT_EQ(h.controller->Start(), 0);
  // Expected arguments, one per line: the machine type, the systems as given, both architectures,
  // --latest and --report, and every proxy option except the password.
  EXPECT_EQ(ReadFile(h.work.path() + "/gkp_args.txt"),
            "acquire\n-l\ntemp\n-m\n7979\n-o\nrhel5,sles11\n-a\n32,64\n--latest\n--report\n"
            "--proxy-address=127.0.0.1\n--proxy-port=3128\n--proxy-user=proxyuser\n");
  EXPECT_EQ(ReadFile(h.work.path() + "/gkp_env.txt"), "pa:ss,word");
  ASSERT_EQ(h.environment->runs.size(), 2u);
  // The second run's ids are the own package ids for each OS given, then the two reported ids with
  // their trailing spaces and carriage return removed.
  EXPECT_EQ(h.environment->runs[1].fixIds,
            (std::vector<std::string>{kOwnRhel5, "orx_utl_qlpki_3.01_sles11_32-64", "orx_utl_gkp_0102_7979_rhel5_32",
                                      "orx_utl_gkp_0102_7979_rhel5_64"}));
  // The proxy reaches the library with user and password apart.
  EXPECT_EQ(h.environment->runs[0].proxy.user, "proxyuser");
  EXPECT_EQ(h.environment->runs[0].proxy.password, "pa:ss,word");
  // The password containing ':' and ',' appears nowhere in the log file.
  EXPECT_THAT(ReadFile(h.config->getLogFilename()), Not(HasSubstr("pa:ss")));
}

TEST(AcquireRun, OwnPackageIdsPerOperatingSystem) {
  // An OS id without an own package, such as 110 or 0, gives an empty list.
  EXPECT_THAT(AcquisitionController::ownPackageIds(110), IsEmpty());
  EXPECT_THAT(AcquisitionController::ownPackageIds(0), IsEmpty());
  EXPECT_THAT(AcquisitionController::ownPackageIds(302),
              ElementsAre("orx_utl_qlpki_2.01_rhel3_32-64", "orx_utl_qlpki_2.01_rhel5_32-64"));
  // 999 yields all seven own ids, with the sles11 one last and no sles8 id.
  std::vector<std::string> all = AcquisitionController::ownPackageIds(999);
  EXPECT_EQ(all.size(), 7u);
  EXPECT_THAT(all, Contains("orx_utl_qlpki_2.01_rhel4_32-64"));
  EXPECT_THAT(all, Not(Contains("orx_utl_qlpki_2.01_sles8_32-64")));
  EXPECT_EQ(all.back(), "orx_utl_qlpki_3.01_sles11_32-64");
}

TEST(AcquireRun, HostedListIsPostedBeforeTheFinalMessage) {
  AcquisitionHarness h({"-u", "-L"});
  // Event 17 with "id;address" adds a hosted entry. The console then gets a heading, one line per
  // entry and, last, the finished message.
  h.environment->script = [](std::size_t, ZLTAcquistion::AcquireCallbackIfc& cb) {
    cb.onProgress(17, "orx_dd_raid;http://vendor.example/raid.tgz", 0);
  };
  h.controller->Start();
  std::vector<Posted> posted = h.drain();
  // Counting back from the end pins the order: heading, then entry line, then final message.
  ASSERT_GE(posted.size(), 3u);
  EXPECT_EQ(posted[posted.size() - 2].text, "orx_dd_raid hosted on http://vendor.example/raid.tgz\n");
  EXPECT_THAT(posted[posted.size() - 3].text, HasSubstr("are hosted on non-Orx web sites"));
  EXPECT_EQ(posted.back().kind, 4);
}

TEST(AcquireRun, CheckUpdateComparesWithThisInstallersOwnIdInBothCallbacks) {
  // Each callback is tried once, since -x switches to the XML one. Both must compare the newest id
  // from event 8 with the own update id from the configuration.
  for (bool xml : {false, true}) {
    std::vector<std::string> args = {"-u", "--check-update", "-r"};
    if (xml) args.push_back("-x");
    AcquisitionHarness h(args);
    std::string newest = "orx_utl_qlpki_4.01.10_rhel5_32-64";
    h.environment->script = [&](std::size_t, ZLTAcquistion::AcquireCallbackIfc& cb) {
      cb.onProgress(8, newest + ":f.tgz", 0);
      cb.onProgress(15, "", 0);
    };
    EXPECT_EQ(h.controller->Start(), 0);
    // With --check-update and no other ids, the single run asks only for the own update id, with
    // latest forced on.
    EXPECT_EQ(h.environment->runs.at(0).fixIds, std::vector<std::string>{"orx_utl_qlpki_4.00.51_rhel5_32-64"});
    EXPECT_TRUE(h.environment->runs.at(0).latest);
    std::vector<Posted> posted = h.drain();
    std::string word = xml ? "verion" : "version";
    EXPECT_THAT(AcquisitionHarness::texts(posted),
                HasSubstr("\nYour current update id is orx_utl_qlpki_4.00.51_rhel5_32-64, and there are new " + word +
                          " " + newest + " available\r\n"));
    // --report with --check-update: the success message is empty.
    EXPECT_EQ(AcquisitionHarness::end(posted).text, "");
  }
}

TEST(AcquireRun, CheckUpdateWithoutReportRunsTheSystemsListTool) {
  // --check-update without -r runs the systems-list tool from the current directory. The script
  // records one argument per line: the download directory, the log directory and the systems-list
  // path.
  AcquisitionHarness h({"-u", "--check-update", "-l", "/tmp/packs"});
  h.work.Write("Morvex.exe", "#!/bin/sh\nprintf '%s\\n' \"$@\" > morvex_args.txt\n");
  chmod((h.work.path() + "/Morvex.exe").c_str(), 0755);
  EXPECT_EQ(h.controller->Start(), 0);
  EXPECT_EQ(ReadFile(h.work.path() + "/morvex_args.txt"),
            "/tmp/packs\n" + h.logDir() + "\ndisk1/launchpad/content/systemsList.xml\n");
  EXPECT_EQ(AcquisitionHarness::end(h.drain()).text, "All downloads successfully completed");

  // With -r the tool is not started, so its marker file never appears.
  AcquisitionHarness report({"-u", "--check-update", "-r"});
  report.work.Write("Morvex.exe", "#!/bin/sh\ntouch morvex_ran\n");
  chmod((report.work.path() + "/Morvex.exe").c_str(), 0755);
  EXPECT_EQ(report.controller->Start(), 0);
  EXPECT_FALSE(std::filesystem::exists(report.work.path() + "/morvex_ran"));
}

TEST(AcquireProxy, NoProxyWithAProxyOptionIsRefusedAndWritesNoFile) {
  // --no-proxy together with a proxy address fails with 10 before any proxy file is written.
  AcquisitionHarness h({"-u", "--no-proxy", "--proxy-address=127.0.0.1", "-m", "7979", "-o", "rhel5"});
  EXPECT_EQ(h.controller->Start(), 10);
  EXPECT_THAT(AcquisitionHarness::texts(h.drain()),
              HasSubstr("--no-proxy option can not be used with any of the set proxy arguments"));
  EXPECT_FALSE(std::filesystem::exists(h.logDir() + "wrenchbay_proxy.dat"));
  // A secure password alone does not trigger that refusal. The run goes on, and the library gets
  // no proxy.
  AcquisitionHarness secureOnly({"-u", "--no-proxy", "--proxy-password-secure=abc", "-L"});
  EXPECT_EQ(secureOnly.controller->Start(), 0);
  EXPECT_FALSE(secureOnly.environment->runs.at(0).proxy.use);
}

TEST(AcquireProxy, TheProxyFileKeepsTheSecurePasswordAndIsReadBack) {
  // The encoded form comes from the key installed by CipherKey, so the controller can decode it
  // back to the plain password.
  std::string secure = secureTextOfPassword("s3cret:x");
  std::string dir;
  {
    AcquisitionHarness h({"-u", "-L", "--proxy-address=proxy.local", "--proxy-port=8080", "--proxy-user=me",
                          "--proxy-password-secure=" + secure});
    EXPECT_EQ(h.controller->Start(), 0);
    std::string path = h.logDir() + "wrenchbay_proxy.dat";
    // The file keeps the secure text, never the plain password, and is created with mode 0600. The
    // library still gets the decoded password.
    EXPECT_EQ(ReadFile(path), "ORX_PROXY_ADDRESS=proxy.local\nORX_PROXY_PORT=8080\nORX_PROXY_USERNAME=me\n"
                              "ORX_PROXY_PASSWORD_SECURE=" + secure + "\n");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(h.environment->runs.at(0).proxy.password, "s3cret:x");

    // A run without proxy options takes the file and writes the same lines back.
    std::string before = ReadFile(path);
    AcquisitionHarness next({"-u", "-L"});
    std::filesystem::copy_file(path, next.logDir() + "wrenchbay_proxy.dat");
    EXPECT_EQ(next.controller->Start(), 0);
    EXPECT_EQ(next.environment->runs.at(0).proxy.address, "proxy.local");
    EXPECT_EQ(next.environment->runs.at(0).proxy.password, "s3cret:x");
    EXPECT_EQ(ReadFile(next.logDir() + "wrenchbay_proxy.dat"), before);
  }
  // Without a user, the username and secure password lines are written as NULL, and the port
  // defaults to 80.
  AcquisitionHarness noUser({"-u", "-L", "--proxy-address=proxy.local", "--proxy-password=pw"});
  EXPECT_EQ(noUser.controller->Start(), 0);
  EXPECT_EQ(ReadFile(noUser.logDir() + "wrenchbay_proxy.dat"),
            "ORX_PROXY_ADDRESS=proxy.local\nORX_PROXY_PORT=80\nORX_PROXY_USERNAME=NULL\nORX_PROXY_PASSWORD_SECURE=NULL\n");
}

TEST(AcquireProxy, AProxyFilePlantedByAnotherUserIsSaidNotUsedAndLeftAlone) {
  // Each case plants the proxy file in a shared log directory, owned by another user, as a file or
  // as a link to a file of ours. In all four cases the controller says the file is not used and
  // neither reads nor rewrites it. Proxy settings then come only from the command line.
  const std::string planted = "ORX_PROXY_ADDRESS=evil.example\nORX_PROXY_PORT=3128\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool proxyUsed;  // from the command line
  } cases[] = {
      {"file", {"-u", "-L"}, false},
      {"link", {"-u", "-L"}, false},
      {"file", {"-u", "-L", "--proxy-address=proxy.local"}, true},
      {"link", {"-u", "-L", "--proxy-address=proxy.local"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.proxyUsed ? " with --proxy-address" : ""));
    AcquisitionHarness h(c.args);
    SharedDirectory logs(h.work.path(), "logs");  // the log directory, mode 1777
    const std::string proxyFile = logs / "wrenchbay_proxy.dat";
    const std::string target = h.work.Write("settings", planted);  // ours, but reached through nobody's link
    ASSERT_TRUE(std::string(c.what) == "file" ? logs.plantFile("wrenchbay_proxy.dat", planted)
                                              : logs.plantLink("wrenchbay_proxy.dat", target));
    EXPECT_EQ(h.controller->Start(), 0);
    const ZLTAcquistion::HTTPProxyInfo& used = h.environment->runs.at(0).proxy;
    EXPECT_EQ(used.use, c.proxyUsed);
    if (c.proxyUsed) {
      EXPECT_EQ(used.address, "proxy.local");
    }
    EXPECT_THAT(AcquisitionHarness::texts(h.drain()), HasSubstr("The proxy file " + proxyFile + " is not used"));
    // Neither read nor rewritten.
    struct stat st {};
    // lstat looks at the link itself, so its owner must still be the other user, showing it was
    // not replaced.
    ASSERT_EQ(lstat(proxyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, SharedDirectory::kNobody);
    EXPECT_EQ(ReadFile(proxyFile), planted);
    // The link's target is unchanged too, so nothing was written through the link.
    EXPECT_EQ(ReadFile(target), planted);
  }
}

TEST(AcquireProxy, NullAddressMeansNoProxyAndAnUndecodableSecureTextIsCodeTen) {
  AcquisitionHarness h({"-u", "-L"});
  // An address of NULL in the file means no proxy, even when a port is given.
  h.work.Write("logs/wrenchbay_proxy.dat", "ORX_PROXY_ADDRESS=NULL\nORX_PROXY_PORT=3128\n");
  EXPECT_EQ(h.controller->Start(), 0);
  EXPECT_FALSE(h.environment->runs.at(0).proxy.use);

  AcquisitionHarness bad({"-u", "-L"});
  // A secure text that cannot be decoded ends the step with 10. The message names the file but
  // never repeats the text.
  bad.work.Write("logs/wrenchbay_proxy.dat", "ORX_PROXY_ADDRESS=p\nORX_PROXY_PASSWORD_SECURE=not*base64!\n");
  EXPECT_EQ(bad.controller->Start(), 10);
  std::string texts = AcquisitionHarness::texts(bad.drain());
  EXPECT_THAT(texts, HasSubstr("wrenchbay_proxy.dat cannot be decoded"));
  EXPECT_THAT(texts, Not(HasSubstr("not*base64")));
  // The same failure from the command line ends the step before any library run.
  AcquisitionHarness badOption({"-u", "-L", "--proxy-address=p", "--proxy-user=u", "--proxy-password-secure=%%%"});
  EXPECT_EQ(badOption.controller->Start(), 10);
  EXPECT_THAT(AcquisitionHarness::texts(badOption.drain()), HasSubstr("--proxy-password-secure cannot be decoded"));
  EXPECT_THAT(badOption.environment->runs, IsEmpty());
}

TEST(AcquireProxy, CredentialsAskedByTheProxyEndUnattendedRunsOrOpenTheMenu) {
  AcquisitionHarness unattended({"-u", "-L", "--proxy-address=127.0.0.1", "--proxy-port=3128"});
  // A 407 answer makes the credentials count as refused. Unattended, that ends the step with 70 at
  // once.
  unattended.environment->proxyAnswer = {true, 407, ""};
  EXPECT_EQ(unattended.controller->Start(), 70);
  EXPECT_EQ(AcquisitionHarness::end(unattended.drain()).text, "Invalid username or password.\n");

  // An unreachable proxy gives the HTTP proxy error text, also with 70.
  AcquisitionHarness failed({"-u", "-L", "--proxy-address=127.0.0.1", "--proxy-port=1"});
  failed.environment->proxyAnswer = {false, 0, "Connection refused"};
  EXPECT_EQ(failed.controller->Start(), 70);
  EXPECT_THAT(AcquisitionHarness::end(failed.drain()).text, HasSubstr("HTTP Proxy Error."));

  // Interactive, the same answer posts only the credentials menu, and Start returns 0. The typed
  // credentials are then tested again and, once accepted with 200, used for the run.
  AcquisitionHarness h({"-L", "-m", "7979", "-o", "rhel5", "--proxy-address=127.0.0.1", "--proxy-port=3128"});
  h.environment->proxyAnswer = {true, 407, ""};
  EXPECT_EQ(h.controller->Start(), 0);
  std::vector<Posted> posted = h.drain();
  ASSERT_EQ(posted.size(), 1u);
  Menu* menu = posted[0].menu;
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->getType(), Menu::kAuthentication);
  EXPECT_EQ(menu->getTitle(), "");  // no user yet
  auto* entries = static_cast<EntryMenu*>(menu);
  ASSERT_EQ(entries->getEntryCount(), 2u);
  EXPECT_EQ(entries->getEntry(0).first, "Please input proxy user name:");
  entries->setValue(0, "typed");
  entries->setValue(1, "pw");
  h.environment->proxyAnswer = {true, 200, ""};
  h.controller->onInput(menu);
  EXPECT_EQ(h.environment->proxyTests.back().proxy.user, "typed");
  EXPECT_EQ(h.environment->runs.at(0).proxy.password, "pw");
  EXPECT_EQ(AcquisitionHarness::end(h.drain()).code, 0);
}

TEST(AcquireProxy, EndOfInputAtTheCredentialsMenuEndsWithSeventy) {
  AcquisitionHarness h({"-L", "-m", "7979", "-o", "rhel5", "--proxy-address=127.0.0.1"});
  h.environment->proxyAnswer = {true, 407, ""};
  h.controller->Start();
  Menu* menu = h.drain().at(0).menu;
  h.controller->onInput(menu);  // both entries empty, as at end of input
  Posted end = AcquisitionHarness::end(h.drain());
  EXPECT_EQ(end.code, 70);
  EXPECT_EQ(end.text, "Invalid username or password.\n");
  // Only Start's proxy test was recorded, so the empty answer was never sent to the proxy.
  EXPECT_EQ(h.environment->proxyTests.size(), 1u);
}

TEST(AcquireProxy, TheCredentialsMenuGivesThreeTries) {
  AcquisitionHarness h({"-L", "-m", "7979", "-o", "rhel5", "--proxy-address=127.0.0.1"});
  h.environment->proxyAnswer = {true, 407, ""};  // every answer refused
  h.controller->Start();
  // Each wrong answer brings the menu back until the third. After it no menu follows, the step
  // fails with 70, and no run happens.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    std::vector<Posted> posted = h.drain();
    ASSERT_EQ(posted.size(), 1u) << attempt;
    Menu* menu = posted[0].menu;
    ASSERT_NE(menu, nullptr) << "no menu for try " << attempt;
    auto* entries = static_cast<EntryMenu*>(menu);
    entries->setValue(0, "user" + std::to_string(attempt));
    entries->setValue(1, "wrong");
    h.controller->onInput(menu);
  }
  Posted end = AcquisitionHarness::end(h.drain());
  EXPECT_EQ(end.code, 70);
  EXPECT_EQ(end.text, "Invalid username or password.\n");
  EXPECT_EQ(h.environment->proxyTests.size(), 4u);  // the command line's and three typed
  EXPECT_THAT(h.environment->runs, IsEmpty());
}

TEST(AcquirePreview, PreviewNeedsBothCredentialsAndTheIntranet) {
  // A preview user without a password leaves preview off: no certificate probe, and an empty
  // preview user in the run.
  AcquisitionHarness userOnly({"-u", "-L", "--preview-user=tester"});
  EXPECT_EQ(userOnly.controller->Start(), 0);
  EXPECT_THAT(userOnly.environment->certificateProbes, IsEmpty());
  EXPECT_EQ(userOnly.environment->runs.at(0).previewUser, "");

  AcquisitionHarness outside({"-u", "-L", "--preview-user=tester", "--preview-password=pw"});
  // With both credentials, a failed certificate probe ends Start with -1 before any run.
  outside.environment->certificate.ok = false;
  EXPECT_EQ(outside.controller->Start(), -1);
  EXPECT_THAT(outside.environment->runs, IsEmpty());

  AcquisitionHarness inside({"-u", "-L", "--preview-user=tester", "--preview-password-secure=" + secureTextOfPassword("pw")});
  // The probe result carries issuer and subject fields, and the subject host decides whether the
  // intranet is reached. The other host in the last case therefore fails with -1.
  inside.environment->certificate = {true, "", {"US", "Equifax", "Equifax Secure Certificate Authority"},
                                     {"US", "State", "Town", "Orx", "intranet.orx.example"}};
  EXPECT_EQ(inside.controller->Start(), 0);
  EXPECT_EQ(inside.environment->runs.at(0).previewUser, "tester");
  EXPECT_EQ(inside.environment->runs.at(0).previewPassword, "pw");

  AcquisitionHarness wrongHost({"-u", "-L", "--preview-user=tester", "--preview-password=pw"});
  wrongHost.environment->certificate = {true, "", {"US", "Equifax", "Equifax Secure Certificate Authority"},
                                        {"US", "State", "Town", "Orx", "elsewhere.example"}};
  EXPECT_EQ(wrongHost.controller->Start(), -1);
}

TEST(AcquireMenus, OperationThenMachineTypeThenOperatingSystem) {
  AcquisitionHarness h({});
  EXPECT_EQ(h.controller->Start(), 0);
  Menu* operation = h.drain().at(0).menu;
  ASSERT_EQ(operation->getType(), Menu::kSelection);
  EXPECT_EQ(operation->getResult(), "operation_menu");
  // Selecting item 1 sets latest, which later adds the OS-independent item to the OS menu.
  static_cast<SelectionMenu*>(operation)->setSelection(1);
  h.controller->onInput(operation);
  EXPECT_TRUE(h.controller->isLatest());

  // Each answer posts its message and the next prompt.
  Menu* pending = h.drain().back().menu;
  // answer fills the pending machine-type prompt and feeds it back. It keeps the newly posted menu
  // and returns the message text, if one came before that menu.
  auto answer = [&](const std::string& value) {
    EXPECT_EQ(pending->getResult(), "mahine_type_menu");
    static_cast<EntryMenu*>(pending)->setValue(0, value);
    h.controller->onInput(pending);
    std::vector<Posted> posted = h.drain();
    pending = posted.back().menu;
    return posted.size() > 1 ? posted[0].text : std::string();
  };
  EXPECT_EQ(answer("7979"), "Current Machine-Type(s): 7979");
  // Duplicates, removals of absent types and five-digit values are each refused with a message,
  // and the list stays at 7979.
  EXPECT_EQ(answer("7979"), "The Machine type has been added, please try again.\r\nCurrent Machine-Type(s): 7979");
  EXPECT_EQ(answer("-1234"), "The Current Machine-Type list does not include 1234\r\nCurrent Machine-Type(s): 7979");
  EXPECT_EQ(answer("12345"),
            "Invalid machine type specified, must be a 4 digit number: 12345\r\nCurrent Machine-Type(s): 7979");
  EXPECT_EQ(answer("8000"), "Current Machine-Type(s): 7979,8000");
  EXPECT_EQ(static_cast<EntryMenu*>(pending)->getEntry(0).first,
            "Enter the 4 digit Machine-Type, or <ENTER> when complete, or \"-DDDD\" to remove (DDDD is 4 digit "
            "Machine-Type): ");
  // An empty entry ends the list and opens the OS menu.
  answer("");
  Menu* os = pending;
  ASSERT_EQ(os->getType(), Menu::kList);
  auto* list = static_cast<ListMenu*>(os);
  ASSERT_EQ(list->getItemCount(), 9u);  // with "OS independent update" (latest)
  EXPECT_EQ(list->getItemField(8, 0, 0).second, "OS independent update");
  EXPECT_TRUE(list->isSelected(3));  // this system: RHEL 5
  // Item 8 maps to the undetermined OS. Sorting puts it before RHEL5 in the recorded run.
  list->setSelected(8, true);
  h.controller->onInput(os);
  ASSERT_EQ(h.environment->runs.size(), 1u);
  EXPECT_EQ(h.environment->runs[0].machineTypes, (std::vector<std::string>{"7979", "8000"}));
  EXPECT_EQ(h.environment->runs[0].operatingSystems, (std::vector<Pair>{{kOSUndetermined, kArch32}, {kOSRHEL5, kArch32}}));
}

TEST(AcquireMenus, OsGivenAloneAsksForMachineTypesAndAnEmptyAnswerTakesThisSystem) {
  AcquisitionHarness h({"-o", "rhel5"});
  EXPECT_EQ(h.controller->Start(), 0);
  Menu* entry = h.drain().back().menu;
  ASSERT_EQ(entry->getType(), Menu::kEntry);
  EXPECT_EQ(static_cast<EntryMenu*>(entry)->getEntry(0).first,
            "Enter the 4 digit Machine-Type, or no value for this system: ");
  // Submitting the untouched prompt is an empty answer: this system's type is taken. Because the
  // prompt came from Start, the acquisition runs without the OS menu.
  h.controller->onInput(entry);
  ASSERT_EQ(h.environment->runs.size(), 2u);  // straight to the download, no OS menu
  EXPECT_EQ(h.environment->runs[0].machineTypes, std::vector<std::string>{"7979"});

  // With machine types alone, Start posts the OS menu. latest is off, so the menu lacks its last
  // item.
  AcquisitionHarness mtOnly({"-m", "7979"});
  mtOnly.controller->Start();
  Menu* os = mtOnly.drain().back().menu;
  ASSERT_EQ(os->getType(), Menu::kList);
  EXPECT_EQ(static_cast<ListMenu*>(os)->getItemCount(), 8u);  // not latest: no OS-independent item
}

}  // namespace
