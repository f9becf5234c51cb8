// The chassis step's option checks, credentials menu, output sink and the
// status mapping; library runs go to the simulated chassis.
#include "deployment/cv_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "deployment/cv_output_imp.h"
#include "framework/configuration_model.h"
#include "framework/testing/controller_harness.h"
#include "platform/cipher/password_cipher.h"
#include "platform/testing/temp_dir.h"
#include "framework/ui_thread.h"
#include "platform/qlcv/testing/chassis_state.h"
#include "platform/qlcv/testing/simulated_chassis.h"
#include "platform/zpkcore/root_object.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const char kState[] =
    "mm.user=USERID\nmm.password=PASSW0RD\nmm.main.version=50\nmm.boot.version=16\nbays=10\n"
    "bay.1.type=BNT Layer 2/3 Copper GbE Switch Module\nbay.1.user=admin\nbay.1.password=io-secret\n"
    "bay.1.version=1.5.3\n";

// One chassis run: the configuration of the arguments (after "cv"), the
// controller, the messages it posts and what it prints and logs.
class ChassisRun {
 public:
  explicit ChassisRun(std::vector<std::string> options) {
    std::vector<std::string> args = {"/opt/qlpki/qlpki_cli", "cv"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    ::testing::internal::CaptureStdout();
    config_ = std::make_unique<configurationModel>(static_cast<int>(argv.size()), argv.data());
    ::testing::internal::GetCapturedStdout();
    config_->processControllerArguments(CVController::getCommandOptions());
    ui_ = std::make_unique<IUIThread>();
    controller.setConfigurationModel(config_.get());
    controller.setUIThread(ui_.get());
  }

  // Runs Start (or an answer) and returns what it printed.
  std::string start() {
    ::testing::internal::CaptureStdout();
    controller.Start();
    return ::testing::internal::GetCapturedStdout();
  }
  std::string answer(Menu* menu) {
    ::testing::internal::CaptureStdout();
    controller.onInput(menu);
    return ::testing::internal::GetCapturedStdout();
  }
  // The next posted message; null when there is none.
  std::unique_ptr<UIMessage> next() { return ui_->getNextIncomingMessage(); }
  // The kind and code of the last message posted; -1 when none was posted.
  std::pair<int, int> ending() {
    std::pair<int, int> last{-1, -1};
    while (auto m = next()) last = {m->getKind(), m->getReturnCode()};
    return last;
  }

  CVController controller;

 private:
  std::unique_ptr<configurationModel> config_;
  std::unique_ptr<IUIThread> ui_;
};

class CVControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string key = dir_.Write("cipher.key", "0123456789abcdef\n");
    chmod(key.c_str(), 0600);
    harness_.SetEnv("QLPKI_CIPHER_KEY_FILE", key);
  }
  void TearDown() override { NORXZPK20::TRootObject::GetCoreLogger()->SetOutputFile("/dev/null"); }
  std::string logs() const { return harness_.LogText(); }
  void startChassis() {
    statePath_ = dir_.Write("chassis.state", kState);
    chassis_ = std::make_unique<qlcv::SimulatedChassis>(statePath_);
    ASSERT_TRUE(chassis_->start());
    std::string knownHosts = dir_.Write("known_hosts", chassis_->knownHostsLine() + "\n");
    harness_.SetEnv("QLCV_KNOWN_HOSTS", knownHosts);
  }
  qlcv::ChassisState state() const {
    qlcv::ChassisState s;
    s.load(statePath_);
    return s;
  }

  ControllerHarness harness_{"cv_controller_test"};
  TempDir& dir_ = harness_.work;
  std::string statePath_;
  std::unique_ptr<qlcv::SimulatedChassis> chassis_;
};

