// qlpki_cli's chassis command run as a user would: against the simulated
// chassis, with real TFTP and FTP servers on the loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/cipher/password_cipher.h"
#include "platform/testing/program_copy.h"
#include "platform/qlcv/testing/chassis_state.h"
#include "platform/qlcv/testing/image_servers.h"
#include "platform/qlcv/testing/simulated_chassis.h"
#include "platform/zpkos/os_specific.h"

namespace {

namespace fs = std::filesystem;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TProcessRequest;
using NORXZPK20::TProcessResult;
using ::testing::HasSubstr;
using ::testing::Not;
using Args = std::vector<std::string>;

const char kState[] =
    "mm.user=USERID\nmm.password=PASSW0RD\nmm.main.version=50\nmm.boot.version=16\nbays=10\n"
    "bay.1.type=BNT Layer 2/3 Copper GbE Switch Module\nbay.1.user=admin\nbay.1.password=io-secret\n"
    "bay.1.version=1.5.3\n"
    "bay.4.type=Qlgc 4Gb Intelligent Pass-thru Module\nbay.4.user=USERID\nbay.4.password=fc-secret\n"
    "bay.4.version=6.5.0\n";

class ChassisProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keyFile_ = copy_.write("cipher.key", "fedcba9876543210\n");
    chmod(keyFile_.c_str(), 0600);
    setenv("QLPKI_CIPHER_KEY_FILE", keyFile_.c_str(), 1);  // for the secure texts the tests make
    statePath_ = copy_.write("chassis.state", kState);
    chassis_ = std::make_unique<qlcv::SimulatedChassis>(statePath_);
    ASSERT_TRUE(chassis_->start());
    knownHosts_ = copy_.write("known_hosts", chassis_->knownHostsLine() + "\n");
  }
  void TearDown() override { unsetenv("QLPKI_CIPHER_KEY_FILE"); }

  // Runs qlpki_cli with `args`; `input` (when given) is its standard input,
  // else the input is closed.
  TProcessResult run(const Args& args, const std::string& input = "") {
    TProcessRequest request = copy_.request("qlpki_cli", args,
                                            {{"QLPKI_CIPHER_KEY_FILE", keyFile_}, {"QLCV_KNOWN_HOSTS", knownHosts_}});
    if (!input.empty()) request.inputFile = copy_.write("stdin.txt", input);
    return TOSSpecific::RunProcess(request);
  }
  // The login options of the simulated chassis.
  Args mm() const {
    return {"--mm-user=USERID", "--mm-address=" + chassis_->address(),
            "--mm-password-secure=" + secureTextOfPassword("PASSW0RD")};
  }
  Args with(Args first, const Args& more) const {
    first.insert(first.end(), more.begin(), more.end());
    return first;
  }
  std::string logs() const { return copy_.logs(); }
  qlcv::ChassisState state() const {
    qlcv::ChassisState s;
    s.load(statePath_);
    return s;
  }
  std::string image(const std::string& name, const std::string& header) const {
    return copy_.write(name, header + "\n" + std::string(2000, 'f'));
  }

  ProgramCopy copy_{"cv_program_test"};
  std::string keyFile_, statePath_, knownHosts_;
  std::unique_ptr<qlcv::SimulatedChassis> chassis_;
};

