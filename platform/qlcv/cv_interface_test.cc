// The chassis library against the simulated chassis, with real TFTP and FTP
// servers on the loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/qlcv/cv_status.h"
#include "platform/qlcv/qlcv.h"
#include "platform/qlcv/testing/chassis_state.h"
#include "platform/qlcv/testing/image_servers.h"
#include "platform/qlcv/testing/simulated_chassis.h"
#include "platform/testing/peak_memory.h"
#include "platform/testing/temp_dir.h"
#include "platform/zpkos/variables_env.h"

namespace qlcv {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

class RecordingOutput : public CVOutputInterface {
 public:
  void print(std::string text) override { console += text; }
  void printLine(std::string text) override { console += text; }
  void logInfo(std::string text) override { logs += "[2] " + text + "\n"; }
  void log(int level, std::string text) override { logs += "[" + std::to_string(level) + "] " + text + "\n"; }
  void logError(std::string text) override { logs += "[1] " + text + "\n"; }
  void printFormat(const char* format, ...) override {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    console += buffer;
  }
  void printText(std::string text) override { console += text; }

  std::string console, logs;
};

const char kState[] =
    "mm.user=USERID\nmm.password=PASSW0RD\nmm.main.version=50\nmm.boot.version=16\nbays=10\n"
    "bay.1.type=BNT Layer 2/3 Copper GbE Switch Module\nbay.1.user=admin\nbay.1.password=io-secret\n"
    "bay.1.version=1.5.3\n"
    "bay.2.type=BNT Layer 2/3 Fiber GbE Switch Module\nbay.2.user=admin\nbay.2.password=io-secret\n"
    "bay.2.version=1.5.0\n"
    "bay.3.type=Qlgc 4Gb Fibre Channel Switch Module\nbay.3.user=USERID\nbay.3.password=fc-secret\n"
    "bay.3.version=6.5.0\n";

class ChassisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ + "/images");
    statePath_ = dir_ + "/chassis.state";
    journalPath_ = dir_ + "/journal";
    std::ofstream(statePath_) << kState;
    chassis_ = std::make_unique<SimulatedChassis>(statePath_, journalPath_);
    ASSERT_TRUE(chassis_->start());
    knownHosts_ = dir_ + "/known_hosts";
    std::ofstream(knownHosts_) << chassis_->knownHostsLine() << "\n";
    variables_.Set("QLCV_KNOWN_HOSTS", knownHosts_);
  }
  void TearDown() override {
    chassis_.reset();
  }
  std::string image(const std::string& name, const std::string& header) {
    std::string path = dir_ + "/images/" + name;
    std::ofstream(path, std::ios::binary) << header << "\n" << std::string(5000, '\x7f');
    return path;
  }
  ChassisState state() const {
    ChassisState s;
    s.load(statePath_);
    return s;
  }
  int updateMm(const std::string& file, const std::string& file2, bool all = false, bool force = false) {
    CVInterface cv(&out_);
    return cv.updateManageModel("USERID", chassis_->address(), "PASSW0RD", file, file2, all, force);
  }
  int updateIo(int bay, const std::string& file, const std::string& password = "io-secret", bool all = false,
               std::vector<std::string> options = {}) {
    CVInterface cv(&out_);
    return cv.updateSwitch("USERID", chassis_->address(), "PASSW0RD", bay, bay == 3 ? "USERID" : "admin", file,
                           "", password, all, options);
  }

  TempDir tmp_{"qlcv_test"};
  std::string dir_ = tmp_.path();
  NORXZPK20::TVariablesEnv variables_;
  NORXZPK20::TScopedOSEnv scope_{&variables_};
  std::string statePath_, journalPath_, knownHosts_;
  std::unique_ptr<SimulatedChassis> chassis_;
  RecordingOutput out_;
};

