#include "qlpki_cli/program_entry.h"

#include <exception>
#include <string>

#include "platform/tables/return_code.h"
#include "platform/zpkcore/root_object.h"
#include "qlpki_cli/main_controller.h"

int RunProgram(const std::function<std::unique_ptr<MainController>()>& create) {
  using NORXZPK20::TRootObject;
  // Outside the try block, so that an exception is logged before the
  // controller is destroyed.
  std::unique_ptr<MainController> controller;
  try {
    controller = create();
    return controller->runLoop();
  } catch (const std::exception& e) {
    TRootObject::GetCoreLogger()->Log(0, std::string("main(): the run failed: ") + e.what());
  } catch (...) {
    TRootObject::GetCoreLogger()->Log(0, "main(): the run failed with an unknown exception.");
  }
  TRootObject::GetCoreLogger()->Flush();
  controller.reset();
  return ReturnCode::kGenericFailure;
}
