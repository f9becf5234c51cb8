#include "framework/cli_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "framework/qlx_controller.h"
#include "platform/tables/return_codes.h"
#include "platform/testing/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Keeps what the console prints; a menu is answered as it is, and the user
// quits it when `quit` is set.
class RecordingDisplay : public IConsoleDisplay {
 public:
  void print(const std::string& text) override {
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> lock(mutex_);
    out_ += text;
  }
  std::string wordWrap(const std::string& text) override { return text; }
  void displayData(Data*) override {}
  Menu* displayMenu(Menu* menu, IUIThread& thread) override {
    if (quit) thread.quitFromMenu();
    return menu;
  }

  std::string output() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return out_;
  }
  size_t count(char c) const {
    std::string text = output();
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
  }

  std::atomic<bool> quit{false};
  std::atomic<bool> hold{false};  // a slow console: print waits while it is set

 private:
  mutable std::mutex mutex_;
  std::string out_;
};


// One console thread over a configuration of `args`, with its log and result
// files in a temporary directory. The thread takes its view of the
// configuration when it is started.
class ConsoleRun {
 public:
  explicit ConsoleRun(std::vector<std::string> args) {
    args_ = std::move(args);
    std::vector<const char*> argv{"qlpki_cli"};
    for (const std::string& a : args_) argv.push_back(a.c_str());
    config_ = std::make_unique<configurationModel>(static_cast<int>(argv.size()), argv.data());
    config_->setLogDir(dir_ + "/");
    config_->setLogFilename(dir_ + "/QLPKI_test.log");
  }
  ~ConsoleRun() {
    if (cli_) cli_->requestStop();
    if (thread_.joinable()) thread_.join();
  }

  void start() {
    auto display = std::make_unique<RecordingDisplay>();
    display_ = display.get();
    CommandStepLists lists{{0}, {1, 2, 3, 4}, {1, 2, 3}, {7}, {8}};
    cli_ = std::make_unique<CLIThread>(ConsoleSettings::FromConfiguration(*config_), lists,
                                       std::move(display));
    cli_->setClock([this] { return ProgressDotClock::Clock::time_point(std::chrono::seconds(clock)); });
    thread_ = std::thread([this] { cli_->run(); });
  }
  void post(int target, int kind, const std::string& text = "", int code = 0) {
    auto message = std::make_unique<UIMessage>(target, kind);
    message->setText(text);
    message->setReturnCode(code);
    cli_->postIncomingMessage(std::move(message));
  }
  std::unique_ptr<UIReply> nextReply(std::chrono::milliseconds limit = 3000ms) {
    return cli_->waitNextOutgoingMessage(limit);
  }
  std::string result() const { return ReadFile(dir_ + "/common_result.xml"); }
  std::string log() const { return ReadFile(dir_ + "/QLPKI_test.log"); }
  // Waits until the display has printed `n` times the character `c`.
  bool waitForCount(char c, size_t n) {
    for (int i = 0; i < 300 && display_->count(c) < n; ++i) std::this_thread::sleep_for(10ms);
    return display_->count(c) == n;
  }

  CLIThread& cli() { return *cli_; }
  configurationModel& config() { return *config_; }
  RecordingDisplay& display() { return *display_; }
  const std::string& dir() const { return dir_; }
  std::atomic<int> clock{0};  // seconds on the fake monotonic clock

 private:
  TempDir tmp_{"cli_test"};
  std::string dir_ = tmp_.path();
  std::vector<std::string> args_;
  std::unique_ptr<configurationModel> config_;
  RecordingDisplay* display_ = nullptr;
  std::unique_ptr<CLIThread> cli_;
  std::thread thread_;
};

void ExpectReply(const std::unique_ptr<UIReply>& reply, int target, int kind, int code = 0) {
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->getTarget(), target);
  EXPECT_EQ(reply->getKind(), kind);
  EXPECT_EQ(reply->getReturnCode(), code);
}

TEST(CLIThreadSteps, CompareRunsItsStepsOneAfterAnother) {
  ConsoleRun run({"compare"});
  run.start();
  run.post(ControllerId::kMain, UIMessage::kPrint, "banner\n");
  run.cli().releaseSteps();
  for (int step : {1, 2, 3}) {
    ExpectReply(run.nextReply(), step, UIReply::kStart);
    // The next step waits for this one's finished message.
    EXPECT_EQ(run.nextReply(100ms), nullptr) << "step " << step;
    run.post(step, UIMessage::kFinished);
  }
  ExpectReply(run.nextReply(), ControllerId::kMain, UIReply::kExit, 0);
  EXPECT_THAT(run.result(), HasSubstr("<MESSAGE>Successfully compared all updates</MESSAGE>"));
}