TEST_F(ChassisTest, InventoryListsTheModuleAndEveryBay) {
  CVInterface cv(&out_);
  ASSERT_EQ(cv.inventory("USERID", chassis_->address(), "PASSW0RD"), kOk) << out_.logs;
  EXPECT_THAT(out_.console, HasSubstr("\nManagement Module " + chassis_->address() + "\n"
                                      "  Main application firmware: 50\n"
                                      "  Boot ROM firmware:         16\n"
                                      "  I/O bay  1: BNT Layer 2/3 Copper GbE Switch Module, firmware 1.5.3\n"));
  EXPECT_THAT(out_.console, HasSubstr("  I/O bay  3: Qlgc 4Gb Fibre Channel Switch Module, firmware 6.5.0\n"
                                      "  I/O bay  4: empty\n"));
  EXPECT_THAT(out_.console, HasSubstr("  I/O bay 10: empty\n"));
  EXPECT_THAT(out_.logs, HasSubstr("[2] inventory of 10 I/O bays\n"));
}

TEST_F(ChassisTest, ManagementModuleUpdates) {
  struct Case {
    std::string file1, file2;  // image headers; "-" means a missing file
    bool all, force;
    int status;
    std::string main, boot;  // versions afterwards
  };
  const Case cases[] = {
      {"QLCV-IMAGE mm-main 51", "", false, false, kOk, "51", "16"},
      {"QLCV-IMAGE mm-main 50", "", false, false, kMmImageNotNewer, "50", "16"},
      {"QLCV-IMAGE mm-main 49", "", false, true, kOk, "49", "16"},
      {"QLCV-IMAGE mm-main 51", "QLCV-IMAGE mm-boot 15", false, false, kOk, "51", "16"},
      {"QLCV-IMAGE mm-main 51", "QLCV-IMAGE mm-boot 15", true, false, kOk, "51", "15"},
      {"QLCV-IMAGE mm-main 9.1", "QLCV-IMAGE mm-boot 16.0.1", false, false, kOk, "50", "16.0.1"},
      {"not an image", "", false, true, kMmImageInvalid, "50", "16"},
      {"QLCV-IMAGE mm-boot 99", "", false, false, kMmImageWrongKind, "50", "16"},
      {"QLCV-IMAGE mm-main 99", "QLCV-IMAGE mm-main 99", false, false, kMmImageWrongSecond, "50", "16"},
      {"-", "", false, false, kMmFileNotFound, "50", "16"},
      {"", "", false, false, kMmFileNotFound, "50", "16"},
  };
  for (const Case& c : cases) {
    std::ofstream(statePath_) << kState;
    std::string file1 = c.file1 == "-" ? dir_ + "/absent.img" : c.file1.empty() ? "" : image("mm1.img", c.file1);
    std::string file2 = c.file2.empty() ? "" : image("mm2.img", c.file2);
    std::string what = c.file1 + " / " + c.file2;
    EXPECT_EQ(updateMm(file1, file2, c.all, c.force), c.status) << what << "\n" << out_.console << out_.logs;
    EXPECT_EQ(state().mmMainVersion, c.main) << what;
    EXPECT_EQ(state().mmBootVersion, c.boot) << what;
  }
  EXPECT_THAT(out_.console, HasSubstr("Skipping mm-boot 15: installed 16\n"));
  EXPECT_THAT(out_.console, HasSubstr("Flashing mm-main 50 -> 51 ... done\n"));
}

TEST_F(ChassisTest, RefusedConnectionsAndLogins) {
  std::string file = image("mm.img", "QLCV-IMAGE mm-main 99");
  CVInterface cv(&out_);
  EXPECT_EQ(cv.updateManageModel("USERID", chassis_->address(), "wrong", file, "", false, false), kLoginRefused);
  EXPECT_EQ(cv.inventory("", chassis_->address(), "PASSW0RD"), kInvalidParameters);
  EXPECT_EQ(cv.inventory("USERID", "127.0.0.1:99999", "PASSW0RD"), kInvalidParameters);

  std::ofstream(knownHosts_) << chassis_->otherKnownHostsLine() << "\n";
  EXPECT_EQ(cv.updateManageModel("USERID", chassis_->address(), "PASSW0RD", file, "", false, false),
            kHostKeyChanged);
  std::ofstream(knownHosts_) << "";
  EXPECT_EQ(cv.inventory("USERID", chassis_->address(), "PASSW0RD"), kHostKeyUnknown);
  EXPECT_EQ(ReadFile(knownHosts_), "");  // never taken on first use
  EXPECT_FALSE(fs::exists(journalPath_));  // no command reached the module
  EXPECT_EQ(state().mmMainVersion, "50");

  std::string address = chassis_->address();
  chassis_.reset();
  EXPECT_EQ(cv.inventory("USERID", address, "PASSW0RD"), kConnectFailed);
  EXPECT_THAT(out_.logs, Not(HasSubstr("PASSW0RD")));
}

