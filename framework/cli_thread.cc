/*
 * Runs the installer's console thread. A loop takes the messages posted by the main thread and
 * prints them, shows data, or asks menus and replies with the answers. It also drives the
 * command's steps one at a time: a start reply goes to each step's controller, progress dots are
 * printed while it runs, and a finished or finished-with-errors message ends it. The step list is
 * chosen from the first command once the first message has been handled. The step state moves from
 * idle to running to ending, and ending posts the exit reply and stops the loop; finished steps
 * are also recorded in a common result file in the log directory.
 */
#include "framework/cli_thread.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include "framework/common_result.h"
#include "framework/controller_ids.h"
#include "framework/cli_console_display.h"
#include "platform/tables/return_code.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

CLIThread::CLIThread(ConsoleSettings settings, CommandStepLists steps,
                     std::unique_ptr<IConsoleDisplay> display)
    : settings(std::move(settings)),
      stepLists(std::move(steps)),
      logger(NORXZPK20::TRootObject::GetCoreLogger()),
      now([] { return ProgressDotClock::Clock::now(); }) {
  // This uses this->settings rather than the parameter, which was moved into the member by then.
  // Without an injected display, the terminal one is built.
  this->display = display ? std::move(display) : CLIConsoleDisplay::forTerminal(this->settings, logger);
}

void CLIThread::computeSteps(const std::string& word) {
  // The same word can select different step lists depending on whether the remote option was
  // given.
  steps = chooseCommandSteps(word, settings.remoteOptionGiven, stepLists);
}

void CLIThread::run() {
  // All loop state is reset first, so each run starts idle, with no steps, on turn 0 and with exit
  // code 0.
  stepState = kIdle;
  stepsReady = false;
  turn = 0;
  exitCode = 0;
  exitPosted = false;
  running = true;
  try {
    // An exception escaping the loop ends the run with a generic failure and an exit reply.
    // markFinished is reached in both cases.
    runloop();
  } catch (const std::exception& e) {
    // The run cannot go on without its console: end it as a failure.
    logger->Log(0, std::string("CLIThread::run() : the console thread failed: ") + e.what());
    exitCode = ReturnCode::kGenericFailure;
    postExit();
  }
  markFinished();
}

void CLIThread::runloop() {
  dotClock.restart(now());
  while (running && !stopRequested) {
    // Messages come before steps: after a message is handled, the loop starts over without
    // scheduling, so a burst of messages is drained first.
    std::unique_ptr<UIMessage> message = takeIncomingMessage();
    if (message) {
      handleMessage(*message);
      // Steps are chosen only after the first message has been handled. They count as ready even
      // when no first command was given.
      if (turn == 0) {
        if (!settings.firstCommand.empty()) computeSteps(settings.firstCommand);
        stepsReady = true;
      }
      ++turn;
      message.reset();
      markHandled();
      continue;
    }
    // Steps wait until the main thread has posted all its start-up messages.
    if (stepsReleased) {
      if (stepState == kIdle && stepsReady) scheduleNextStep();
      if (stepState == kRunning) printDotIfDue();
      if (stepState == kEnding) {
        postExit();
        running = false;
      }
    }
    // Once stopped, the loop does not wait, so the remaining queue is handled at once.
    if (running) waitForWork();
  }
  handleQueuedMessages();
}

// A stop ends the loop, but what was posted before it still reaches the
// console (the banner of a run whose preparation failed). A menu is not
// asked any more: nobody would act on its answer.
void CLIThread::handleQueuedMessages() {
  // A skipped menu gets no answered reply, since handleMessage is never called for it.
  while (std::unique_ptr<UIMessage> message = takeIncomingMessage()) {
    if (message->getKind() == UIMessage::kShowMenu) {
      logger->Log(4, "CLIThread::runloop() : the run ends; a menu posted before its end is not shown.");
    } else {
      handleMessage(*message);
    }
    message.reset();
    markHandled();
  }
}

// Until a message arrives, the steps are released or a stop is asked; while a
// step runs, at most until its next progress dot is due.
void CLIThread::waitForWork() {
  // The wait is at most one second. While a step runs it shrinks to the next dot: a dot due in 250
  // ms gives 251 ms, an overdue dot gives the 1 ms minimum, and one due in 5 s stays at 1000 ms.
  // The extra millisecond offsets the truncation of duration_cast, so the wait ends after the due
  // time.
  auto limit = std::chrono::milliseconds(1000);
  if (stepsReleased && stepState == kRunning) {
    auto untilDot = std::chrono::duration_cast<std::chrono::milliseconds>(dotClock.due() - now());
    limit = std::clamp(untilDot + std::chrono::milliseconds(1), std::chrono::milliseconds(1), limit);
  }
  incoming.waitForRecord(limit);
}

