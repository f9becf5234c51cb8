// Program entry of qlpki_cli: runs in its own directory, where its data files
// are, and ends with the run's exit code. No exception leaves main: a failure
// nothing caught is logged and ends the run with code 1.
#include <exception>
#include <memory>
#include <string>

#include "qlpki_cli/main_controller.h"
#include "platform/zpkcore/os_specific.h"
#include "platform/zpkcore/root_object.h"

int main(int argc, char** argv) {
  using NORXZPK20::TRootObject;
  // Outside the try block, so that an exception is logged before the
  // controller is destroyed: its destructor ends the process at once when
  // the console thread is stuck in a read.
  std::unique_ptr<MainController> controller;
  try {
    NORXZPK20::TOSSpecific::SetCurrentDir(NORXZPK20::TOSSpecific::GetProgramDir());
    controller = std::make_unique<MainController>(argc, argv);
    return controller->runLoop();
  } catch (const std::exception& e) {
    TRootObject::GetCoreLogger()->Log(0, std::string("main(): the run failed: ") + e.what());
  } catch (...) {
    TRootObject::GetCoreLogger()->Log(0, "main(): the run failed with an unknown exception.");
  }
  TRootObject::GetCoreLogger()->Flush();
  controller.reset();
  return 1;
}
