/*
 * Tests of the installer's start-up pieces without running runLoop: which step list each command
 * word chooses, which controllers registerControllers creates and which options it leaves invalid,
 * how the pump ends a run whose step no controller serves, and that the console keeps the
 * configuration view it started with. A forked whole run checks that a step failing while the
 * console is blocked in a read is logged before the process ends. The helpers and the help topics
 * are checked last, the latter against the options each command's lists accept.
 * MainControllerTestAccess reaches the private members these tests drive one by one.
 */
#include "qlpki_cli/main_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "framework/context_help.h"
#include "framework/controller_ids.h"
#include "framework/ui_thread.h"
#include "platform/testing/skip_or_fail.h"
#include "platform/testing/temp_dir.h"
#include "platform/zpkcore/root_object.h"
#include "qlpki_cli/program_entry.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Being a friend, it lets the tests call the start-up steps separately, since runLoop needs
// administrator rights and sets up logging and locks itself.
struct MainControllerTestAccess {
  static void registerControllers(MainController& main) { main.registerControllers(); }
  static void startUI(MainController& main) { main.startUI(); }
  static int pump(MainController& main) { return main.pump(); }
  // std::map::operator[] inserts a null entry for an id never registered, so such an id reads as
  // "not created".
  static QLXController* entry(MainController& main, int id) { return main.registry[id]; }
  static CLIThread& console(MainController& main) { return *main.console; }
  static void setEntry(MainController& main, int id, QLXController* controller) {
    main.registry[id] = controller;
  }
};

