#include "inventory/testing/query_fixture.h"

#include <stdlib.h>

#include <filesystem>

#include "comparison/comparison_controller.h"
#include "platform/zpkcore/cim_namespace_provider.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"

using namespace NORXZPK20;

namespace {

// The source directory comes from the QLPKI_SOURCE_DIR environment variable, and the project
// directory is its parent.
std::string ProjectDir() { return std::string(std::getenv("QLPKI_SOURCE_DIR")) + "/.."; }

}  // namespace

std::string ExamplePackPath() { return ProjectDir() + "/examples/update_pack/qlpk_7979_example.xml"; }

void QueryFixture::SetUp() {
  harness_.Enter();
  // Hidden so that values set in the environment of the test run cannot reach the controller.
  for (const char* name : {"QLPKI_BOOTABLE", "ORX_PORTABLE_EXEC_DIR"}) harness_.HideEnv(name);
  // With default options copy_file throws when the target already exists, so this relies on each
  // test starting with its own working directory.
  std::filesystem::copy_file(ProjectDir() + "/inventory/data/exceptions.upd", work.path() + "/exceptions.upd");
}

std::string QueryFixture::WritePack(const std::vector<UpdateSpec>& updates, const std::string& name) {
  std::filesystem::create_directories(work.path() + "/" + name);
  work.Write(name + "/qlpk_test.xml", PackDescriptorXml(updates));
  return work.path() + "/" + name;
}

void QueryFixture::Configure(std::vector<std::string> args, const std::string& packDir) {
  bool local = false;
  // rfind(..., 0) == 0 tests for a prefix, so both "-l" alone and "-l /some/dir" count as a local
  // pack given by the test.
  for (const std::string& a : args) local = local || a.rfind("-l ", 0) == 0 || a == "-l";
  if (!local) args.push_back("--local=" + packDir);
  // Prepended last, so "compare" comes first in the configured command line.
  args.insert(args.begin(), "compare");
  // Options with a blank separator arrive as one argument each here.
  std::vector<std::string> split;
  for (const std::string& a : args) {
    size_t blank = a.find(' ');
    // Only short options are split, at their first blank: "-l /tmp/a b" gives "-l" and "/tmp/a b",
    // while "--local=/tmp/x" stays whole.
    if (a[0] == '-' && a[1] != '-' && blank != std::string::npos) {
      split.push_back(a.substr(0, blank));
      split.push_back(a.substr(blank + 1));
    } else {
      split.push_back(a);
    }
  }
  config = ControllerHarness::Configuration(
      split, {QueryController::getCommandOptions(), ComparisonController::getCommandOptions()});
  config->setMTM("7979AC1");
  config->setOSId(203);
  config->setArchitecture(2);
  config->processQLPKPaths();
  ui = std::make_unique<IUIThread>();
  // Each Configure makes a new "root/cimv2" namespace, so instances from an earlier query in the
  // same test are gone.
  container = TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace({}, 1, "root/cimv2");
  query = std::make_unique<QueryController>();
  query->setConfigurationModel(config.get());
  query->setUIThread(ui.get());
  query->setNamespace(container);
}

int QueryFixture::Query(std::vector<std::string> args, const std::string& packDir) {
  Configure(std::move(args), packDir);
  // The OS id, machine type and architecture passed here match the ones set on the configuration
  // in Configure.
  return query->runQuery(203, "7979", 2);
}

std::vector<std::string> QueryFixture::Remaining() {
  std::vector<std::string> ids;
  // A namespace the query never filled has no update class, so the test gets an empty list instead
  // of an enumeration of a missing class.
  if (!container->FindClass("ORXTAM_SystemUpdateElement")) return ids;
  container->EnumerateInstances(
      "ORXTAM_SystemUpdateElement",
      [&ids](const std::shared_ptr<ICIMInstance>& i) {
        ids.push_back(i->GetProperty("identificationCode")->GetValue().ToString(10));
        return true;
      },
      kCIMEnumDeep);
  return ids;
}

std::string QueryFixture::PropertyOf(const std::string& id, const std::string& property) {
  // Kept when no instance has the id.
  std::string text = "<no such update>";
  container->EnumerateInstances(
      "ORXTAM_SystemUpdateElement",
      [&](const std::shared_ptr<ICIMInstance>& i) {
        if (i->GetProperty("identificationCode")->GetValue().ToString(10) != id) return true;
        const TCIMValue& v = i->GetProperty(property)->GetValue();
        text = v.IsNull() ? "<null>" : v.ToString(10);
        // Returning false ends the enumeration at the first instance with the id, while true goes
        // on to the next one.
        return false;
      },
      kCIMEnumDeep);
  return text;
}

std::vector<QueryPost> QueryFixture::TakePosts() {
  std::vector<QueryPost> posts;
  // Each call drains the messages posted so far, so a second call only returns posts made after
  // the first.
  for (const auto& message : ControllerHarness::TakeMessages(*ui)) {
    posts.push_back({message->getKind(), message->getText(), message->getReturnCode()});
  }
  return posts;
}