TEST_F(ChassisTest, IoModuleUpdatesFromLocalFiles) {
  std::string bnt = image("bnt.img", "QLCV-IMAGE io-BNT 1.6.0");
  EXPECT_EQ(updateIo(11, bnt), kInvalidBay);
  EXPECT_EQ(updateIo(0, bnt), kInvalidBay);
  EXPECT_EQ(updateIo(4, bnt), kIoModuleAbsent);
  EXPECT_EQ(updateIo(1, bnt, "wrong"), kIoLoginRefused);
  EXPECT_EQ(updateIo(3, bnt, "fc-secret"), kIoImageInvalid);  // a BNT image for a Qlgc module
  EXPECT_EQ(updateIo(1, dir_ + "/absent.img"), kIoImageNotFound);
  EXPECT_EQ(state().bay[1].version, "1.5.3");

  EXPECT_EQ(updateIo(1, bnt, "io-secret", false, {"-NSSM", "-DSS_2"}), kOk) << out_.console << out_.logs;
  EXPECT_EQ(state().bay[1].version, "1.6.0");
  EXPECT_EQ(state().bay[1].options, "-NSSM -DSS_2");
  EXPECT_EQ(state().bay[2].version, "1.5.0");
  // With "all" the other module of the same vendor and login follows.
  std::string newer = image("bnt2.img", "QLCV-IMAGE io-BNT 1.7.0");
  EXPECT_EQ(updateIo(1, newer, "io-secret", true), kOk);
  EXPECT_EQ(state().bay[1].version, "1.7.0");
  EXPECT_EQ(state().bay[2].version, "1.7.0");
  EXPECT_EQ(state().bay[3].version, "6.5.0");

  // Secrets travel on the command's input only.
  std::string journal = ReadFile(journalPath_);
  EXPECT_THAT(journal, HasSubstr("USERID qlcv-1 update-io\n"));
  EXPECT_THAT(journal, Not(HasSubstr("secret")));
}

TEST_F(ChassisTest, ImagesThatAreNoRegularFileOrTooLargeAreRefusedUnread) {
  const std::string fifo = dir_ + "/images/fifo.img";  // read, it would block for ever
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = image("large.img", "QLCV-IMAGE io-BNT 1.6.0");
  ASSERT_EQ(truncate(large.c_str(), (64 << 20) + 1), 0);
  for (const std::string& path : {fifo, large}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(updateMm(path, ""), kMmFileNotFound) << path;
    EXPECT_EQ(updateIo(1, path), kIoImageNotFound) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << path;
    EXPECT_THAT(out_.logs, HasSubstr("image file " + path));
  }
  EXPECT_FALSE(fs::exists(journalPath_));  // no command reached the module
}

TEST_F(ChassisTest, IoModuleUpdatesFromImageServers) {
  std::string served = dir_ + "/served";
  fs::create_directories(served);
  std::ofstream(served + "/bnt.img") << "QLCV-IMAGE io-BNT 2.0.0\nfirmware";
  std::ofstream(served + "/qlgc.img") << "QLCV-IMAGE io-Qlgc 7.0.0\nfirmware";
  TftpServer tftp(served);
  ASSERT_TRUE(tftp.start());
  FtpServer ftp(served, "ftpuser", "ftp-secret");
  ASSERT_TRUE(ftp.start());

  EXPECT_EQ(updateIo(1, tftp.url("bnt.img")), kOk) << out_.console << out_.logs;
  EXPECT_EQ(state().bay[1].version, "2.0.0");
  EXPECT_EQ(updateIo(1, tftp.url("absent.img")), kIoImageNotFound);

  EXPECT_EQ(updateIo(3, ftp.url("qlgc.img", "wrong"), "fc-secret"), kFtpLoginRefused);
  EXPECT_EQ(updateIo(3, ftp.url("absent.img", "ftp-secret"), "fc-secret"), kIoImageNotFound);
  EXPECT_EQ(updateIo(3, ftp.url("qlgc.img", "ftp-secret"), "fc-secret"), kOk) << out_.console << out_.logs;
  EXPECT_EQ(state().bay[3].version, "7.0.0");
  EXPECT_THAT(out_.logs, HasSubstr("image1 from ftp://ftpuser:***@127.0.0.1:"));
  EXPECT_THAT(out_.logs + ReadFile(journalPath_), Not(HasSubstr("ftp-secret")));

  // Image servers beyond the loopback are never reached.
  EXPECT_EQ(updateIo(1, "tftp://192.0.2.1/bnt.img"), kImageServerNotFound);
}

