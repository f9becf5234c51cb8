/*
 * Moves each controller object into the posted store before queuing the message that points to it.
 * It tracks whether the console thread is busy or finished under one mutex, for the waiters. It
 * posts the exit reply once, however often the run is ended.
 */
#include "framework/ui_thread.h"

#include "framework/controller_ids.h"

Menu* IUIThread::postMenu(int target, std::unique_ptr<Menu> menu) {
  auto message = std::make_unique<UIMessage>(target, UIMessage::kShowMenu);
  // The store owns the object before the message is queued, so the console thread never sees an
  // unowned pointer.
  Menu* kept = posted.keep(std::move(menu));
  message->setArg(kept);
  postIncomingMessage(std::move(message));
  return kept;
}

Data* IUIThread::postData(int target, std::unique_ptr<Data> data) {
  auto message = std::make_unique<UIMessage>(target, UIMessage::kShowData);
  Data* kept = posted.keep(std::move(data));
  message->setData(kept);
  postIncomingMessage(std::move(message));
  return kept;
}

int IUIThread::popNextStep() {
  // With no steps left, control goes back to the main controller.
  if (steps.empty()) return ControllerId::kMain;
  int id = steps.front();
  steps.erase(steps.begin());
  return id;
}

std::unique_ptr<UIMessage> IUIThread::takeIncomingMessage() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  std::unique_ptr<UIMessage> message = incoming.pop();
  // The thread counts as busy from taking a message until `markHandled`.
  busy_ = message != nullptr;
  return message;
}

void IUIThread::markHandled() {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    busy_ = false;
  }
  stateChanged_.notify_all();
}

void IUIThread::markFinished() {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    finished_ = true;
    busy_ = false;
  }
  stateChanged_.notify_all();
}

bool IUIThread::waitUntilFinished(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(stateMutex_);
  return stateChanged_.wait_for(lock, limit, [this] { return finished_; });
}

bool IUIThread::waitUntilIdle(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(stateMutex_);
  // Idle means no message in hand and none queued; a finished thread also ends the wait.
  return stateChanged_.wait_for(lock, limit,
                                [this] { return finished_ || (!busy_ && incoming.empty()); });
}

// Quitting from a menu ends the run with code 0.
void IUIThread::quitFromMenu() { endRun(0); }

void IUIThread::endRun(int code) {
  stepState = kEnding;
  // `stepState` is set on every call, but only the first call posts the exit reply.
  if (exitPosted) return;
  exitPosted = true;
  auto reply = std::make_unique<UIReply>(ControllerId::kMain, UIReply::kExit);
  reply->setReturnCode(code);
  postOutgoingMessage(std::move(reply));
}
