// Every writer of a result file in the log directory, with a write and a rename failed by the
// fault injector: the file is absent afterwards (never a part of it), no
// temporary file is left beside it, and the failure is said where that
// writer says it (console, core log, or its answer).

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comparison/association_source.h"
#include "comparison/comparison_controller.h"
#include "comparison/testing/test_records.h"
#include "deployment/acquire_callbacks.h"
#include "deployment/testing/acquisition_harness.h"
#include "deployment/update_result_writer.h"
#include "framework/cli_thread.h"
#include "framework/console_display.h"
#include "framework/console_settings.h"
#include "framework/controller_ids.h"
#include "framework/testing/controller_harness.h"
#include "inventory/inventory_controller.h"
#include "inventory/system_info.h"
#include "platform/zpkcore/cim_namespace_provider.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkos/fault_injection_env.h"
#include "platform/zpkos/os_specific.h"

namespace {

using NORXZPK20::ICIMNamespace;
using NORXZPK20::TFaultInjectionEnv;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TRootObject;

// Each call makes a new in-memory namespace named root/container, so no writer sees classes or
// instances made for another.
std::shared_ptr<ICIMNamespace> NewContainer() {
  return TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace({}, 0,
                                                                                           "root/container");
}

// Gives one record for every update.
class OneRecordSource : public AssociationSource {
 public:
  // Does not own the record; the caller's TestRecords keeps it alive, and GenAssociation hands the
  // same pointer back for every instance, one record per update.
  explicit OneRecordSource(Association* record) : record_(record) {}
  bool LoadTemplateFiles() override { return true; }
  Association* GenAssociation(const std::shared_ptr<NORXZPK20::ICIMInstance>&) override { return record_; }

