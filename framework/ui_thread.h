#pragma once
// The console side of the two queues. Controllers post UIMessages into the
// incoming queue; the console thread answers with UIReplies in the outgoing
// queue, which the main pump takes. CLIThread is the console implementation.
// The console thread never reads the run's configuration: what it needs is
// handed to it, frozen, before it starts (ConsoleSettings).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/message_queue.h"
#include "framework/posted_objects.h"
#include "framework/ui_message.h"

class IUIThread {
 public:
  // Step states of the run loop.
  static constexpr int kIdle = 0;     // the next step may start
  static constexpr int kRunning = 1;  // a step runs or a menu answer is handled
  static constexpr int kEnding = 3;

  IUIThread() = default;
  // Destroy only after the loop has ended: this frees every posted object.
  virtual ~IUIThread() = default;
  IUIThread(const IUIThread&) = delete;
  IUIThread& operator=(const IUIThread&) = delete;

  // Runs the console loop on the calling thread until the run ends or stop
  // is asked for.
  virtual void run() {}
  // Switches the progress dots of a running step (from any thread).
  virtual void setProgressDots(bool) {}

  void postIncomingMessage(std::unique_ptr<UIMessage> message) { incoming.push(std::move(message)); }
  std::unique_ptr<UIMessage> getNextIncomingMessage() { return incoming.pop(); }
  void postOutgoingMessage(std::unique_ptr<UIReply> reply) { outgoing.push(std::move(reply)); }
  std::unique_ptr<UIReply> getNextOutgoingMessage() { return outgoing.pop(); }
  // Posts a menu to ask (kind 2) or a display object to show (kind 1) for
  // `target`. This object keeps it until it is destroyed, after its loop has
  // ended, so the returned pointer stays valid for the rest of the run.
  Menu* postMenu(int target, std::unique_ptr<Menu> menu);
  Data* postData(int target, std::unique_ptr<Data> data);
  // The next reply, waiting up to `limit` for one to arrive.
  std::unique_ptr<UIReply> waitNextOutgoingMessage(std::chrono::milliseconds limit) {
    return outgoing.waitPop(limit);
  }

  // The first step id, removed; kMain (9) when no step is left.
  int popNextStep();
  void setSteps(const std::vector<int>& ids) { steps = ids; }
  std::vector<int> getSteps() const { return steps; }

  // Called by the main thread once it has posted all its start-up messages:
  // no step is started before, so a step never overtakes those messages.
  void releaseSteps() {
    stepsReleased = true;
    incoming.wake();
  }
  // Asks the loop to end at its next turn (from any thread).
  void requestStop() {
    stopRequested = true;
    incoming.wake();
  }
  // Waits up to `limit` until the loop has ended; true when it has.
  bool waitUntilFinished(std::chrono::milliseconds limit);
  // Waits up to `limit` until every posted message has been handled; true
  // when the incoming queue was drained in time.
  bool waitUntilIdle(std::chrono::milliseconds limit);

  // A user quit a menu: the run ends with code 0. Used by the menu display.
  void quitFromMenu();
  // The one way a run ends: the state becomes ending and the exit reply with
  // `code` is posted, once per run whoever calls it first.
  void endRun(int code);

 protected:
  // The next incoming message for the loop to handle; until markHandled the
  // thread counts as busy with it.
  std::unique_ptr<UIMessage> takeIncomingMessage();
  void markHandled();
  // Marks the loop as ended and wakes whoever waits for it.
  void markFinished();

  int stepState = kIdle;  // touched by the console thread only
  PostedObjects posted;  // outlives the queued records that point into it
  MessageQueue<UIMessage> incoming;
  MessageQueue<UIReply> outgoing;
  std::vector<int> steps;
  std::atomic<bool> stepsReleased{false};
  std::atomic<bool> stopRequested{false};
  bool exitPosted = false;  // touched by the console thread only

 private:
  std::mutex stateMutex_;
  std::condition_variable stateChanged_;
  bool finished_ = false;
  bool busy_ = false;  // a taken message is being handled
};
