#pragma once
// Test harness of the update step: a working directory of its own (the
// process changes into it, as the program does into its directory), an
// update pack beside it, a log directory, a configuration, a console-thread
// stand-in whose posts the test reads, and the core log in a file. Outside
// programs are recorder scripts: they append their name, arguments and
// working directory to record.log in the working directory.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comparison/association.h"
#include "deployment/update_controller.h"
#include "framework/configuration_model.h"
#include "framework/testing/controller_harness.h"
#include "platform/testing/temp_dir.h"
#include "framework/ui_thread.h"
#include "inventory/system_info.h"

struct Post {
  int kind;
  std::string text;
  int code;
  std::vector<MenuItem> items;  // of a status display
};

class UpdateFixture : public ::testing::Test {
 public:
  // A recorder script: logs "<name> <args...>" and "  in <dir>" to
  // record.log beside the working directory, then exits with `code`.
  static std::string Recorder(int code, const std::string& extra = "");

 protected:
  void SetUp() override;
  void TearDown() override;

  // A configuration of the update command with these options (the pack
  // directory given with -l unless `withPack` is false).
  void Configure(std::vector<std::string> options, bool withPack = true);
  // An update record selected for install.
  Association* Select(const std::string& pkgName, const std::string& payload, const std::string& runCommand,
                      const std::string& altCommand = "");
  // Runs the update step on a new controller, which lives as long as the
  // test (display objects it posted belong to it).
  UpdateController* RunStep();

  // Writes a file with the given mode.
  static void WriteFile(const std::string& path, const std::string& content, unsigned mode = 0644);
  std::string WritePayload(const std::string& name, const std::string& content) {
    WriteFile(pack + "/" + name, content, 0644);
    return pack + "/" + name;
  }
  std::vector<std::string> Recorded() const;
  std::vector<Post> TakePosts();
  std::string LogText() const { return harness_.LogText(); }
  bool Logged(const std::string& part) const { return LogText().find(part) != std::string::npos; }
  void SetEnv(const std::string& name, const std::string& value) { harness_.SetEnv(name, value); }
  // The environment of the fixture, for a fake a test installs on top of it.
  NORXZPK20::TOSEnv* OSEnv() { return harness_.Env(); }

  ControllerHarness harness_{"update_test", "core.log"};
  TempDir& root = harness_.work;
  std::string work, pack, logDir;
  std::unique_ptr<configurationModel> config;
  std::unique_ptr<IUIThread> ui;

 private:
  std::vector<std::unique_ptr<UpdateController>> controllers_;
};