TEST(CLIThreadSteps, NoStepStartsBeforeTheStartUpMessagesAreAllPosted) {
  // "update" selects steps; the argument errors arrive after a pause, as
  // when the main thread is slow. The run must end with 10, not start step 1.
  ConsoleRun run({"update", "--bogus"});
  run.start();
  run.post(ControllerId::kMain, UIMessage::kPrint, "banner\n");
  std::this_thread::sleep_for(50ms);
  run.post(ControllerId::kMain, UIMessage::kPrint, "Command Line Errors: \nInvalid Arguments: --bogus \n");
  run.post(ControllerId::kMain, UIMessage::kFinishedWithErrors, "", 10);
  run.cli().releaseSteps();
  ExpectReply(run.nextReply(), ControllerId::kMain, UIReply::kExit, 10);
  std::unique_ptr<UIReply> more;
  while ((more = run.nextReply(100ms)) != nullptr) EXPECT_NE(more->getKind(), UIReply::kStart);
}

TEST(CLIThreadSteps, WithoutCommandWordTheRunEndsAfterTheFirstMessage) {
  ConsoleRun run({"-V"});
  run.start();
  run.post(ControllerId::kMain, UIMessage::kSetExitCode, "", 31);
  run.cli().releaseSteps();
  ExpectReply(run.nextReply(), ControllerId::kMain, UIReply::kExit, 31);
  EXPECT_EQ(run.display().output(), getReturnCodeText(31));
}

TEST(CLIThreadMessages, FinishedWithErrorsWritesTheResultAndEndsTheRun) {
  ConsoleRun run({"update"});
  run.start();
  run.post(ControllerId::kUpdate, UIMessage::kFinishedWithErrors, "Update failed\n", 60);
  ExpectReply(run.nextReply(), ControllerId::kMain, UIReply::kExit, 60);
  run.cli().releaseSteps();
  EXPECT_TRUE(run.cli().waitUntilFinished(3000ms));
  EXPECT_EQ(run.nextReply(200ms), nullptr);  // the exit reply is posted once
  std::string message =
      "One or more updates did not install during deployment.  See QLPKI_test.log file in ORX_Support "
      "directory for details.\n\n\r\n";
  EXPECT_EQ(run.display().output(), "Update failed\n" + message);
  EXPECT_EQ(run.result(), "<COMMONRESULT>\n\t<ERROR>Yes</ERROR>\n\t<MESSAGE>" + message +
                              "</MESSAGE>\n\t<LOGFILE>" + run.dir() + "/QLPKI_test.log</LOGFILE>\n</COMMONRESULT>");
  EXPECT_THAT(run.log(), HasSubstr("Controller 4 finished with errors."));
}

TEST(CLIThreadMessages, FinishedMessagesOfTheResultFile) {
  ConsoleRun run({});
  run.start();
  struct Case {
    int target;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {ControllerId::kMain, "", "done"},
      {ControllerId::kComparison, "", "Successfully compared all updates"},
      {ControllerId::kUpdate, "", "Successfully applied all updates"},
      {ControllerId::kQuery, "a<b & \"c\">", "a&lt;b &amp; &quot;c&quot;&gt;"},
  };
  for (const Case& c : cases) {
    run.post(c.target, UIMessage::kFinished, c.text);
    ASSERT_TRUE(run.cli().waitUntilIdle(3000ms));
    EXPECT_EQ(run.result(), "<COMMONRESULT>\n\t<MESSAGE>" + c.message + "</MESSAGE>\n\t<LOGFILE>" + run.dir() +
                                "/QLPKI_test.log</LOGFILE>\n</COMMONRESULT>");
  }
  EXPECT_EQ(run.display().output(), "\n\n\n" + cases[3].text + "\n");
}

TEST(CLIThreadMessages, UnwritableResultFileIsLoggedAndTheRunGoesOn) {
  ConsoleRun run({"update"});
  run.config().setLogDir(run.dir() + "/missing/");
  run.start();
  run.post(ControllerId::kUpdate, UIMessage::kFinishedWithErrors, "", 1);
  ExpectReply(run.nextReply(), ControllerId::kMain, UIReply::kExit, 1);
  run.cli().requestStop();
  ASSERT_TRUE(run.cli().waitUntilFinished(3000ms));
  EXPECT_THAT(run.log(), HasSubstr("Cannot open " + run.dir() +
                                   "/missing/common_result.xml. And the error message is No such file or directory"));
}

TEST(CLIThreadMessages, SetExitCodePrintsItsTextOrTheCodeMessage) {
  ConsoleRun run({});
  run.start();
  run.post(ControllerId::kAcquisition, UIMessage::kSetExitCode, "own text|", 74);
  run.post(ControllerId::kAcquisition, UIMessage::kSetExitCode, "", 20);
  run.post(ControllerId::kAcquisition, 3, "never shown");
  ASSERT_TRUE(run.cli().waitUntilIdle(3000ms));
  // The code message's %LOGFILE names the log file.
  EXPECT_EQ(run.display().output(),
            "own text|Inventory Error:  See QLPKI_test.log file in ORX_Support directory for details.");
}