namespace {

using Access = MainControllerTestAccess;

// argv[0] is the program name; the pointers come from args, which outlives the constructor call.
std::unique_ptr<MainController> Create(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"qlpki_cli"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return std::make_unique<MainController>(static_cast<int>(argv.size()), argv.data());
}


TEST(CommandSteps, EveryCommandWordRunsTheStepsOfItsControllers) {
  struct Case {
    std::string word;
    bool remote;
    ControllerStepList steps;
  };
  // Each case is a command word, whether a remote option is given, and the step ids expected; "-V"
  // and an unknown word choose no steps.
  const Case cases[] = {
      {"compare", false, {1, 2, 3}}, {"co", false, {1, 2, 3}},     {"update", false, {1, 2, 3, 4}},
      {"up", false, {1, 2, 3, 4}},   {"update", true, {7}},        {"co", true, {7}},
      {"acquire", false, {0}},       {"ac", true, {0}},            {"bootable", false, {5}},
      {"bo", true, {5}},             {"cv", false, {8}},           {"tarvisle", false, {8}},
      {"-V", false, {}},             {"frobnicate", false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseCommandSteps(c.word, c.remote, MainController::commandStepLists()), c.steps)
        << c.word << (c.remote ? " remote" : "");
  }
}

TEST(ControllerRegistry, CommandWordsDecideWhichControllersExistAndWhatIsAccepted) {
  struct Case {
    std::vector<std::string> args;
    std::vector<int> created;  // besides 9 and 1, which every run has
    std::vector<std::string> invalid;
  };
  // With only "-V" every controller but the chassis one is created; "--tarvisle-help" adds the
  // chassis controller as well. Options no created controller takes, such as "--proxy-port=1" in a
  // compare run, are the invalid ones.
  const Case cases[] = {
      {{"compare", "--select=a", "--include=b", "-u", "--proxy-port=1"}, {2, 3, 7}, {"--proxy-port=1"}},
      {{"update", "-x", "--remote-dir=d", "--remote-semdestroy", "--mm-user=u"}, {2, 3, 4, 7}, {"--mm-user=u"}},
      {{"acquire", "--os=windows", "--proxy-password-secure=s", "--include=b"}, {0}, {"--include=b"}},
      {{"tarvisle", "--mm", "--mm-address=a", "-l", "x", "--local=y"}, {8}, {}},
      {{"-V"}, {0, 2, 3, 4, 7}, {}},
      {{"--tarvisle-help"}, {0, 2, 3, 4, 7, 8}, {}},
  };
  for (const Case& c : cases) {
    auto main = Create(c.args);
    Access::registerControllers(*main);
    std::vector<int> created;
    for (int id : {0, 2, 3, 4, 5, 7, 8}) {
      if (Access::entry(*main, id) != nullptr) created.push_back(id);
    }
    std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(created, c.created) << what;
    EXPECT_EQ(Access::entry(*main, ControllerId::kMain), main.get());
    EXPECT_NE(Access::entry(*main, ControllerId::kInventory), nullptr);
    EXPECT_EQ(main->getConfiguration()->getInvalidOptions(), c.invalid) << what;
  }
}

TEST(MessagePump, AStepWithoutControllerEndsTheRunWithAnError) {
  TempDir dir;
  auto main = Create({"compare"});
  // Log directory and file are set by hand because InitializeLogging is not run here.
  main->getConfiguration()->setLogDir(dir.path() + "/");
  main->getConfiguration()->setLogFilename(dir.path() + "/run.log");
  Access::registerControllers(*main);
  Access::startUI(*main);
  Access::console(*main).releaseSteps();
  // A start reply for step 5 is put in the console's outgoing queue as if the console had sent it;
  // no controller is registered under that id.
  Access::console(*main).postOutgoingMessage(std::make_unique<UIReply>(ControllerId::kBootable, UIReply::kStart));

  // The pump runs on its own thread so the wait below can bound it.
  auto pumped = std::async(std::launch::async, [&] { return Access::pump(*main); });
  ASSERT_EQ(pumped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(pumped.get(), 1);
  std::string log = ReadFile(dir.path() + "/run.log");
  EXPECT_THAT(log, HasSubstr("MainController::runLoop(): no controller serves step 5."));
  EXPECT_THAT(log, HasSubstr("QLPKI exited with the return code: 1"));
}

TEST(ConsoleThread, KeepsTheViewOfTheConfigurationItStartedWith) {
  // The steps change the configuration on the main thread while the console
  // thread runs (the acquire step adds "--latest"); the console goes on with
  // what it was given at its start: step list, log directory and log file.
  TempDir first, second;
  auto main = Create({"acquire", "--os=none"});
  configurationModel& config = *main->getConfiguration();
  config.setLogDir(first.path() + "/");
  config.setLogFilename(first.path() + "/run.log");
  Access::registerControllers(*main);
  Access::startUI(*main);
  CLIThread& console = Access::console(*main);
  main->postUIMessage(ControllerId::kMain, UIMessage::kPrint, "banner\n");

  // Adds "--latest" to the configuration; the log directory and file are then moved to the second
  // folder.
  config.processOSArgument();
  config.setLogDir(second.path() + "/");
  config.setLogFilename(second.path() + "/run.log");
  ASSERT_TRUE(config.isOptionGiven("--latest"));
  console.releaseSteps();
  // The first reply after release starts the acquire step, the only step an acquire run has.
  std::unique_ptr<UIReply> start = console.waitNextOutgoingMessage(std::chrono::seconds(10));
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->getTarget(), ControllerId::kAcquisition);
  EXPECT_EQ(start->getKind(), UIReply::kStart);

  // Finishing the only step makes the console send its exit reply and write the common result into
  // the first folder, naming the first log file.
  main->postUIMessage(ControllerId::kAcquisition, UIMessage::kFinished, "");
  std::unique_ptr<UIReply> exit = console.waitNextOutgoingMessage(std::chrono::seconds(10));
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->getKind(), UIReply::kExit);
  ASSERT_TRUE(console.waitUntilFinished(std::chrono::seconds(10)));
  EXPECT_THAT(ReadFile(first.path() + "/common_result.xml"),
              HasSubstr("<LOGFILE>" + first.path() + "/run.log</LOGFILE>"));
  EXPECT_FALSE(fs::exists(second.path() + "/common_result.xml"));
}