TEST_F(ChassisProgramTest, OptionChecksAndConversionCodes) {
  std::string rsp = std::string(std::getenv("QLPKI_SOURCE_DIR")) + "/testdata/chassis.rsp";
  std::string script = copy_.dir() + "/update.bat";
  struct Case {
    Args args;
    int exitCode;
    std::string output;
  };
  const Case cases[] = {
      {{"cv"}, 109, "\nMore parameters required.\n"},
      {{"tarvisle", "--scan", "-m"}, 109, "\nToo many command options. Can not scan and update MM at the same time\n"},
      {{"cv", "--io", "--convert"}, 109,
       "\nToo many command options. Can not update switch and convert at the same time\n"},
      {{"cv", "--verbose"}, 109, "\nMore parameters are required\n"},
      {{"cv", "--convert", "--response=" + rsp}, 109, "Command line parameters are invalid"},
      {{"cv", "--convert", "--response=" + copy_.write("a.txt", ""), "--script=" + script}, 126,
       "Input file is invalid, specify *.rsp file please"},
      {{"cv", "--convert", "--response=" + copy_.dir() + "/absent.rsp", "--script=" + script}, 125,
       "Rsp file was not found"},
      {{"cv", "--convert", "--response=" + rsp, "--script=" + copy_.dir() + "/no/dir.bat"}, 127,
       "\nConvert rsp file failed\n"},
      {{"cv", "--convert", "--response=" + rsp, "--script=" + script}, 0,
       "\nConvert rsp file to script file successfully\n"},
  };
  for (const Case& c : cases) {
    TProcessResult result = run(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << ::testing::PrintToString(c.args) << result.output;
    EXPECT_THAT(result.output, HasSubstr(c.output)) << ::testing::PrintToString(c.args);
  }
  // The script's lines start with the program's path less "_cli".
  const std::string program = copy_.programDir() + "/qlpki cv";
  const std::string mm =
      " --mm-user=USERID --mm-password-secure=" + secureTextOfPassword("PASSW0RD") + " --mm-address=192.168.70.125";
  EXPECT_EQ(ReadFile(script), program + " -m" + mm + " --mm-file=CNETMNUS.PKT --mm-file2=CNETRGUS.PKT\r\n" +
                                  program + " -i" + mm + " --io-user=admin --io-bay=1 --io-password-secure=" +
                                  secureTextOfPassword("io1-secret") +
                                  " --io-file=tftp://192.168.70.20/GbESM-L2-3-1.5.3.img"
                                  " --io-file2=tftp://192.168.70.20/GbESM-L2-3-boot.img\r\n");
}

TEST_F(ChassisProgramTest, ScanAndManagementModuleUpdates) {
  TProcessResult scan = run(with({"cv", "--scan"}, mm()));
  EXPECT_EQ(scan.exitCode, 0) << scan.output;
  EXPECT_THAT(scan.output, HasSubstr("  Main application firmware: 50\n"));
  EXPECT_THAT(scan.output, HasSubstr("  I/O bay  4: Qlgc 4Gb Intelligent Pass-thru Module, firmware 6.5.0\n"));

  struct Case {
    std::string header;
    Args more;
    int exitCode;
    std::string mainVersion;
  };
  const Case cases[] = {
      {"QLCV-IMAGE mm-main 52", {}, 0, "52"},
      {"QLCV-IMAGE mm-main 51", {}, 115, "52"},
      {"QLCV-IMAGE mm-main 51", {"--mm-force"}, 0, "51"},
      {"QLCV-IMAGE mm-boot 60", {}, 114, "51"},
      {"no header", {}, 114, "51"},
  };
  for (const Case& c : cases) {
    std::string file = image("mm.img", c.header);
    TProcessResult result = run(with(with({"cv", "-m", "--mm-file=" + file}, mm()), c.more));
    EXPECT_EQ(result.exitCode, c.exitCode) << c.header << result.output;
    EXPECT_EQ(state().mmMainVersion, c.mainVersion) << c.header;
  }
  // The files may be named relative to --local.
  image("mm53.img", "QLCV-IMAGE mm-main 53");
  TProcessResult local = run(with({"cv", "--mm", "--local=" + copy_.dir(), "--mm-file=mm53.img"}, mm()));
  EXPECT_EQ(local.exitCode, 0) << local.output;
  EXPECT_EQ(state().mmMainVersion, "53");

  TProcessResult wrong = run({"cv", "-s", "--mm-user=USERID", "--mm-address=" + chassis_->address(),
                              "--mm-password=wrong-one"});
  EXPECT_EQ(wrong.exitCode, 111) << wrong.output;
  EXPECT_THAT(wrong.output, HasSubstr("Your plain text password is --mm-password=***, you can instead use "
                                      "secure password --mm-password-secure=" +
                                      secureTextOfPassword("wrong-one") + "\n"));
  EXPECT_THAT(wrong.output + logs(), Not(HasSubstr("wrong-one")));

  // A module whose host key is not known is refused.
  std::ofstream(knownHosts_) << chassis_->otherKnownHostsLine() << "\n";
  TProcessResult changed = run(with({"cv", "--scan"}, mm()));
  EXPECT_EQ(changed.exitCode, 110) << changed.output;
  std::ofstream(knownHosts_) << "";
  EXPECT_EQ(run(with({"cv", "--scan"}, mm())).exitCode, 110);
  EXPECT_EQ(ReadFile(knownHosts_), "");
}

TEST_F(ChassisProgramTest, IoModuleUpdates) {
  std::string served = copy_.dir() + "/served";
  fs::create_directories(served);
  std::ofstream(served + "/bnt.img") << "QLCV-IMAGE io-BNT 2.0.0\nfirmware";
  std::ofstream(served + "/qlgc.img") << "QLCV-IMAGE io-Qlgc 7.0.0\nfirmware";
  qlcv::TftpServer tftp(served);
  ASSERT_TRUE(tftp.start());
  qlcv::FtpServer ftp(served, "fwuser", "ftp-secret");
  ASSERT_TRUE(ftp.start());

  const Args bnt = {"--io-user=admin", "--io-password-secure=" + secureTextOfPassword("io-secret")};
  const Args qlgc = {"--io-bay=4", "--io-user=USERID", "--io-password=fc-secret"};
  struct Case {
    Args args;
    int exitCode;
  };
  const Case cases[] = {
      {with({"--io-bay=11", "--io-file=" + image("b.img", "QLCV-IMAGE io-BNT 1.6.0")}, bnt), 117},
      {with({"--io-bay=1", "--io-file=" + image("b.img", "QLCV-IMAGE io-BNT 1.6.0")}, bnt), 0},
      {with({"--io-bay=1", "--io-file=" + tftp.url("bnt.img"), "-RSSM"}, bnt), 0},
      {with({"--io-bay=1", "--io-file=" + tftp.url("absent.img")}, bnt), 120},
      {with({"--io-bay=1", "--io-file=tftp://127.0.0.1:" + std::to_string(freeLoopbackPort(true)) + "/b.img"},
            bnt),
       121},
      {with({"--io-file=" + ftp.url("qlgc.img", "wrong-pw")}, qlgc), 122},
      {with({"--io-file=" + ftp.url("qlgc.img", "ftp-secret")}, qlgc), 0},
  };
  for (const Case& c : cases) {
    TProcessResult result = run(with(with({"cv", "-i"}, mm()), c.args));
    EXPECT_EQ(result.exitCode, c.exitCode) << ::testing::PrintToString(c.args) << result.output;
  }
  EXPECT_EQ(state().bay[1].version, "2.0.0");
  EXPECT_EQ(state().bay[1].options, "-RSSM");
  EXPECT_EQ(state().bay[4].version, "7.0.0");
  // The FTP password is masked in the log copy of the command line.
  EXPECT_THAT(logs(), HasSubstr("--io-file=ftp://fwuser:***@127.0.0.1:"));
  EXPECT_THAT(logs(), Not(HasSubstr("ftp-secret")));
  EXPECT_THAT(logs(), Not(HasSubstr("io-secret")));

  TProcessResult verbose = run(with(with({"cv", "--io", "--verbose", "--io-file=" + tftp.url("bnt.img")}, mm()),
                                    with({"--io-bay=1"}, bnt)));
  EXPECT_EQ(verbose.exitCode, 0) << verbose.output;
  EXPECT_THAT(verbose.output, HasSubstr("QLCV: connecting to the management module 127.0.0.1 port "));
}

TEST_F(ChassisProgramTest, CredentialsMenuThroughStandardInput) {
  const Args scan = {"cv", "--scan", "--mm-address=" + chassis_->address()};
  TProcessResult answered = run(scan, "USERID\nPASSW0RD\n");
  EXPECT_EQ(answered.exitCode, 0) << answered.output;
  EXPECT_THAT(answered.output, HasSubstr("Enter MM user name: "));
  EXPECT_THAT(answered.output, HasSubstr("Enter MM password: "));
  EXPECT_THAT(answered.output, HasSubstr("  Main application firmware: 50\n"));
  EXPECT_THAT(answered.output + logs(), Not(HasSubstr("PASSW0RD")));

  auto started = std::chrono::steady_clock::now();
  TProcessResult closed = run(scan);
  EXPECT_EQ(closed.exitCode, 109) << closed.output;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

}  // namespace
