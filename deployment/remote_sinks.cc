#include "deployment/remote_sinks.h"

#include "framework/controller_ids.h"
#include "framework/qlx_controller.h"
#include "framework/ui_message.h"
#include "platform/zpkcore/root_object.h"

void RemoteLog::outputLine(const std::string& line) {
  NORXZPK20::TRootObject::GetCoreLogger()->Log(3, "Remote Execution Log: " + line);
}

void RemoteLog::errorLine(const std::string& line) {
  NORXZPK20::TRootObject::GetCoreLogger()->Log(1, "Remote Execution Error: " + line);
}

// The library hands over lines without their line end; the console prints
// texts as they are.
void RemoteExecutionOutput::outputLine(const std::string& line) {
  controller_.postUIMessage(ControllerId::kRemote, UIMessage::kPrint, line + "\n");
}

void RemoteExecutionOutput::errorLine(const std::string& line) {
  controller_.postUIMessage(ControllerId::kRemote, UIMessage::kPrint, line + "\n");
}
