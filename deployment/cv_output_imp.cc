#include "deployment/cv_output_imp.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "deployment/cv_controller.h"
#include "framework/controller_ids.h"
#include "framework/ui_message.h"
#include "platform/zpkcore/root_object.h"

namespace {

void coreLog(int level, const std::string& text) {
  NORXZPK20::TRootObject::GetCoreLogger()->Log(level, "QLCV: " + text);
}

}  // namespace

void CVOutputImp::print(std::string text) {
  owner_->postUIMessage(ControllerId::kChassis, UIMessage::kPrint, text);
}

void CVOutputImp::printLine(std::string text) { print(std::move(text)); }

void CVOutputImp::printText(std::string text) { print(std::move(text)); }

void CVOutputImp::printFormat(const char* format, ...) {
  std::vector<char> buffer(1024, '\0');
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  if (length >= static_cast<int>(buffer.size())) {
    buffer.assign(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
  }
  va_end(again);
  if (length < 0) return;
  print(std::string(buffer.data(), static_cast<size_t>(length)));
}

void CVOutputImp::logInfo(std::string text) { coreLog(2, text); }

void CVOutputImp::logError(std::string text) { coreLog(1, text); }

void CVOutputImp::log(int level, std::string text) {
  if ((level >= 0 && level <= 4) || level == 100) coreLog(level, text);
  if (owner_->isVerbose()) print("QLCV: " + text + "\n");
}
