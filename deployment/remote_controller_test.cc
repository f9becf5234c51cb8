// The remote step against a scripted remote interface: parameters and menu,
// the checks before any contact, the error mapping, and the files and the
// command of a run on the example update pack.
#include "deployment/remote_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "framework/configuration_model.h"
#include "framework/testing/controller_harness.h"
#include "platform/testing/temp_dir.h"
#include "framework/ui_message.h"
#include "framework/ui_thread.h"
#include "inventory/query_controller.h"
#include "platform/remoteql/testing/scripted_remote.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"

namespace {

namespace fs = std::filesystem;
using ReHKB::testing::RemoteRecording;
using ReHKB::testing::RemoteScript;
using ::testing::HasSubstr;
using ::testing::Not;

// The test environment must set QLPKI_SOURCE_DIR. The project directory is taken as the parent of
// that directory.
std::string ProjectDir() { return std::string(std::getenv("QLPKI_SOURCE_DIR")) + "/.."; }

// One UI message flattened for checks: its kind, printed text, return code and the menu it
// carries, which only menu posts are read for.
struct Post {
  int kind;
  std::string text;
  int code;
  Menu* menu;
};

// Each test runs in the harness's work directory. That directory holds a copy of the exceptions
// file, the example update pack under pack/ and a stub installer build under program/.
class RemoteStep : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_.Enter();
    fs::copy_file(ProjectDir() + "/inventory/data/exceptions.upd", work_.path() + "/exceptions.upd");
    fs::create_directories(work_.path() + "/pack");
    // The example descriptor is copied alone into pack/. This makes "-l <work>/pack" name a
    // directory whose one XML file drives the remote query.
    fs::copy_file(ProjectDir() + "/examples/update_pack/qlpk_7979_example.xml",
                  work_.path() + "/pack/qlpk_7979_example.xml");
    // The installer build is looked for beside the program first.
    fs::create_directories(work_.path() + "/program");
    // The stub only has to be a readable file, because addInstallerFile checks for nothing more
    // before copying it.
    std::ofstream(work_.path() + "/program/qlpki400.rhel5") << "#!/bin/sh\n";
    // Setting ORX_PORTABLE_EXEC_DIR makes program/ the working directory of getWorkingDir. The
    // stub is found there first and is copied as the last file.
    harness_.SetEnv("ORX_PORTABLE_EXEC_DIR", work_.path() + "/program");
  }
  // Resets the remote interface factory so that no later test reaches a scripted remote left from
  // this one.
  void TearDown() override { ReHKB::RemoteInterface::setFactory(nullptr); }

  // A controller for `qlpki_cli update <args>` with the script installed.
  void Configure(std::vector<std::string> args, const RemoteScript& script = {}) {
    // The leading "update" is the command that the built remote command repeats right after the
    // installer path.
    args.insert(args.begin(), "update");
    // Both controllers' options are parsed, because the remote step hands the same configuration
    // to a QueryController when it collects update files.
    config_ = ControllerHarness::Configuration(
        args, {RemoteController::getCommandOptions(), QueryController::getCommandOptions()});
    // A new UI thread and controller come with each call, so a test that loops over cases sees
    // only the messages of the current controller.
    ui_ = std::make_unique<IUIThread>();
    controller_ = std::make_unique<RemoteController>();
    controller_->setConfigurationModel(config_.get());
    controller_->setUIThread(ui_.get());
    // The scripted remote writes into recording_: the calls in order, the connection details, the
    // copied files and the command. Configure does not clear it, so tests that count calls reset
    // it themselves.
    ReHKB::testing::installScriptedRemote(script, recording_);
  }
  // Copies each message taken from the UI thread into a Post, so checks compare plain values.
  std::vector<Post> Posts() {
    std::vector<Post> posts;
    for (const auto& m : ControllerHarness::TakeMessages(*ui_)) {
      posts.push_back({m->getKind(), m->getText(), m->getReturnCode(), m->getArg()});
    }
    return posts;
  }
  std::string LogText() { return harness_.LogText(); }
  std::string Pack() const { return work_.path() + "/pack"; }

  // The harness owns the work directory, the environment changes and the log. work_ refers into
  // it, so harness_ must stay declared before work_.
  ControllerHarness harness_{"remote_step"};
  TempDir& work_ = harness_.work;
  std::unique_ptr<configurationModel> config_;
  std::unique_ptr<IUIThread> ui_;
  std::unique_ptr<RemoteController> controller_;
  RemoteRecording recording_;
};