TEST_F(ChassisTest, AFloodingOrTricklingModuleIsEndedAtTheTimeLimitInBoundedMemory) {
  struct Case {
    const char* what;
    std::string reply;  // chassis state lines of the hostile module
  } cases[] = {
      {"no line end", "mm.reply=" + std::string(64u << 10, 'x') + "\nmm.reply.repeat=0\n"},
      {"lines", "mm.reply=print flood line\\n\nmm.reply.repeat=0\n"},
      {"trickle", "mm.reply.trickle=600\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(statePath_) << kState << c.reply;
    RecordingOutput out;
    CVInterface cv(&out);
    cv.setCommandTimeLimit(3);
    PeakMemoryMeter memory;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(cv.inventory("USERID", chassis_->address(), "PASSW0RD"), kConnectionLost);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_LT(memory.growth(), (256u << 20) + PeakMemoryMeter::sanitizerAllowance());
    EXPECT_LT(out.console.size(), 3u << 20);
    EXPECT_LT(out.logs.size(), 3u << 20);
    EXPECT_THAT(out.logs, HasSubstr("ran longer than 3 seconds and was ended"));
    // The module's side of the command ends too.
    for (int i = 0; i < 100 && chassis_->hostileRepliesRunning() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(chassis_->hostileRepliesRunning(), 0);
    if (c.what == std::string("no line end")) {
      EXPECT_THAT(out.logs, HasSubstr("bytes and were cut"));
    }
    if (c.what == std::string("lines")) {
      EXPECT_THAT(out.logs, HasSubstr("of the management module were left out"));
    }
  }
}

TEST_F(ChassisTest, RepeatedBadRepliesAreLoggedOnceAndEscapeSequencesNeverPass) {
  std::ofstream(statePath_) << kState << "mm.reply=garbage\\e[2J\\n\nmm.reply.repeat=1000\n";
  CVInterface cv(&out_);
  EXPECT_EQ(cv.inventory("USERID", chassis_->address(), "PASSW0RD"), kBadReply);
  const std::string logged = "unexpected reply of the management module: garbage?[2J\n";
  size_t first = out_.logs.find(logged);
  ASSERT_NE(first, std::string::npos) << out_.logs;
  EXPECT_EQ(out_.logs.find(logged, first + 1), std::string::npos) << "logged more than once";
  EXPECT_THAT(out_.logs, HasSubstr("the unexpected reply before was repeated 999 times"));

  std::ofstream(statePath_) << kState << "mm.reply=print \\e]0;owned\\a\\e[2Jtext\\n\n";
  RecordingOutput out;
  CVInterface escaped(&out);
  EXPECT_EQ(escaped.inventory("USERID", chassis_->address(), "PASSW0RD"), kOk);
  EXPECT_EQ(out.console, "?]0;owned??[2Jtext\n");
  EXPECT_EQ((out.console + out.logs + out_.logs).find('\x1b'), std::string::npos);
}

TEST_F(ChassisTest, NoTftpServer) {
  int port = freeLoopbackPort(true);
  EXPECT_EQ(updateIo(1, "tftp://127.0.0.1:" + std::to_string(port) + "/bnt.img"), kImageServerNotFound);
}

}  // namespace
}  // namespace qlcv
