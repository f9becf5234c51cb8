/*
 * Builds UIMessages and display objects for a controller and hands them to the console thread
 * through `ui`. `ui` must be set with `setUIThread` before any post is made.
 */
#include "framework/qlx_controller.h"

#include <memory>

#include "framework/ui_message.h"
#include "framework/ui_thread.h"
#include "platform/tables/return_code.h"
#include "platform/zpkcore/root_object.h"

// A code-only message carries an empty text.
void QLXController::postUIMessage(int target, int kind, int code) {
  postUIMessage(target, kind, std::string(), code);
}

void QLXController::postUIMessage(int target, int kind, const std::string& text, int code) {
  auto message = std::make_unique<UIMessage>(target, kind);
  message->setReturnCode(code);
  message->setText(text);
  ui->postIncomingMessage(std::move(message));
}

// A text-only message carries return code 0.
void QLXController::postUIMessage(int target, int kind, const std::string& text) {
  postUIMessage(target, kind, text, 0);
}

void QLXController::postMenuObject(int target, std::unique_ptr<Menu> menu) {
  ui->postMenu(target, std::move(menu));
}

void QLXController::postDataObject(int target, std::unique_ptr<Data> data) {
  ui->postData(target, std::move(data));
}

void QLXController::postText(int target, const std::string& detail) {
  // The pointer that `postData` returns is not needed here, because the controller never touches
  // this text again.
  auto text = std::make_unique<TextData>(Data::kText);
  text->setDetail(detail);
  postData(target, std::move(text));
}

// Logs at level 1, posts a finished-with-errors message and returns the generic failure code, so
// Start can return it. Step "sign" prints "\nThe sign step is not part of this build.\n".
int QLXController::finishUnbuiltStep(int target, const std::string& className,
                                     const std::string& step) {
  NORXZPK20::TRootObject::GetCoreLogger()->Log(
      1, className + "::Start() : the " + step + " step is not part of this build.");
  postUIMessage(target, UIMessage::kFinishedWithErrors,
                "\nThe " + step + " step is not part of this build.\n", ReturnCode::kGenericFailure);
  return ReturnCode::kGenericFailure;
}
