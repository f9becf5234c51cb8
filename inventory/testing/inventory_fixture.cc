/*
 * Test fixture for the inventory controller. A provider module, registered once per process under
 * "plugin", serves classes and instances from FakeMachineData(). That namespace is process-wide,
 * and SetUp and TearDown both reset it to the example machine profile, so a test's edits do not
 * reach the next test. SetUp also creates a log directory in the work area and configures a
 * "compare" run. NewController must come after any Configure call, since it wires in the config
 * and UI thread current at that moment.
 */
#include "inventory/testing/inventory_fixture.h"

#include <unistd.h>

#include "platform/zpkcore/cim_copy.h"
#include "platform/zpkcore/cim_namespace_provider.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkxmlparse/namespace_populator.h"

using namespace NORXZPK20;

namespace {

// Needs QLPKI_SOURCE_DIR set; the project directory is its parent.
std::string ProjectDir() { return std::string(std::getenv("QLPKI_SOURCE_DIR")) + "/.."; }

// Serves the instances of FakeMachineData() as a provider module would.
class FakeMachineModule : public ICIMProviderModule {
 public:
  std::string GetName() const override { return "fake machine"; }
  void DeclareClasses(const std::shared_ptr<ICIMNamespace>& schema, const TCIMParams&) override {
    if (FakeMachineData()) TCIMCopy::CopyClasses(FakeMachineData(), schema, false);
  }
  bool EnumerateInstances(const std::string& className, const TCIMInstanceCallback& callback,
                          const TCIMParams&) override {
    const auto& data = FakeMachineData();
    // A class the fake data lacks, or no data at all, reports success with no instances rather
    // than failing.
    if (!data || !data->FindClass(className)) return true;
    return data->EnumerateInstances(className, callback, kCIMEnumShallow);
  }
};

void RegisterFakeModuleOnce() {
  // The function-local static runs the registration once per process, although every SetUp calls
  // this.
  static bool registered = [] {
    TRootObject::GetNamespaceProviderManager()->AddProviderModule(
        "plugin", std::make_shared<FakeMachineModule>());
    return true;
  }();
  (void)registered;
}

}  // namespace

std::shared_ptr<ICIMNamespace>& FakeMachineData() {
  static std::shared_ptr<ICIMNamespace> data;
  return data;
}

std::shared_ptr<ICIMNamespace> EmptyMachine() {
  return TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace(
      {}, 0, "root/cimv2");
}

std::shared_ptr<ICIMNamespace> LoadExampleMachine() {
  auto ns = EmptyMachine();
  // The files are read in this order, schema first.
  for (const char* file : {"10_schema.xml", "20_server.xml"}) {
    TNamespacePopulator::PopulateFromXMLFile(ns, ProjectDir() + "/examples/machine_profile/" + file);
  }
  return ns;
}

std::vector<std::string> PropertyTexts(const std::shared_ptr<ICIMNamespace>& ns,
                                       const std::string& className, const std::string& property) {
  std::vector<std::string> texts;
  // A missing class gives an empty list instead of an enumeration of an unknown class.
  if (!ns->FindClass(className)) return texts;
  ns->EnumerateInstances(
      className,
      [&](const std::shared_ptr<ICIMInstance>& i) {
        const TCIMValue& v = i->GetProperty(property)->GetValue();
        // Null values appear as "<null>" so they stay distinguishable from empty text.
        texts.push_back(v.IsNull() ? "<null>" : v.ToString(10));
        return true;
      },
      kCIMEnumDeep);
  return texts;
}

void InventoryFixture::SetUp() {
  RegisterFakeModuleOnce();
  FakeMachineData() = LoadExampleMachine();
  harness_.Enter();
  logDir = work.path() + "/logs/";
  TOSSpecific::CreateDir(logDir);
  for (const char* name : {"QLPKI_INVFILE", "QLPKI_CLEAN_INVFILE", "QLPKI_INVFILE_GUI",
                           "QLPKI_ADDITIONAL_CLASSES"}) {
    harness_.HideEnv(name);
  }
  Configure({"compare"});
}

void InventoryFixture::TearDown() { FakeMachineData() = LoadExampleMachine(); }

void InventoryFixture::Configure(std::vector<std::string> arguments) {
  config = ControllerHarness::Configuration(
      arguments, {{{"compare", ""}, {"update", ""}, {"-l", " "}, {"--local", "="}, {"--noinventory", ""}}});
  config->setLogDir(logDir);
  ui = std::make_unique<IUIThread>();
}

std::unique_ptr<InventoryController> InventoryFixture::NewController() {
  auto controller = std::make_unique<InventoryController>();
  controller->setConfigurationModel(config.get());
  controller->setUIThread(ui.get());
  // The callbacks increment smbiosLoads, return priorityError and record each directory in
  // crashDirs; they capture this, so the fixture must outlive the controller.
  controller->setPlatform({[this] { ++smbiosLoads; }, [this] { return priorityError; },
                           [this](const std::string& dir) { crashDirs.push_back(dir); }});
  return controller;
}

std::vector<Post> InventoryFixture::TakePosts() {
  std::vector<Post> posts;
  for (const auto& message : ControllerHarness::TakeMessages(*ui)) {
    posts.push_back({message->getKind(), message->getText(), message->getReturnCode()});
  }
  return posts;
}

void InventoryFixture::ShipTemplates() {
  // With default options std::filesystem::copy copies the directory's top-level files into the
  // work area, not its subdirectories.
  std::filesystem::copy(ProjectDir() + "/assoc_templates", work.path() + "/assoc_templates");
}