TEST_F(CVControllerTest, OptionConflictsEndWithInvalidParameters) {
  struct Case {
    std::vector<std::string> options;
    std::string printed, logged;
  };
  const Case cases[] = {
      {{}, "\nMore parameters required.\n", "more parameters required."},
      {{"--scan", "--mm"}, "\nToo many command options. Can not scan and update MM at the same time\n",
       "too many command option. could not scan and update MM at the same time"},
      {{"-s", "-i"}, "\nToo many command options. Can not scan and update switch at the same time\n",
       "too many command option. could not scan and update switch at the same time"},
      {{"-s", "--convert"}, "\nToo many command options. Can not scan and convert at the same time\n",
       "Too many command options. Can not scan and convert at the same time"},
      {{"-m", "--io"}, "\nToo many command options. Can not update MM and switch at the same time\n",
       "too many command option. could not update MM and switch at the same time"},
      {{"--mm", "--convert"}, "\nToo many command options. Can not update MM and convert at the same time\n",
       "Too many command options. Can not update MM and convert at the same time"},
      {{"-i", "--convert"}, "\nToo many command options. Can not update switch and convert at the same time\n",
       "Too many command option. Can not update switch and convert at the same time."},
      {{"--verbose", "-NSSM"}, "\nMore parameters are required\n", "more parameters required"},
  };
  for (const Case& c : cases) {
    ChassisRun run(c.options);
    EXPECT_EQ(run.start(), c.printed);
    EXPECT_EQ(run.ending(), std::make_pair(UIMessage::kFinishedWithErrors, 109));
    EXPECT_THAT(logs(), HasSubstr("] " + c.logged + "\n"));
    EXPECT_THAT(logs(), HasSubstr("CVController::Start()  getParameters failed with return code 1\n"));
  }
}

TEST_F(CVControllerTest, MissingAddressAsksForItAloneAndTheAnswerRunsTheUpdate) {
  startChassis();
  std::string image = dir_.Write("bnt.img", "QLCV-IMAGE io-BNT 1.6.0\nbits");
  ChassisRun run({"--io", "--io-file=" + image, "--io-bay=1", "--io-user=admin",
                  "--io-password-secure=" + secureTextOfPassword("io-secret"), "--mm-user=USERID",
                  "--mm-password=PASSW0RD"});
  std::string printed = run.start();
  EXPECT_EQ(printed, "Your plain text password is --mm-password=***, you can instead use secure password "
                     "--mm-password-secure=" + secureTextOfPassword("PASSW0RD") + "\n");
  std::unique_ptr<UIMessage> message = run.next();
  ASSERT_TRUE(message);
  ASSERT_EQ(message->getKind(), UIMessage::kShowMenu);
  auto* menu = dynamic_cast<EntryMenu*>(message->getArg());
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->getType(), Menu::kEntry);
  EXPECT_EQ(menu->getResult(), "qlcv-menu");
  ASSERT_EQ(menu->getEntryCount(), 1u);
  EXPECT_EQ(menu->getEntry(0).first, "Enter MM address:");
  EXPECT_FALSE(run.next());  // waiting for the answer, no error

  menu->setValue(0, chassis_->address());
  run.answer(menu);
  EXPECT_EQ(run.ending(), std::make_pair(UIMessage::kFinished, 0));
  EXPECT_EQ(state().bay[1].version, "1.6.0");
  EXPECT_THAT(logs(), Not(HasSubstr("PASSW0RD")));
  EXPECT_THAT(logs(), Not(HasSubstr("io-secret")));
}

TEST_F(CVControllerTest, CredentialsMenuOfAMissingPasswordAndAClosedInput) {
  ChassisRun run({"--scan", "--mm-address=127.0.0.1"});
  run.start();
  std::unique_ptr<UIMessage> message = run.next();
  ASSERT_TRUE(message);
  auto* menu = dynamic_cast<AuthenticationMenu*>(message->getArg());
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->getEntryCount(), 2u);
  EXPECT_EQ(menu->getEntry(0).first, "Enter MM user name:");
  EXPECT_EQ(menu->getEntry(1).first, "Enter MM password:");

  // The console's input ended: the step ends instead of asking again.
  menu->setInputEnded(true);
  run.answer(menu);
  EXPECT_EQ(run.ending(), std::make_pair(UIMessage::kFinishedWithErrors, 109));
}

TEST_F(CVControllerTest, UnusableSecurePasswordEndsWithoutShowingIt) {
  for (const std::string& secure : {std::string("not*base64!"), secureTextOfPassword("hidden-one")}) {
    if (secure != "not*base64!") harness_.HideEnv("QLPKI_CIPHER_KEY_FILE");  // no key to decrypt with
    ChassisRun run({"-m", "--mm-user=USERID", "--mm-address=127.0.0.1", "--mm-password-secure=" + secure});
    std::string printed = run.start();
    EXPECT_EQ(run.ending(), std::make_pair(UIMessage::kFinishedWithErrors, 109)) << secure;
    EXPECT_THAT(printed + logs(), Not(HasSubstr(secure)));
    EXPECT_THAT(printed, HasSubstr("--mm-password-secure cannot be decrypted"));
  }
}