TEST(CLIThreadMessages, WhatWasQueuedBeforeAStopIsStillHandled) {
  ConsoleRun run({"-V"});
  run.start();
  run.display().hold = true;
  run.post(ControllerId::kInventory, UIMessage::kFinishedWithErrors, "", 20);
  run.post(ControllerId::kMain, UIMessage::kPrint, "banner\n");
  auto menu = createMenu(Menu::kList, "Selections", "");
  auto message = std::make_unique<UIMessage>(ControllerId::kComparison, UIMessage::kShowMenu);
  message->setArg(menu.get());
  run.cli().postIncomingMessage(std::move(message));
  run.cli().requestStop();
  run.display().hold = false;
  ASSERT_TRUE(run.cli().waitUntilFinished(3000ms));
  EXPECT_THAT(run.display().output(), HasSubstr("banner\n"));
  // A menu left in the queue is not asked: nobody would act on its answer.
  std::unique_ptr<UIReply> reply;
  while ((reply = run.nextReply(100ms))) EXPECT_NE(reply->getKind(), UIReply::kAnswered);
}

TEST(CLIThreadMenus, AnswerGoesBackToTheAskingControllerAndQuitEndsTheRun) {
  ConsoleRun run({"update"});
  auto menu = createMenu(Menu::kList, "Selections", "");
  run.start();
  auto message = std::make_unique<UIMessage>(ControllerId::kComparison, UIMessage::kShowMenu);
  message->setArg(menu.get());
  run.cli().postIncomingMessage(std::move(message));
  std::unique_ptr<UIReply> answer = run.nextReply();
  ExpectReply(answer, ControllerId::kComparison, UIReply::kAnswered);
  EXPECT_EQ(answer->getArg(), menu.get());

  run.display().quit = true;
  message = std::make_unique<UIMessage>(ControllerId::kComparison, UIMessage::kShowMenu);
  message->setArg(menu.get());
  run.cli().postIncomingMessage(std::move(message));
  ExpectReply(run.nextReply(), ControllerId::kMain, UIReply::kExit, 0);
  ExpectReply(run.nextReply(), ControllerId::kComparison, UIReply::kAnswered);
  // The quit keeps the run ending: the loop ends, with no second exit reply.
  run.cli().releaseSteps();
  EXPECT_TRUE(run.cli().waitUntilFinished(3000ms));
  EXPECT_EQ(run.nextReply(200ms), nullptr);
}

TEST(CLIThreadProgress, ADotEveryThreeSecondsWhileAStepRuns) {
  ConsoleRun run({"acquire"});
  run.start();
  run.post(ControllerId::kMain, UIMessage::kPrint, "");
  run.cli().releaseSteps();
  ExpectReply(run.nextReply(), ControllerId::kAcquisition, UIReply::kStart);
  for (int second : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
    run.clock = second;
    std::this_thread::sleep_for(5ms);
    // A dot is due at 3, 6 and 9 seconds.
    ASSERT_TRUE(run.waitForCount('.', static_cast<size_t>(second / 3))) << second;
  }
  run.cli().setProgressDots(false);
  run.clock = 20;
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(run.display().count('.'), 3u);
  run.post(ControllerId::kAcquisition, UIMessage::kFinished);
  ExpectReply(run.nextReply(), ControllerId::kMain, UIReply::kExit, 0);
}

// A menu and a display object that count their destructions.
struct CountedMenu : EntryMenu {
  explicit CountedMenu(int& destroyed) : EntryMenu(Menu::kEntry, "", ""), destroyed(destroyed) {}
  ~CountedMenu() override { ++destroyed; }
  int& destroyed;
};
struct CountedText : TextData {
  explicit CountedText(int& destroyed) : TextData(Data::kText), destroyed(destroyed) {}
  ~CountedText() override { ++destroyed; }
  int& destroyed;
};

TEST(CLIThreadPostedObjects, OutliveTheControllerThatPostedThemAndGoWithTheConsole) {
  int destroyed = 0;
  auto run = std::make_unique<ConsoleRun>(std::vector<std::string>{"update"});
  run->start();
  Menu* posted = nullptr;
  {
    QLXController step;
    step.setUIThread(&run->cli());
    posted = step.postMenu(ControllerId::kComparison, std::make_unique<CountedMenu>(destroyed));
    step.postData(ControllerId::kUpdate, std::make_unique<CountedText>(destroyed));
  }  // the step has moved on: its controller is gone

  std::unique_ptr<UIReply> answer = run->nextReply();
  ExpectReply(answer, ControllerId::kComparison, UIReply::kAnswered);
  EXPECT_EQ(answer->getArg(), posted);
  ASSERT_TRUE(run->cli().waitUntilIdle(3000ms));
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(answer->getArg()->getType(), Menu::kEntry);  // the answer is still readable

  run.reset();  // the console thread stops and is joined, then its object goes
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
