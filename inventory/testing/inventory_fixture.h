#pragma once
// Test harness of the inventory controller: a simulated machine served by a
// provider module of the "plugin" family, a working directory of its own, a
// configuration, a console-thread stand-in whose posts the test reads, and
// the core log in a file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/configuration_model.h"
#include "framework/testing/controller_harness.h"
#include "platform/testing/temp_dir.h"
#include "framework/ui_message.h"
#include "framework/ui_thread.h"
#include "inventory/inventory_controller.h"
#include "platform/zpkcore/cim_namespace.h"

// One message the controller posted.
struct Post {
  int kind;
  std::string text;
  int code;
};

// The machine that the fake provider module serves; empty means a machine
// without any provider module data (no classes at all).
std::shared_ptr<NORXZPK20::ICIMNamespace>& FakeMachineData();
// The example machine profile of the project.
std::shared_ptr<NORXZPK20::ICIMNamespace> LoadExampleMachine();
std::shared_ptr<NORXZPK20::ICIMNamespace> EmptyMachine();
// The text of a property of every instance of a class (deep).
std::vector<std::string> PropertyTexts(const std::shared_ptr<NORXZPK20::ICIMNamespace>& ns,
                                       const std::string& className, const std::string& property);

class InventoryFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A configuration of the given command line (program name added).
  void Configure(std::vector<std::string> arguments);
  // A controller on the current configuration with recording platform hooks.
  std::unique_ptr<InventoryController> NewController();
  // Everything posted since the last call.
  std::vector<Post> TakePosts();
  std::string LogText() { return harness_.LogText(); }
  bool Logged(const std::string& part) { return LogText().find(part) != std::string::npos; }
  void SetEnv(const std::string& name, const std::string& value) { harness_.SetEnv(name, value); }
  void HideEnv(const std::string& name) { harness_.HideEnv(name); }
  // Copies the shipped templates into the working directory.
  void ShipTemplates();

  ControllerHarness harness_{"inventory_test"};
  TempDir& work = harness_.work;
  std::string logDir;
  std::unique_ptr<configurationModel> config;
  std::unique_ptr<IUIThread> ui;
  int priorityError = 0;
  int smbiosLoads = 0;
  std::vector<std::string> crashDirs;

};