// A step that asks for input and fails while the console waits for the answer.
class StepFailingDuringARead : public QLXController {
 public:
  // Posts an entry menu addressed to the chassis id and then throws, after half a second, whether
  // or not the console is reading; the message tells which case held.
  int Start() override {
    auto menu = std::make_unique<EntryMenu>(Menu::kEntry, "", "");
    menu->setPrompts({"Answer:"});
    postMenu(ControllerId::kChassis, std::move(menu));
    // Still busy with the menu after half a second: the console is in its read.
    bool reading = !ui->waitUntilIdle(std::chrono::milliseconds(500));
    throw std::runtime_error(reading ? "the step failed during a console read"
                                     : "the console was not reading");
  }
};

// The installer with that step in place of the chassis controller (a chassis
// run prepares no machine, so the step runs on any machine).
class RunWithFailingStep : public MainController {
 public:
  using MainController::MainController;

 protected:
  // The base fills the registry and already handed config to every entry, so the replacement step
  // gets it here. The CVController the base created stays owned but is no longer in the registry.
  void registerControllers() override {
    MainController::registerControllers();
    failing_.setConfigurationModel(getConfiguration());
    Access::setEntry(*this, ControllerId::kChassis, &failing_);
  }

 private:
  StepFailingDuringARead failing_;
};

// The child's wait status, or -1 when it has not ended within `limit` (then
// it is killed).
int WaitForChild(pid_t child, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // waitpid with WNOHANG returns 0 while the child runs; it is polled every 20 ms. After SIGKILL a
  // blocking waitpid reaps the child.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status;
}

TEST(ProgramEntry, AFailedStepIsLoggedBeforeTheStuckConsoleEndsTheProcess) {
  // runLoop refuses a run without administrator rights.
  if (geteuid() != 0) QLPKI_SKIP_OR_FAIL("the run needs administrator rights");
  TempDir dir;
  const std::string logDir = dir.path() + "/logs";
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  // Flushing before fork keeps buffered output from being written twice, once by each process.
  std::cout.flush();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child's stdin is the pipe's read end; the parent holds the write end open until the child
  // has ended, so the console's read never sees end of input and stays blocked.
  if (child == 0) {
    // A whole run in its own process; its console reads an input that never comes.
    dup2(input[0], STDIN_FILENO);
    int out = open((dir.path() + "/console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit code 4 marks a child that could not set up its output or working directory.
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || chdir(dir.path().c_str()) != 0) _exit(4);
    setenv("QLPKI_LOGDIR", logDir.c_str(), 1);
    const char* argv[] = {"qlpki_cli", "cv"};
    int code = RunProgram([&] { return std::make_unique<RunWithFailingStep>(2, argv); });
    _exit(code == 1 ? 2 : 3);  // returned: the console was not stuck after all
  }
  close(input[0]);
  int status = WaitForChild(child, std::chrono::seconds(60));
  close(input[1]);
  ASSERT_NE(status, -1) << "the run did not end";
  ASSERT_TRUE(WIFEXITED(status));
  // Status 1, rather than 2 or 3, shows the process ended without RunProgram returning.
  EXPECT_EQ(WEXITSTATUS(status), 1);

  std::string log;
  for (const auto& entry : fs::directory_iterator(logDir)) {
    if (entry.path().extension() == ".log") log += ReadFile(entry.path().string());
  }
  size_t failed = log.find("main(): the run failed: the step failed during a console read");
  size_t ended = log.find("the console thread did not end; the process ends without it.");
  ASSERT_NE(failed, std::string::npos) << log;
  ASSERT_NE(ended, std::string::npos) << log;
  // The failure must be logged before the line saying the process ends without the console thread.
  EXPECT_LT(failed, ended);
}

TEST(MainControllerHelpers, CreatesEveryMissingDirectoryOfAPath) {
  TempDir dir;
  // The first call has a trailing separator; the second path's "a" already exists, so only "x" is
  // made.
  MainController::createDirectoryPath(dir.path() + "/a/b/c/");
  EXPECT_TRUE(fs::is_directory(dir.path() + "/a/b/c"));
  MainController::createDirectoryPath(dir.path() + "/a/x");
  EXPECT_TRUE(fs::is_directory(dir.path() + "/a/x"));
}

TEST(MainControllerHelpers, FindsTheGkpPackageName) {
  TempDir dir;
  EXPECT_EQ(MainController::findGKPPackageName(dir.path()), "");
  // A directory whose name matches is skipped; the ".bak" file matches because its name is cut at
  // the first ".xml".
  fs::create_directory(dir.path() + "/orx_utl_gkp_dir.xml");
  std::ofstream(dir.path() + "/orx_utl_gkp_2.01_linux.xml.bak") << "";
  std::ofstream(dir.path() + "/orx_utl_gkp_3.xml") << "";
  EXPECT_EQ(MainController::findGKPPackageName(dir.path()), "orx_utl_gkp_2.01_linux");
}

}  // namespace