 private:
  Association* record_;
};

// Reports whether any message taken from ui contains part; after a match, later messages are not
// searched, but the loop still takes the whole list.
bool PostedText(IUIThread& ui, const std::string& part) {
  bool found = false;
  for (const auto& message : ControllerHarness::TakeMessages(ui)) {
    found = found || message->getText().find(part) != std::string::npos;
  }
  return found;
}

// co_result.xml: `compare -x` of one update; the console is told.
bool WriteComparisonResult(const std::string& dir, ControllerHarness&) {
  auto container = NewContainer();
  // The inventory is one stored update instance whose identificationCode is up1, the PkgName of
  // the record below.
  auto updateClass = container->AllocateClass("ORXTAM_SystemUpdateElement", "");
  updateClass->AddPropertyDecl("identificationCode", NORXZPK20::kCIMString);
  auto update = updateClass->AllocateInstance();
  update->SetProperty("identificationCode", std::string("up1"));
  container->ModifyInstance(update);
  TestRecords records;
  Association* record = records.Make({{"PkgName", "up1"}, {"Name", "Update up1"}, {"QLPKVersion", "2"},
                                      {"InvVersion", "1"}, {"Order", "100"}});
  auto config = ControllerHarness::Configuration({"compare", "-x"}, {ComparisonController::getCommandOptions()});
  // The log directory is set with a trailing separator; the message checked below names
  // dir/co_result.xml.
  config->setLogDir(dir + "/");
  config->setMTM("79791AX");
  config->setOSId(203);
  config->setArchitecture(2);
  config->setSystemInfo(SystemInfo::Create(container, nullptr));
  IUIThread ui;
  // The factory ignores the namespace and configuration it is handed and returns a source over the
  // one record.
  ComparisonController controller([record](std::shared_ptr<ICIMNamespace>, configurationModel*) {
    return std::make_unique<OneRecordSource>(record);
  });
  controller.setConfigurationModel(config.get());
  controller.setUIThread(&ui);
  controller.Start();
  // True only when the console was told about this file, so a run without a fault must give false.
  return PostedText(ui, "Cannot write the result file " + dir + "/co_result.xml");
}

// up_result.xml: the writer of the update step answers that its file does
// not hold the last state, and gives the reason.
bool WriteUpdateResult(const std::string& dir, ControllerHarness&) {
  // The writer is destroyed at the end of its block, before the result is read, so a failure it
  // reports while closing is counted too.
  std::vector<std::string> failures;
  bool finished = false;
  {
    UpdateResultWriter writer(dir + "/up_result.xml", "<UPDATE><CURRENT>", {"\n<PACKAGE/>"},
                              [&failures](const std::string& message) { failures.push_back(message); });
    writer.setCurrent(1);
    // A failure is said only when finish returns false and the callback gave at least one reason.
    finished = writer.finish();
  }
  return !finished && !failures.empty();
}

// The inventory export: the core log holds the failure.
bool WriteInventoryExport(const std::string& dir, ControllerHarness& harness) {
  auto ns = NewContainer();
  auto cls = ns->AllocateClass("ORXSG_ComputerSystem", "");
  cls->AddPropertyDecl("Name", NORXZPK20::kCIMString);
  InventoryController controller;
  controller.WriteXMLOutput(ns, dir + "/qlpki-gui-inv.xml.gz");
  // The export gives no result to check, so the failure is found only in the core log text the
  // harness collects.
  return harness.LogText().find("InventoryController::WriteXMLOutput():") != std::string::npos;
}

// ac_result.xml: the acquire step's record of a finished node; the log holds the failure.
bool WriteAcquisitionResult(const std::string& dir, ControllerHarness&) {
  AcquisitionHarness acquisition({"-u"});
  acquisition.config->setLogDir(dir + "/");
  QLXiteAcquireCallback4XML& xml = acquisition.controller->getXmlCallback();
  // The node is sent as finished (true), and that send writes ac_result.xml; a failure to open it
  // lands in the harness log.
  xml.sendMessage(ZLTAcquistion::ContentNode("7979", "RHEL 5", {{"Driver", "B", 3, 0, ""}}), true);
  return acquisition.harness_.LogText().find("Cannot open " + dir + "/ac_result.xml") != std::string::npos;
}

// Keeps what the console prints.
class PrintedText : public IConsoleDisplay {
 public:
  // print may run on the console thread while text() is read from the test thread, so both lock
  // mutex_.
  void print(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ += text;
  }
  // The text is left unwrapped, so the search below matches the message whole.
  std::string wordWrap(const std::string& text) override { return text; }
  void displayData(Data*) override {}
  Menu* displayMenu(Menu* menu, IUIThread&) override { return menu; }
  std::string text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// common_result.xml: the console thread at the end of a step; the console is told.
bool WriteCommonResult(const std::string& dir, ControllerHarness& harness) {
  auto config = ControllerHarness::Configuration({}, {});
  config->setLogDir(dir + "/");
  // The log file lies in the work directory, outside dir, so the listing of dir can hold only the
  // result file.
  config->setLogFilename(harness.work.path() + "/QLPKI_test.log");
  auto display = std::make_unique<PrintedText>();
  PrintedText* printed = display.get();
  CLIThread console(ConsoleSettings::FromConfiguration(*config), {{0}, {1, 2, 3, 4}, {1, 2, 3}, {7}, {8}},
                    std::move(display));
  std::thread thread([&console] { console.run(); });
  auto message = std::make_unique<UIMessage>(ControllerId::kComparison, UIMessage::kFinished);
  console.postIncomingMessage(std::move(message));
  // Each wait is bounded at three seconds, so a stuck console fails the test instead of hanging
  // it; join follows requestStop so the loop has been asked to end.
  EXPECT_TRUE(console.waitUntilIdle(std::chrono::seconds(3)));
  console.requestStop();
  EXPECT_TRUE(console.waitUntilFinished(std::chrono::seconds(3)));
  thread.join();
  return printed->text().find("Cannot write the result file " + dir + "/common_result.xml") != std::string::npos;
}

TEST(ResultFiles, AFailedWriteOrRenameLeavesNoFileAndNoTemporaryAndIsSaid) {
  struct Writer {
    const char* file;
    std::function<bool(const std::string& dir, ControllerHarness& harness)> write;
  };
  const Writer writers[] = {
      {"co_result.xml", WriteComparisonResult},
      {"up_result.xml", WriteUpdateResult},
      {"qlpki-gui-inv.xml.gz", WriteInventoryExport},
      {"common_result.xml", WriteCommonResult},
      {"ac_result.xml", WriteAcquisitionResult},
  };
  // Each writer runs once without a fault, then once per failing operation, each in a new harness
  // and directory so no file carries over.
  for (const Writer& w : writers) {
    {
      // Without a fault the row writes its file.
      ControllerHarness harness("result_files");
      const std::string dir = harness.work.path() + "/logs";
      TOSSpecific::CreateDir(dir);
      // Without a fault nothing is said, and dir holds exactly the result file, with no temporary
      // beside it.
      EXPECT_FALSE(w.write(dir, harness)) << w.file;
      EXPECT_EQ(TOSSpecific::ListDir(dir), std::vector<std::string>{w.file});
    }
    for (TFaultInjectionEnv::Op op : {TFaultInjectionEnv::Op::kWrite, TFaultInjectionEnv::Op::kRename}) {
      const std::string what = std::string(w.file) + (op == TFaultInjectionEnv::Op::kWrite ? " write" : " rename");
      ControllerHarness harness("result_files");
      const std::string dir = harness.work.path() + "/logs";
      TOSSpecific::CreateDir(dir);
      TFaultInjectionEnv faults(harness.Env());
      faults.Fail(op, w.file, ENOSPC);
      bool said = false;
      {
        // Faults apply only inside this scope, so the listing below reads the real file system.
        NORXZPK20::TScopedOSEnv scope(&faults);
        said = w.write(dir, harness);
      }
      // At least one injected fault shows the writer reached the failing operation; without it an
      // empty directory would prove nothing.
      EXPECT_GE(faults.InjectedCount(), 1) << what;
      EXPECT_TRUE(said) << what;
      EXPECT_EQ(TOSSpecific::ListDir(dir), std::vector<std::string>{}) << what;
    }
  }
}

}  // namespace