void CLIThread::handleMessage(UIMessage& message) {
  switch (message.getKind()) {
    case UIMessage::kPrint:
      print(message.getText());
      break;
    case UIMessage::kShowData:
      display->displayData(message.getData());
      break;
    case UIMessage::kShowMenu: {
      Menu* answered = display->displayMenu(message.getArg(), *this);
      // The reply carries whatever the display returned, which is nullptr for a menu it cannot
      // serve.
      auto reply = std::make_unique<UIReply>(message.getTarget(), UIReply::kAnswered);
      reply->setArg(answered);
      if (stepState != kEnding) stepState = kRunning;  // a quit keeps the run ending
      // The dot clock restarts after the answer, so the time spent waiting for the user does not
      // count toward the next dot.
      dotClock.restart(now());
      postOutgoingMessage(std::move(reply));
      break;
    }
    case UIMessage::kFinished:
      finishStep(message);
      break;
    case UIMessage::kSetExitCode:
      // The code is kept for the exit reply, and the given text, or the standard text for that
      // code, is printed.
      exitCode = message.getReturnCode();
      print(message.getText().empty() ? UIMessage::getReturnCodeText(exitCode) : message.getText());
      break;
    case UIMessage::kFinishedWithErrors:
      finishStepWithErrors(message);
      break;
    default:
      logger->Log(4, "CLIThread::runloop() :  unknown message type from getNextIncomingMessage().\n");
  }
}

void CLIThread::finishStep(const UIMessage& message) {
  // Going back to idle lets the next loop pass schedule the following step.
  stepState = kIdle;
  print(message.getText() + "\n");
  logger->Log(2, "Controller " + std::to_string(message.getTarget()) + " finished successfully.");
  writeCommonResult(false, message.getText().empty() ? defaultFinishedMessage(message.getTarget())
                                                     : message.getText());
}

void CLIThread::finishStepWithErrors(const UIMessage& message) {
  stepState = kEnding;
  exitCode = message.getReturnCode();
  std::string codeMessage = UIMessage::getReturnCodeText(exitCode);
  size_t placeholder = codeMessage.find("%LOGFILE");
  if (placeholder != std::string::npos) {
    // The 8 is the length of "%LOGFILE", and only its first occurrence is replaced. For example, a
    // log file "C:\logs\run.log" gives "run.log file in ORX_Support directory".
    codeMessage.replace(placeholder, 8, logFileDisplayName() + " file in ORX_Support directory");
  }
  codeMessage += "\r\n";
  if (!message.getText().empty()) print(message.getText());
  // The carriage return and line feed are appended before wrapping. The same wrapped text is both
  // printed and written to the result file.
  std::string wrapped = display->wordWrap(codeMessage);
  print(wrapped);
  logger->Log(2, "Controller " + std::to_string(message.getTarget()) + " finished with errors.");
  writeCommonResult(true, wrapped);
  postExit();
}

void CLIThread::postExit() { endRun(exitCode); }

void CLIThread::scheduleNextStep() {
  int id = popNextStep();
  // A main-controller id from popNextStep means no step is left, so the run ends instead of
  // starting one.
  if (id == ControllerId::kMain) {
    postExit();
    running = false;
    return;
  }
  stepState = kRunning;
  dotClock.restart(now());
  postOutgoingMessage(std::make_unique<UIReply>(id, UIReply::kStart));
}

void CLIThread::printDotIfDue() {
  // tick is evaluated first, so the dot clock advances whether or not dots are printed.
  if (dotClock.tick(now()) && progressDots) print(".");
}

void CLIThread::print(const std::string& text) {
  std::string shown = text;
  size_t placeholder = shown.find("%LOGFILE");
  if (placeholder != std::string::npos) {
    shown.replace(placeholder, 8, logFileDisplayName() + " file in ORX_Support directory");
  }
  display->print(shown);
}

std::string CLIThread::logFileDisplayName() const {
  const std::string& path = settings.logFilename;
  // A backslash is looked for first and a slash only when there is none. "/var/log/x.log" gives
  // "x.log", and a path without a separator is returned whole.
  size_t cut = path.find_last_of('\\');
  if (cut == std::string::npos) cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void CLIThread::writeCommonResult(bool error, const std::string& message) {
  // logDir is joined without a separator, so it must already end with one.
  std::string path = settings.logDir + "common_result.xml";
  try {
    TOSSpecific::WriteFileAtomic(path, formatCommonResult(error, message, settings.logFilename));
    logger->Log(2, "Successfully write " + path);
    logger->Log(4, "log is " + settings.logFilename);
  } catch (const TZPKException& e) {
    std::string reason = e.GetDetail();
    // Only the part after the last ": " is kept; for example "open: /x: Permission denied" gives
    // "Permission denied".
    size_t cut = reason.rfind(": ");
    if (cut != std::string::npos) reason = reason.substr(cut + 2);
    logger->Log(0, "Cannot open " + path + ". And the error message is " + reason);
    // Every failure is logged, but the console is told only once per thread.
    if (!commonResultFailureSaid) {
      commonResultFailureSaid = true;
      print("\nCannot write the result file " + path + ": " + reason + "\n");
    }
  }
}
