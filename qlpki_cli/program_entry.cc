/*
 * Builds the main controller through the factory, runs its loop and returns the loop's code. With
 * kExitAtOnce, a build without address sanitizer whose controller holds no remote sessions ends
 * the process at once instead. Any exception is logged, and the run returns
 * ReturnCode::kGenericFailure.
 */
#include "qlpki_cli/program_entry.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "platform/tables/return_code.h"
#include "platform/zpkcore/root_object.h"
#include "qlpki_cli/main_controller.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLeakChecked = true;
#else
constexpr bool kLeakChecked = false;
#endif
#else
constexpr bool kLeakChecked = false;
#endif

// _Exit runs no destructors or atexit handlers and does not flush stdio, so the core log, the C++
// streams and every C stream are flushed first.
[[noreturn]] void ExitAtOnce(int code) {
  NORXZPK20::TRootObject::GetCoreLogger()->Flush();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

int RunProgram(const std::function<std::unique_ptr<MainController>()>& create, TRunEnding ending) {
  using NORXZPK20::TRootObject;
  // Outside the try block, so that an exception is logged before the
  // controller is destroyed.
  std::unique_ptr<MainController> controller;
  try {
    controller = create();
    const int code = controller->runLoop();
    if (ending == TRunEnding::kExitAtOnce && !kLeakChecked && !controller->holdsRemoteSessions()) {
      ExitAtOnce(code);
    }
    return code;
  } catch (const std::exception& e) {
    TRootObject::GetCoreLogger()->Log(0, std::string("main(): the run failed: ") + e.what());
  } catch (...) {
    TRootObject::GetCoreLogger()->Log(0, "main(): the run failed with an unknown exception.");
  }
  TRootObject::GetCoreLogger()->Flush();
  controller.reset();
  return ReturnCode::kGenericFailure;
}
