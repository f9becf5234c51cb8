#pragma once
// The console thread: the only code that writes to the console after
// start-up and reads the keyboard. It handles the messages controllers post,
// runs the step list of the command word one step at a time, prints progress
// dots while a step runs, writes common_result.xml when a step finishes, and
// finally sends the exit reply with the run's exit code.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "framework/command_steps.h"
#include "framework/console_display.h"
#include "framework/console_settings.h"
#include "framework/progress_dot_clock.h"
#include "framework/ui_thread.h"
#include "platform/zpkcore/logger.h"

class CLIThread : public IUIThread {
 public:
  using Clock = std::function<ProgressDotClock::Clock::time_point()>;

  // `settings` is all the thread reads of the run's configuration; `steps`
  // are the step lists of the command controllers; `display` shows texts and
  // menus (the display of the terminal when null).
  CLIThread(ConsoleSettings settings, CommandStepLists steps,
            std::unique_ptr<IConsoleDisplay> display = nullptr);

  void run() override;
  void setProgressDots(bool on) override { progressDots = on; }

  // Sets `steps` from the step list of `word`.
  void computeSteps(const std::string& word);
  // Replaces the monotonic clock of the progress dots (for tests).
  void setClock(Clock clock) { now = std::move(clock); }

 private:
  void runloop();
  // After the loop: handles every message still queued.
  void handleQueuedMessages();
  void handleMessage(UIMessage& message);
  void finishStep(const UIMessage& message);
  void finishStepWithErrors(const UIMessage& message);
  void postExit();  // endRun with the run's exit code
  void waitForWork();
  void scheduleNextStep();
  void printDotIfDue();
  // Writes the text through the display, the first "%LOGFILE" replaced by
  // the log file's name.
  void print(const std::string& text);
  void writeCommonResult(bool error, const std::string& message);
  // The log file's name without its directory, as the console names it.
  std::string logFileDisplayName() const;

  const ConsoleSettings settings;
  CommandStepLists stepLists;
  std::unique_ptr<IConsoleDisplay> display;
  bool stepsReady = false;
  bool running = false;
  int turn = 0;
  int exitCode = 0;
  bool commonResultFailureSaid = false;  // a result file that cannot be written is said once
  NORXZPK20::ILogger* logger;
  std::atomic<bool> progressDots{true};
  ProgressDotClock dotClock;
  Clock now;
};
