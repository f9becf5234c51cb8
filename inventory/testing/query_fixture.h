#pragma once
// Test harness of the query: a working directory with the shipped
// exceptions file, update packs written there, a configuration of the given
// command line for the simulated machine (7979, RHEL 5, 64 bit), a
// container namespace, a console-thread stand-in whose posts the test reads,
// and the core log in a file.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/configuration_model.h"
#include "framework/testing/controller_harness.h"
#include "platform/testing/temp_dir.h"
#include "framework/ui_thread.h"
#include "inventory/query_controller.h"
#include "inventory/testing/update_pack_builder.h"

struct QueryPost {
  int kind;
  std::string text;
  int code;
};

class QueryFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  // A directory `name` of the working directory holding the descriptor.
  std::string WritePack(const std::vector<UpdateSpec>& updates, const std::string& name = "pack");
  std::string WriteFile(const std::string& name, const std::string& content) {
    return work.Write(name, content);
  }
  // Configures the command line ("compare" and `args`; "-l <pack>" unless
  // -l is among them), validates the pack directories and builds a query
  // on a fresh container namespace.
  void Configure(std::vector<std::string> args, const std::string& packDir);
  // Configure, then runQuery for the simulated machine.
  int Query(std::vector<std::string> args, const std::string& packDir);
  // The update ids left in the container, in enumeration order.
  std::vector<std::string> Remaining();
  // The text of a property of the update with the id.
  std::string PropertyOf(const std::string& id, const std::string& property);
  std::vector<QueryPost> TakePosts();
  std::string LogText() { return harness_.LogText(); }
  bool Logged(const std::string& part) { return LogText().find(part) != std::string::npos; }
  void SetEnv(const std::string& name, const std::string& value) { harness_.SetEnv(name, value); }

  ControllerHarness harness_{"query_test"};
  TempDir& work = harness_.work;
  std::unique_ptr<configurationModel> config;
  std::unique_ptr<IUIThread> ui;
  std::unique_ptr<QueryController> query;
  std::shared_ptr<NORXZPK20::ICIMNamespace> container;
};

// The example pack of the project.
std::string ExamplePackPath();
