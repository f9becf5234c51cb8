// Response files and the chassis scripts written from them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "deployment/cv_controller.h"
#include "deployment/cv_response_file.h"
#include "framework/configuration_model.h"
#include "platform/cipher/password_cipher.h"
#include "platform/testing/temp_dir.h"
#include "framework/ui_thread.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string S(const std::string& password) { return secureTextOfPassword(password); }

std::string scrambled(std::string text) {
  scrambleResponsePassword(text);
  return text;
}

class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string key = dir_.Write("cipher.key", "0123456789abcdef\n");
    chmod(key.c_str(), 0600);
    setenv("QLPKI_CIPHER_KEY_FILE", key.c_str(), 1);
  }
  void TearDown() override { unsetenv("QLPKI_CIPHER_KEY_FILE"); }

  // Converts `response` as the program `program` would; returns the code and
  // keeps what was printed.
  int convert(const std::string& response, const std::string& script,
              const std::string& program = "/opt/qlpki/qlpki_cli") {
    const char* argv[] = {program.c_str(), "cv", "--convert"};
    ::testing::internal::CaptureStdout();
    configurationModel config(3, argv);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    CVController controller;
    controller.setConfigurationModel(&config);
    int rc = controller.convertResponseFile(response, script);
    printed = ::testing::internal::GetCapturedStdout();
    settings = controller.getResponseSettings();
    return rc;
  }
  std::string fixture() const { return std::string(std::getenv("QLPKI_SOURCE_DIR")) + "/testdata/chassis.rsp"; }

  TempDir dir_{"cv_convert_test"};
  std::string printed;
  ResponseSettings settings;
};

TEST_F(ConvertTest, ResponseFileBecomesOneLinePerUpdate) {
  std::string script = dir_.path() + "/update.bat";
  ASSERT_EQ(convert(fixture(), script), 0);
  EXPECT_EQ(printed, "\nConvert rsp file to script file successfully\n");
  const std::string program = "/opt/qlpki/qlpki cv";
  const std::string mm = " --mm-user=USERID --mm-password-secure=" + S("PASSW0RD") + " --mm-address=192.168.70.125";
  // The TFTP server serves the class-1 module (BNT); Brocade has no class,
  // NT is disabled, Qlgc fetches by FTP (no server given), bay 11 is no bay.
  EXPECT_EQ(ReadFile(script),
            program + " -m" + mm + " --mm-file=CNETMNUS.PKT --mm-file2=CNETRGUS.PKT\r\n" + program + " -i" + mm +
                " --io-user=admin --io-bay=1 --io-password-secure=" + S("io1-secret") +
                " --io-file=tftp://192.168.70.20/GbESM-L2-3-1.5.3.img"
                " --io-file2=tftp://192.168.70.20/GbESM-L2-3-boot.img\r\n");

  // Without an image server every enabled module gets its plain file names.
  std::string text = ReadFile(fixture());
  text.erase(text.find("tftpipaddr="), std::string("tftpipaddr=192.168.70.20\r\n").size());
  std::string noServer = dir_.Write("noserver.rsp", text);
  ASSERT_EQ(convert(noServer, script), 0);
  EXPECT_EQ(ReadFile(script),
            program + " -m" + mm + " --mm-file=CNETMNUS.PKT --mm-file2=CNETRGUS.PKT\r\n" +
            program + " -i" + mm + " --io-user=admin --io-bay=1 --io-password-secure=" + S("io1-secret") +
                " --io-file=GbESM-L2-3-1.5.3.img --io-file2=GbESM-L2-3-boot.img\r\n" +
            program + " -i" + mm + " --io-user=USERID --io-bay=2 --io-password-secure=" + S("brocade") +
                " --io-file=brocade-6.1.img\r\n" +
            program + " -i" + mm + " --io-user=USERID --io-bay=4 --io-password-secure=" + S("qlgc-pw") +
                " --io-file=qlgc-1.2.img\r\n");
}

TEST_F(ConvertTest, TftpLinesComeBeforeFtpLines) {
  std::string rsp = dir_.Write("servers.rsp",
                               "tftpipaddr=10.0.0.1\nftpipaddr=10.0.0.2\nftpuser=fw\nftppassword=" +
                                   scrambled("ftp pw") +
                                   "\nmmdisable=TRUE\n"
                                   "io2Type=Qlgc 4Gb Module\nio2Filename1=q.img\nio2Filename2=q2.img\n"
                                   "io5Type=BNT Switch\nio5Filename1=b.img\n"
                                   "io7Type=Cisco Switch\nio7Filename1=c.img\n");
  std::string script = dir_.path() + "/s.bat";
  ASSERT_EQ(convert(rsp, script), 0);
  EXPECT_EQ(ReadFile(script),
            "/opt/qlpki/qlpki cv -i --io-bay=5 --io-file=tftp://10.0.0.1/b.img\r\n"
            "/opt/qlpki/qlpki cv -i --io-bay=2 --io-file=\"ftp://fw:ftp pw@10.0.0.2/q.img\""
            " --io-file2=\"ftp://fw:ftp pw@10.0.0.2/q2.img\"\r\n");
}

