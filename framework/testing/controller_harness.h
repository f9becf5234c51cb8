#pragma once
// What the tests of a step controller share: a working directory that the
// process changes into while the test runs (as the program does into its
// own), the core log at level 4 in a file, environment variables that only
// the seam sees (never the process environment), configurations of a
// command line and the messages posted to a console-thread stand-in.

#include <memory>
#include <string>
#include <vector>

#include "framework/configuration_model.h"
#include "framework/controller_lists.h"
#include "framework/ui_message.h"
#include "framework/ui_thread.h"
#include "platform/testing/temp_dir.h"
#include "platform/zpkos/os_env.h"
#include "platform/zpkos/variables_env.h"

class ControllerHarness {
 public:
  // `name` prefixes the working directory; the core log goes to `logName` in it.
  explicit ControllerHarness(const std::string& name, const std::string& logName = "run.log");
  ~ControllerHarness();  // back into the directory the test started in
  ControllerHarness(const ControllerHarness&) = delete;
  ControllerHarness& operator=(const ControllerHarness&) = delete;

  // The configuration of `qlpki_cli <arguments>`, each option list processed in turn.
  static std::unique_ptr<configurationModel> Configuration(
      const std::vector<std::string>& arguments, const std::vector<ControllerOptionList>& options);
  // Every message posted to `ui` since the last call, in order.
  static std::vector<std::unique_ptr<UIMessage>> TakeMessages(IUIThread& ui);

  // Changes into `dir` (the working directory unless given) for the rest of the test.
  void Enter(const std::string& dir = "");
  // The core log so far (flushed first).
  std::string LogText() const;
  const std::string& LogFile() const { return logFile_; }
  // Variables as the code under test reads them (TOSSpecific::GetEnv).
  void SetEnv(const std::string& name, const std::string& value) { variables_.Set(name, value); }
  void HideEnv(const std::string& name) { variables_.Hide(name); }
  // The environment the harness installed: the target for a fake a test adds on top.
  NORXZPK20::TOSEnv* Env() { return &variables_; }

  TempDir work;

 private:
  NORXZPK20::TVariablesEnv variables_{NORXZPK20::GetOSEnv()};  // over what the test installed
  NORXZPK20::TScopedOSEnv scope_{&variables_};
  std::string logFile_;
  std::string previousDir_;
};