// Start posts a single password menu. Answering it drives initialize, getSystemInfo, copy and
// execute in that order. The scripted exit code 60 then becomes the code of the
// finished-with-errors message.
TEST_F(RemoteStep, CopiesThePacksFilesAndTheInstallerAndEndsWithTheRemoteExitCode) {
  RemoteScript script;
  script.exitCode = 60;
  script.outputLines = {"remote says hello"};
  // Of these arguments, only -x reaches the remote command. The remote options and -l are replaced
  // there by --unattended and by --local naming the remote directory.
  Configure({"--remote=10.1.1.1", "--remote-user=admin", "--remote-dir=/srv/q",
             "-l " + Pack(), "-x"},
            script);
  // A password through the menu: the command line gives none.
  controller_->Start();
  std::vector<Post> posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  ASSERT_EQ(posts[0].kind, UIMessage::kShowMenu);
  // The prompt is an AuthenticationMenu with one entry, because address and user already came from
  // the command line.
  auto* menu = dynamic_cast<AuthenticationMenu*>(posts[0].menu);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->getEntryCount(), 1u);
  EXPECT_EQ(menu->getEntry(0).first, "Enter remote system's password:");
  menu->setValue(0, "S3cret!pw");
  controller_->onInput(menu);

  // The facts are read before any copy. This is what lets the update files be chosen for the
  // remote machine.
  EXPECT_EQ(recording_.calls, (std::vector<std::string>{"initialize", "getSystemInfo", "copy", "execute"}));
  EXPECT_EQ(recording_.address, "10.1.1.1");
  EXPECT_EQ(recording_.user, "admin");
  EXPECT_EQ(recording_.password, "S3cret!pw");
  // The remote directory gains a trailing slash: "/srv/q" becomes "/srv/q/". The command uses that
  // form for both the installer path and --local.
  EXPECT_EQ(recording_.dir, "/srv/q/");

  ASSERT_FALSE(recording_.copied.empty());
  // The installer build is copied after every update file. It is the stub from program/, found
  // beside the working directory.
  EXPECT_EQ(recording_.copied.back(), work_.path() + "/program/qlpki400.rhel5");
  bool payload = false;
  // No copied name may end in txt or chg, since collectUpdateFiles skips those. At least one
  // copied file must lie inside the pack directory.
  for (const std::string& file : recording_.copied) {
    EXPECT_THAT(file, Not(::testing::EndsWith("txt")));
    EXPECT_THAT(file, Not(::testing::EndsWith("chg")));
    payload = payload || file.rfind(Pack() + "/", 0) == 0;
  }
  EXPECT_TRUE(payload);
  // getCommand holds the double-quoted form that is logged. The remote receives the wire form with
  // single quotes. Both export ZPK_LOGLEVEL=4 and QLPKI_CLEAN_INVFILE=1 before running the
  // installer.
  EXPECT_EQ(controller_->getCommand(),
            "export ZPK_LOGLEVEL=4; export QLPKI_CLEAN_INVFILE=1; \"/srv/q/qlpki400.rhel5\" \"update\" \"-x\" "
            "\"--unattended\" \"--local=/srv/q/\"");
  EXPECT_EQ(recording_.command,
            "export ZPK_LOGLEVEL=4; export QLPKI_CLEAN_INVFILE=1; '/srv/q/qlpki400.rhel5' 'update' '-x' "
            "'--unattended' '--local=/srv/q/'");

  // This second batch holds what the run posted after the menu was answered: the remote output and
  // the finish message.
  posts = Posts();
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts.back().kind, UIMessage::kFinishedWithErrors);
  EXPECT_EQ(posts.back().code, 60);
  bool shown = false;
  // The remote line arrives with a line end, added by the console sink that posts remote output.
  for (const Post& p : posts) shown = shown || p.text == "remote says hello\n";
  EXPECT_TRUE(shown);
  const std::string log = LogText();
  EXPECT_THAT(log, HasSubstr("RemoteController failed to complete."));
  EXPECT_THAT(log, HasSubstr("The remote program return code is :60"));
  // The password given through the menu must never reach the log.
  EXPECT_THAT(log, Not(HasSubstr("S3cret!pw")));
}