namespace {

// The options a help topic shows, each with the separator its text uses:
// "=" for "--x=<value>", " " for "-x <value>", "" for a flag, "?" when the
// text does not tell.
std::vector<std::pair<std::string, std::string>> OptionsShownIn(const std::string& text) {
  // An option starts at a dash at the start of the text or after a space, "(", "," or newline, and
  // runs over letters, digits, "-", "_" and "?". The two following characters pick the separator:
  // "--select=<x>" gives "=", "-l <dir>" gives " ", "-u," or "-u  text" gives "", and "-u text"
  // gives "?".
  std::vector<std::pair<std::string, std::string>> shown;
  for (size_t i = 0; i < text.size(); ++i) {
    bool starts = text[i] == '-' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(' ||
                                     text[i - 1] == ',' || text[i - 1] == '\n');
    if (!starts) continue;
    size_t end = i + 1;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                 text[end] == '-' || text[end] == '_' || text[end] == '?')) {
      ++end;
    }
    std::string name = text.substr(i, end - i);
    if (name.find_first_not_of('-') == std::string::npos) continue;  // a dash in prose
    std::string rest = text.substr(end, 2);
    std::string separator = "?";
    if (!rest.empty() && rest[0] == '=') {
      separator = "=";
    } else if (rest == " <" || rest == " /") {
      separator = " ";
    } else if (rest[0] == ',' || rest[0] == ')' || rest == "  ") {
      separator = "";
    }
    shown.emplace_back(name, separator);
    // The loop's increment then moves past the character after the name.
    i = end;
  }
  return shown;
}

// For each help topic, every option its text shows must be accepted once given with the topic's
// command words, and its accepted separator must match the one the text uses, unless the text does
// not tell. -c and --commands are not checked.
TEST(HelpTopics, ShowEveryCommandsOptionsAsItsOptionListsAcceptThem) {
  const std::pair<std::vector<std::string>, std::string> topics[] = {
      {{}, "default"},          {{"compare"}, "compare"},  {{"update"}, "update"},
      {{"acquire"}, "acquire"}, {{"tarvisle"}, "qlcv"}};
  for (const auto& [args, topic] : topics) {
    auto main = Create(args);
    Access::registerControllers(*main);
    configurationModel& config = *main->getConfiguration();
    // The command words alone decide which help topic the configuration picks.
    ASSERT_EQ(config.helpTopicName(), topic);
    std::string text;
    for (const auto& [name, body] : parseContextHelp(
             ReadFile(std::string(std::getenv("QLPKI_PROGRAM_DIR")) + "/contexthelp.dat"),
             "qlpki")) {
      if (name == topic) text = body;
    }
    ASSERT_FALSE(text.empty()) << topic;
    for (const auto& [name, separator] : OptionsShownIn(text)) {
      if (name == "-c" || name == "--commands") continue;  // command files are read before
      // Some options (--tarvisle-help) are accepted only once they are given.
      std::vector<std::string> withOption = args;
      withOption.push_back(name);
      auto given = Create(withOption);
      Access::registerControllers(*given);
      ControllerOptionList accepted = given->getConfiguration()->getAcceptedOptions();
      int index = configurationModel::findAcceptedArgument(name, accepted);
      EXPECT_GE(index, 0) << topic << ": " << name << " is not accepted";
      if (index >= 0 && separator != "?") {
        EXPECT_EQ(accepted[index].second, separator) << topic << ": " << name;
      }
    }
  }
}

}  // namespace