TEST_F(CVControllerTest, SwitchParameters) {
  struct Case {
    std::vector<std::string> options;
    int bay;
    std::string ioFile;
    std::vector<std::string> switchOptions;
  };
  const Case cases[] = {
      {{"--io-bay=3x", "--io-file=fw.img", "-DSS_2", "-NSSM"}, 3, "fw.img", {"-NSSM", "-DSS_2"}},
      {{"--io-bay=x", "--io-file=fw.img", "--local=/srv/fw"}, 0, "/srv/fw/fw.img", {}},
      {{"--io-bay=99999999999999999999", "--io-file=ftp://u:p@h/f", "-l", "/srv/fw/"}, 0,
       "/srv/fw/ftp://u:p@h/f", {}},
      {{"--io-bay=10", "--io-file=tftp://h/f"}, 10, "tftp://h/f", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = {"-i", "--mm-user=u", "--mm-address=a", "--mm-password=p"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    ChassisRun run(options);
    ::testing::internal::CaptureStdout();
    run.controller.getParameters();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(run.controller.getIoBay(), c.bay) << c.options[0];
    EXPECT_EQ(run.controller.getIoFile(), c.ioFile) << c.options[0];
    EXPECT_EQ(run.controller.getSwitchOptions(), c.switchOptions) << c.options[0];
  }
  ChassisRun scan({"-s", "-NSSM", "--mm-user=u", "--mm-address=a", "--mm-password=p"});
  ::testing::internal::CaptureStdout();
  scan.controller.getParameters();
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(scan.controller.getSwitchOptions().empty());
}

TEST_F(CVControllerTest, LibraryStatusesBecomeReturnCodes) {
  const std::pair<int, int> cases[] = {
      {1, 109},   {5, 109},   {2, 110},   {35, 110},  {39, 110},  {8, 111},    {9, 111},   {13, 112},
      {17, 112},  {18, 113},  {44, 114},  {45, 115},  {-1, 116},  {46, 116},   {33, 117},  {29, 118},
      {48, 119},  {26, 120},  {22, 121},  {31, 122},  {27, 123},  {-100, 124}, {21, 124},  {100, 125},
      {101, 126}, {102, 127}, {40, 40},   {255, 255}, {256, 1},   {-7, 1},     {70000, 1},
  };
  for (const auto& [status, code] : cases) EXPECT_EQ(mapChassisError(status), code) << status;
}

TEST_F(CVControllerTest, LibraryRunsEndWithTheMappedStatus) {
  startChassis();
  std::string older = dir_.Write("old.img", "QLCV-IMAGE mm-main 49\n");
  ChassisRun run({"-m", "--mm-user=USERID", "--mm-address=" + chassis_->address(),
                  "--mm-password-secure=" + secureTextOfPassword("PASSW0RD"), "--mm-file=" + older});
  run.start();
  EXPECT_EQ(run.ending(), std::make_pair(UIMessage::kFinishedWithErrors, 115));
  EXPECT_THAT(logs(), HasSubstr("CVController::updateMM() start\n"));
  EXPECT_THAT(logs(), HasSubstr("CVController failed to complete.\n"));
}

TEST_F(CVControllerTest, OutputSinkShowsLogLinesOnlyWhenVerbose) {
  for (bool verbose : {false, true}) {
    ChassisRun run(verbose ? std::vector<std::string>{"--verbose", "-s"} : std::vector<std::string>{"-s"});
    run.start();  // reads the flags; the menu it posts is not answered
    while (run.next()) {
    }
    CVOutputImp sink(&run.controller);
    sink.log(2, "flashing bay " + std::string(verbose ? "v" : "q"));
    sink.log(7, "level seven");
    sink.print("no line end");
    sink.printFormat("%s %d%%", "formatted", 50);
    sink.printFormat("%s", std::string(3000, 'x').c_str());
    sink.logError("broken");
    std::vector<std::string> shown;
    while (auto m = run.next()) {
      EXPECT_EQ(m->getKind(), UIMessage::kPrint);
      shown.push_back(m->getText());
    }
    std::vector<std::string> expected;
    if (verbose) expected = {"QLCV: flashing bay v\n", "QLCV: level seven\n"};
    expected.insert(expected.end(), {"no line end", "formatted 50%", std::string(3000, 'x')});
    EXPECT_EQ(shown, expected);
    EXPECT_THAT(logs(), HasSubstr("[2] QLCV: flashing bay " + std::string(verbose ? "v" : "q") + "\n"));
    EXPECT_THAT(logs(), HasSubstr("[1] QLCV: broken\n"));
    EXPECT_THAT(logs(), Not(HasSubstr("level seven")));
  }
}

}  // namespace