// Each case gives only one of address, user and password. Start returns 0 and posts one entry menu
// that asks for the missing ones, in the order address, user, password. The remote is never
// contacted.
TEST_F(RemoteStep, AsksOnlyForWhatIsMissing) {
  const std::string me = NORXZPK20::TOSSpecific::GetCurrentUserName();
  ASSERT_FALSE(me.empty());
  struct Case {
    std::vector<std::string> args;
    bool authentication;
    std::vector<std::string> prompts;
  };
  const Case cases[] = {
      {{"--remote=h"}, true,
       {"Enter remote system's user name (Leave empty to use current user name):", "Enter remote system's password:"}},
      {{"--remote-user=u"}, true, {"Enter remote machine address:", "Enter remote system's password:"}},
      {{"--remote-password=p"}, false,
       {"Enter remote machine address:",
        "Enter remote system's user name (Leave empty to use current user name):"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Configure(c.args);
    EXPECT_EQ(controller_->Start(), 0);
    std::vector<Post> posts = Posts();
    ASSERT_EQ(posts.size(), 1u);
    auto* menu = dynamic_cast<EntryMenu*>(posts[0].menu);
    ASSERT_NE(menu, nullptr);
    // The menu is an AuthenticationMenu exactly when the password is among its prompts. In the
    // third case the password is given, so a plain EntryMenu asks for address and user.
    EXPECT_EQ(dynamic_cast<AuthenticationMenu*>(menu) != nullptr, c.authentication);
    std::vector<std::string> prompts;
    for (size_t i = 0; i < menu->getEntryCount(); ++i) prompts.push_back(menu->getEntry(i).first);
    EXPECT_EQ(prompts, c.prompts);
    EXPECT_TRUE(recording_.calls.empty());
  }

  // Address and password without a user: the current user, no menu.
  Configure({"--remote=h", "--remote-password=p!", "-l " + Pack()});
  controller_->Start();
  // With no user given and no menu, the user name comes from the OS, and the log says it is used.
  EXPECT_EQ(recording_.user, me);
  EXPECT_THAT(LogText(), HasSubstr("The current user name: " + me + " will be used."));
}

// A menu that meets the end of input finishes the step with errors and code 10, before any remote
// call.
TEST_F(RemoteStep, AMenuThatMeetsTheEndOfInputEndsTheStep) {
  Configure({"--remote-user=u"});
  controller_->Start();
  std::vector<Post> posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  posts[0].menu->setInputEnded(true);
  controller_->onInput(posts[0].menu);
  posts = Posts();
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts.back().kind, UIMessage::kFinishedWithErrors);
  EXPECT_EQ(posts.back().code, 10);
  EXPECT_TRUE(recording_.calls.empty());
}

// Each case changes one step. "code" is both the return value of Start and the code of the final
// message; "calls" counts the interface calls made before the step stopped. The password checks
// run before initialize.
TEST_F(RemoteStep, ChecksBeforeContactAndMapsTheLibrarysErrors) {
  struct Case {
    const char* what;
    std::string password;
    RemoteScript script;
    int code;
    size_t calls;
  };
  // Builds a default script changed by one lambda, so each failing case differs from success in a
  // single field.
  auto with = [](auto change) {
    RemoteScript s;
    change(s);
    return s;
  };
  // Worked examples: "copy fails" makes three calls (initialize, getSystemInfo, copy) and ends
  // with 101. "no installer for the OS" stops after getSystemInfo with 75, before anything is
  // copied.
  const Case cases[] = {
      {"blank in the password", "pass word", {}, 100, 0},
      {"control character", "pass\tword", {}, 100, 0},
      {"byte above 126", "pass\xC3\xA9", {}, 100, 0},
      {"no connection", "pw", with([](RemoteScript& s) { s.initialize = ReHKB::kRQLConnectFailed; }), 102, 1},
      {"login refused", "pw", with([](RemoteScript& s) { s.initialize = ReHKB::kRQLAuthFailed; }), 100, 1},
      {"no facts", "pw", with([](RemoteScript& s) { s.systemInfo = ReHKB::kRQLSystemInfoFailed; }), 103, 2},
      {"no installer for the OS", "pw", with([](RemoteScript& s) { s.os = 0; }), 75, 2},
      {"copy fails", "pw", with([](RemoteScript& s) { s.copy = ReHKB::kRQLCopyVerifyFailed; }), 101, 3},
      {"no exit status", "pw", with([](RemoteScript& s) { s.execute = ReHKB::kRQLFailed; }), 1, 4},
      {"success", "pw", {}, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per case so that the call count belongs to this case alone.
    recording_ = {};
    Configure({"--remote=h", "--remote-user=u", "--remote-password=" + c.password, "-l " + Pack()}, c.script);
    EXPECT_EQ(controller_->Start(), c.code);
    EXPECT_EQ(recording_.calls.size(), c.calls);
    std::vector<Post> posts = Posts();
    ASSERT_FALSE(posts.empty());
    // Only code 0 ends with kFinished; every other code ends with kFinishedWithErrors.
    EXPECT_EQ(posts.back().kind, c.code == 0 ? UIMessage::kFinished : UIMessage::kFinishedWithErrors);
    EXPECT_EQ(posts.back().code, c.code);
  }
}

TEST_F(RemoteStep, ABlockListedRemoteMachineTypeIsRefused) {
  // The block list in the work directory lists comma-separated machine types, 7979 among them, the
  // type in the example pack's name.
  std::ofstream(work_.path() + "/blacklist.dat") << "1234,7979,8485\n";  // the shipped form
  Configure({"--remote=h", "--remote-user=u", "--remote-password=pw", "-l " + Pack()});
  EXPECT_EQ(controller_->Start(), 104);
  // The run stops with 104 once the facts are read, so nothing is copied or executed.
  EXPECT_EQ(recording_.calls, (std::vector<std::string>{"initialize", "getSystemInfo"}));
}

// A plain --remote-password makes Start print a notice on stdout with the password masked and its
// secure form. That form is cut out and passed back as --remote-password-secure, and it must
// decode to the same password with the same key file.
TEST_F(RemoteStep, APlainPasswordShowsItsSecureFormAndTheSecureFormIsRead) {
  const std::string key = work_.path() + "/cipher.key";
  std::ofstream(key) << "0123456789abcdef\n";
  fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
  harness_.SetEnv("QLPKI_CIPHER_KEY_FILE", key);
  Configure({"--remote=h", "--remote-user=u", "--remote-password=Plain-pw1", "-l " + Pack()});
  ::testing::internal::CaptureStdout();
  controller_->Start();
  const std::string notice = ::testing::internal::GetCapturedStdout();
  const std::string prefix =
      "Your plain text password is --remote-password=***, you can instead use secure password "
      "--remote-password-secure=";
  ASSERT_EQ(notice.rfind(prefix, 0), 0u) << notice;
  EXPECT_THAT(notice, Not(HasSubstr("Plain-pw1")));
  // The secure text runs from the end of the prefix to the notice's last character, which is
  // dropped as the line end.
  const std::string secure = notice.substr(prefix.size(), notice.size() - prefix.size() - 1);

  recording_ = {};
  Configure({"--remote=h", "--remote-user=u", "--remote-password-secure=" + secure, "-l " + Pack()});
  controller_->Start();
  EXPECT_EQ(recording_.password, "Plain-pw1");
  EXPECT_THAT(LogText(), Not(HasSubstr("Plain-pw1")));
}

TEST_F(RemoteStep, AnUndecodableSecurePasswordEndsWithoutContact) {
  // The key file named here does not exist, so the secure password below cannot be decoded.
  harness_.SetEnv("QLPKI_CIPHER_KEY_FILE", work_.path() + "/missing.key");
  Configure({"--remote=h", "--remote-user=u", "--remote-password-secure=AAAAAAAAAAA=", "-l " + Pack()});
  // Decoding fails before contact: Start returns 10, no interface call is made, and the log names
  // the option.
  EXPECT_EQ(controller_->Start(), 10);
  EXPECT_TRUE(recording_.calls.empty());
  EXPECT_THAT(LogText(), HasSubstr("--remote-password-secure cannot be decoded"));
}

}  // namespace