TEST_F(ConvertTest, ManagementModuleLine) {
  struct Case {
    std::string lines;
    std::string script;
  };
  const Case cases[] = {
      {"mmdisable=TRUE\nmmuser=u\n", ""},
      {"mmdisable=FALSE\nmmuser=u\n", "/opt/qlpki/qlpki cv -m --mm-user=u\r\n"},
      {"mmuser=u\n", "/opt/qlpki/qlpki cv -m --mm-user=u\r\n"},
      {"mmFilename1=a.pkt\nmmFilename2=b.pkt\n", "/opt/qlpki/qlpki cv -m --mm-file=b.pkt\r\n"},
      {"mmFilename1=my fw/a.pkt\n", "/opt/qlpki/qlpki cv -m --mm-file=\"my fw/a.pkt\"\r\n"},
      {"# nothing usable\nmmuser=\nunknown=1\n", "/opt/qlpki/qlpki cv -m\r\n"},
  };
  for (const Case& c : cases) {
    std::string script = dir_.path() + "/mm.bat";
    ASSERT_EQ(convert(dir_.Write("mm.rsp", c.lines), script), 0) << c.lines;
    EXPECT_EQ(ReadFile(script), c.script) << c.lines;
  }
}

TEST_F(ConvertTest, ProgramNameOfTheScriptLines) {
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/qlpki/qlpki_cli", "/opt/qlpki/qlpki cv"},
      {"qlpki_cli_64", "qlpki cv"},
      {"qlpki_64", "qlpki_64 cv"},
      {"_cli", "_cli cv"},
      {"/opt/my tools/qlpki_cli", "\"/opt/my tools/qlpki\" cv"},
  };
  for (const auto& [program, name] : cases) EXPECT_EQ(CVController::getScriptProgramName(program), name);
}

TEST_F(ConvertTest, FailuresAndTheirCodes) {
  EXPECT_TRUE(isResponseFile("a.rsp"));
  for (const char* name : {".rsp", "a.RSP", "a.rsp.txt", "rsp"}) EXPECT_FALSE(isResponseFile(name)) << name;

  std::string script = dir_.path() + "/out.bat";
  EXPECT_EQ(convert(dir_.Write("chassis.txt", "mmuser=u\n"), script), 101);
  EXPECT_EQ(convert(dir_.path() + "/absent.rsp", script), 100);
  EXPECT_EQ(printed, "");  // no "Convert rsp file" line before the file was read
  EXPECT_EQ(convert(fixture(), dir_.path() + "/no such dir/out.bat"), 102);
  EXPECT_EQ(printed, "\nConvert rsp file failed\n");
  EXPECT_EQ(convert(fixture(), ""), 102);

  // Values that would run commands of their own are refused, and nothing is written.
  for (const char* value : {"a.pkt & reboot", "$(reboot)", "`reboot`", "a\"b", "%PATH%", "a;b", "a|b", "a>b"}) {
    EXPECT_EQ(convert(dir_.Write("bad.rsp", std::string("mmFilename1=") + value + "\n"), script), 102) << value;
    EXPECT_FALSE(fs::exists(script)) << value;
  }
  // A secure text needs the key.
  unsetenv("QLPKI_CIPHER_KEY_FILE");
  EXPECT_EQ(convert(dir_.Write("pw.rsp", "mmpass=" + scrambled("pw") + "\n"), script), 102);
  EXPECT_FALSE(fs::exists(script));
}

TEST_F(ConvertTest, ScrambledPasswordsAndIoKeys) {
  std::string all;
  for (int c = 33; c <= 126; ++c) all += static_cast<char>(c);
  std::string stored = scrambled(all);
  EXPECT_EQ(std::set<char>(stored.begin(), stored.end()).size(), 94u);  // a permutation
  EXPECT_NE(stored, all);
  std::string back = stored + " \xc3\xa9";
  unscrambleResponsePassword(back);
  EXPECT_EQ(back, all + " \xc3\xa9");  // other characters stay

  ResponseSettings s;
  for (const char* line : {"io10Filename2=ten.img", "io10Type=TS Module", "io0Type=zero", "io11Type=eleven",
                           "io3Filename3=three.img", "io3password=x", "iomoduledisable3=TRUE", "io3disable=FALSE",
                           "io4disable=TRUE", "io4Type=NT x", "io6Typ", "io6Type="}) {
    applyResponseLine(line, s);
  }
  EXPECT_EQ(s.modules.size(), 3u);
  EXPECT_EQ(s.modules[10].Filename2, "ten.img");
  EXPECT_EQ(s.modules[10].Type, "TS Module");
  EXPECT_EQ(s.modules[3].Filename1 + s.modules[3].Filename2 + s.modules[3].pass, "");
  EXPECT_EQ(s.modules[3].disable, "no");
  EXPECT_EQ(s.modules[4].disable, "yes");
  EXPECT_EQ(switchVendorClass("TS Module"), 2);
  EXPECT_EQ(switchVendorClass("NT x"), 1);
  EXPECT_EQ(switchVendorClass("BNT"), 0);  // no blank: no vendor word
  EXPECT_EQ(switchVendorClass("Cisco Switch"), 0);
}

}  // namespace
